/*
 * Builds shared GTK pieces and ties their helper state to the life of the widgets they serve. A
 * danger button carries its own style sheet, which is compared and reloaded on each style-updated
 * signal. A confirmation is a modal on the overlay host: its buttons only close the route with a
 * value, and the route's closing callback gives the answer. lifeOf hangs a flag on a widget that
 * turns false on destruction, and MessengerRef uses the flag of the root host to know whether its
 * raw messenger pointer may still be used.
 */
#include "features/authentication/presentation/account_page_parts.h"

#include <gtkmm.h>

#include <memory>

#include "app/domain/theme/argb.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/timer.h"
#include "l10n/app_localizations.h"

namespace corvanta::authentication {
namespace {

// Key under which a button carries its DangerSheet; applyDangerStyle stores it and refreshDanger
// looks it up.
const char* const kDangerKey = "corvanta-danger-style";

// The button's own style sheet in the error colours of the theme in force; rewritten only when
// those colours change, so reloading it does not loop through style-updated.
struct DangerSheet {
  Glib::RefPtr<Gtk::CssProvider> provider = Gtk::CssProvider::create();
  DangerStyle style;
  // The CSS text last handed to the provider, empty before the first load.
  std::string loaded;
};

// Disabled buttons leave the error colours altogether: they use onSurface at 0.12 for fills and
// borders and at 0.38 for text.
std::string dangerCss(const theme::CorvantaTheme& t, DangerStyle style) {
  const std::string error = theme::cssColor(t.scheme.error);
  const std::string onError = theme::cssColor(t.scheme.onError);
  switch (style) {
    case DangerStyle::filled:
      return "button { background-color: " + error + "; color: " + onError + "; }\n" +
             "button:disabled { background-color: " + theme::cssColor(theme::withAlpha(t.scheme.onSurface, 0.12)) +
             "; color: " + theme::cssColor(theme::withAlpha(t.scheme.onSurface, 0.38)) + "; }\n";
    case DangerStyle::outlined:
      return "button { color: " + error + "; border: 1px solid " + error + "; }\n" +
             "button:disabled { color: " + theme::cssColor(theme::withAlpha(t.scheme.onSurface, 0.38)) +
             "; border-color: " + theme::cssColor(theme::withAlpha(t.scheme.onSurface, 0.12)) + "; }\n";
    case DangerStyle::text:
      return "button { color: " + error + "; }\n" + "button:disabled { color: " +
             theme::cssColor(theme::withAlpha(t.scheme.onSurface, 0.38)) + "; }\n";
  }
  return {};
}

void refreshDanger(Gtk::Button& button) {
  auto* sheet = static_cast<DangerSheet*>(button.get_data(kDangerKey));
  const theme::CorvantaTheme* t = theme::themeFor(button);
  // Without a theme the button keeps its present look, and the next style-updated tries again.
  if (!sheet || !t) return;
  std::string css = dangerCss(*t, sheet->style);
  if (css == sheet->loaded) return;
  // Recorded before the load, so that a style-updated raised by the load itself finds equal text
  // and stops at the check above.
  sheet->loaded = css;
  try {
    sheet->provider->load_from_data(css);
  } catch (const Glib::Error&) {
  }
}

}  // namespace

void applyDangerStyle(Gtk::Button& button, DangerStyle style) {
  auto* sheet = new DangerSheet{};
  sheet->style = style;
  // The button owns the sheet: GObject runs this deleter when the button goes or the key is set
  // again, so nothing else may free it.
  button.set_data(kDangerKey, sheet, [](void* p) { delete static_cast<DangerSheet*>(p); });
  // One step above the application priority lets these rules win over application-wide ones. A
  // provider added to a single style context reaches this button only, not its children.
  button.get_style_context()->add_provider(sheet->provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  button.get_style_context()->add_class(style == DangerStyle::filled     ? "filled"
                                        : style == DangerStyle::outlined ? "outlined"
                                                                         : "text");
  // Loads the colours at once instead of waiting for the first style-updated.
  refreshDanger(button);
  button.signal_style_updated().connect([&button] { refreshDanger(button); });
}

void askToConfirm(Gtk::Widget& context, const ConfirmQuestion& question, std::function<void(bool)> answer) {
  widgets::OverlayHost* host = widgets::OverlayHost::of(context);
  // With no overlay host there is no dialog, and `answer` is not called at all.
  if (!host) return;
  auto* dialog = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  dialog->get_style_context()->add_class("app-dialog");
  dialog->set_name(question.name.empty() ? std::string("confirm-dialog") : question.name);
  dialog->set_size_request(300, -1);
  setAccessibleRole(*dialog, ATK_ROLE_DIALOG);
  setAccessibleName(*dialog, question.title);
  auto* title = Gtk::make_managed<Gtk::Label>(question.title);
  title->set_xalign(0);
  title->set_line_wrap(true);
  title->set_max_width_chars(40);
  title->set_margin_start(24);
  title->set_margin_end(24);
  title->set_margin_top(24);
  theme::applyTextStyle(*title, theme::TextRole::headlineSmall);
  dialog->pack_start(*title, Gtk::PACK_SHRINK);
  auto* body = Gtk::make_managed<Gtk::Label>(question.body);
  body->set_xalign(0);
  body->set_line_wrap(true);
  body->set_max_width_chars(40);
  body->set_margin_start(24);
  body->set_margin_end(24);
  theme::applyTextStyle(*body, theme::TextRole::bodyMedium);
  body->get_style_context()->add_class("fg-textSecondary");
  dialog->pack_start(*body, Gtk::PACK_SHRINK);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  actions->set_margin_start(24);
  actions->set_margin_end(24);
  actions->set_margin_bottom(24);
  auto* no = Gtk::make_managed<Gtk::Button>(question.noLabel);
  no->set_name("confirm-no");
  no->get_style_context()->add_class("text");
  auto* yes = Gtk::make_managed<Gtk::Button>(question.yesLabel);
  yes->set_name("confirm-yes");
  if (question.yesInErrorColours) {
    applyDangerStyle(*yes, DangerStyle::filled);
  } else {
    yes->get_style_context()->add_class("filled");
  }
  actions->pack_start(*no, Gtk::PACK_SHRINK);
  actions->pack_start(*yes, Gtk::PACK_SHRINK);
  dialog->pack_start(*actions, Gtk::PACK_SHRINK);
  dialog->show_all();

  auto route = host->pushModal(*dialog, {});
  // The handlers hold the route weakly, so they do not keep it alive, and a click after it has
  // gone does nothing.
  std::weak_ptr<widgets::ModalRoute> weak = route;
  no->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close(false);
  });
  yes->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close(true);
  });
  // The pointer form of any_cast gives null instead of throwing when the result holds no bool, so
  // a close without a value counts as no.
  route->onClosed([answer = std::move(answer)](const std::any& result) {
    const bool* said = std::any_cast<bool>(&result);
    answer(said && *said);
  });
  // Comes after pushModal, because focus can only move to a button that is already inside the
  // window.
  yes->grab_focus();
}

