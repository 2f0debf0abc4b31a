#include "app/widgets/app_bar.h"

#include <gtkmm.h>

#include "app/widgets/accessibility.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "l10n/app_localizations.h"

namespace corvanta::widgets {

Gtk::Box* makeAppBar(Gtk::Label*& title) {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  bar->get_style_context()->add_class("app-bar");
  bar->set_name("app-bar");
  bar->set_size_request(-1, 64);
  auto* back = Gtk::make_managed<Gtk::Button>();
  back->set_name("app-bar-back");
  back->get_style_context()->add_class("icon");
  back->set_valign(Gtk::ALIGN_CENTER);
  back->set_margin_start(8);  // past the focus ring's reach (2 wide, 3 out) from the window's edge
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back->add(*icon);
  icon->show();  // the page's show_all stops at the button
  back->set_no_show_all(true);
  back->signal_clicked().connect([back] {
    if (auto* nav = Navigator::of(*back)) nav->maybePop();
  });
  onLocalizationChanged(*back, [back](const l10n::AppLocalizations& texts) {
    back->set_tooltip_text(texts.accountPageBack());
    setAccessibleName(*back, texts.accountPageBack());
  });
  // Shown only where there is a page to go back to.
  auto update = [back] {
    auto* nav = Navigator::of(*back);
    Gtk::Widget* page = nav ? nav->pageOf(*back) : nullptr;
    const bool canPop = page && nav->depth() > 1 && nav->pageAt(0) != page;
    // show_all would leave it hidden: it is marked no-show-all.
    if (canPop) back->show(); else back->hide();
  };
  bar->signal_hierarchy_changed().connect([update](Gtk::Widget*) { update(); });
  bar->signal_map().connect(update);
  bar->pack_start(*back, Gtk::PACK_SHRINK);
  title = Gtk::make_managed<Gtk::Label>();
  title->get_style_context()->add_class("title");
  title->set_xalign(0);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_margin_start(12);
  setAccessibleRole(*title, ATK_ROLE_HEADING);
  bar->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  return bar;
}

}  // namespace corvanta::widgets