// The first call creates the flag and hooks it to the destroy signal; later calls find it under
// the key and share it. The data entry has no destroy function of its own, because the signal
// closure's notifier deletes the flag and a second owner would free it twice.
std::weak_ptr<bool> lifeOf(Gtk::Widget& widget) {
  static const char* const kLifeKey = "corvanta-account-life";
  using Flag = std::shared_ptr<bool>;
  auto* life = static_cast<Flag*>(widget.get_data(kLifeKey));
  if (!life) {
    life = new Flag(std::make_shared<bool>(true));
    widget.set_data(kLifeKey, life);
    // Cleared when the widget is destroyed; the flag itself goes with the handler's closure.
    g_signal_connect_data(
        widget.gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) { **static_cast<Flag*>(p) = false; }), life,
        +[](gpointer p, GClosure*) { delete static_cast<Flag*>(p); }, GConnectFlags(0));
  }
  return *life;
}

MessengerRef MessengerRef::of(Gtk::Widget& widget) {
  MessengerRef ref;
  if (widgets::OverlayHost* host = widgets::OverlayHost::rootOf(widget)) {
    // Pointer and flag come from the same host, since the flag is what guards the raw pointer.
    // Without a host both stay empty and show does nothing.
    ref.messenger_ = &host->messenger();
    ref.alive_ = lifeOf(*host);
  }
  return ref;
}

widgets::SnackBarMessenger* MessengerRef::get() const {
  auto alive = alive_.lock();
  // The flag may be gone or still present but false, depending on how far the host's destruction
  // has come; in both cases the pointer must not be used.
  return alive && *alive ? messenger_ : nullptr;
}

void MessengerRef::show(const std::string& text, std::chrono::milliseconds duration) const {
  widgets::SnackBarMessenger* messenger = get();
  if (!messenger) return;
  widgets::SnackBarContent content;
  content.message = text;
  content.duration = duration;
  messenger->show(std::move(content), widgets::mainLoopTimer());
}

// `title` is an out parameter: it receives a label owned by the returned bar, so it is valid only
// as long as the bar is. Its text starts empty and is left to the caller.
Gtk::Box* makeAppBar(Gtk::Label*& title) {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  bar->get_style_context()->add_class("app-bar");
  bar->set_name("app-bar");
  bar->set_size_request(-1, 64);
  auto* back = Gtk::make_managed<Gtk::Button>();
  back->set_name("app-bar-back");
  back->get_style_context()->add_class("icon");
  back->set_valign(Gtk::ALIGN_CENTER);
  back->set_margin_start(4);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back->add(*icon);
  back->set_no_show_all(true);
  back->signal_clicked().connect([back] {
    if (auto* nav = widgets::Navigator::of(*back)) nav->maybePop();
  });
  widgets::onLocalizationChanged(*back, [back](const l10n::AppLocalizations& texts) {
    back->set_tooltip_text(texts.accountPageBack());
    setAccessibleName(*back, texts.accountPageBack());
  });
  // Shown only where there is a page to go back to.
  auto update = [back] {
    auto* nav = widgets::Navigator::of(*back);
    Gtk::Widget* page = nav ? nav->pageOf(*back) : nullptr;
    const bool canPop = page && nav->depth() > 1 && nav->pageAt(0) != page;
    if (canPop) back->show_all(); else back->hide();
  };
  // The bar is built before it sits in a navigator, so the check has to run again when its
  // toplevel changes and whenever it is mapped.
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

Gtk::Label* noteLabel(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  // Breaks inside a word that is wider than the line, so one long word cannot force the page
  // wider.
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  theme::applyTextStyle(*label, theme::TextRole::bodySmall);
  label->get_style_context()->add_class("fg-textSecondary");
  return label;
}

void setAccessibleRole(Gtk::Widget& widget, int atkRole) {
  // A widget without an accessible object is left alone.
  if (AtkObject* acc = gtk_widget_get_accessible(widget.gobj())) atk_object_set_role(acc, static_cast<AtkRole>(atkRole));
}

void setAccessibleName(Gtk::Widget& widget, const std::string& name) {
  if (AtkObject* acc = gtk_widget_get_accessible(widget.gobj())) atk_object_set_name(acc, name.c_str());
}

}  // namespace corvanta::authentication
