/*
 * Builds a pop-up menu from a list of entries and opens it over its anchor. One pass turns each
 * entry into a row of a vertical box: a line, a greyed label or a clickable button. A click closes
 * the menu before it runs the entry's action, and the closing in turn schedules the deletion of
 * the popover with all its rows.
 */
#include "app/widgets/anchored_menu.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/modelbutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>
#include <sigc++/adaptors/track_obj.h>

namespace corvanta::widgets {

Gtk::Popover& showAnchoredMenu(Gtk::Widget& anchor, const std::vector<AnchoredMenuEntry>& entries) {
  auto* popover = Gtk::make_managed<Gtk::Popover>(anchor);
  popover->set_name("anchored-menu");
  popover->set_position(Gtk::POS_TOP);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->set_margin_top(4);
  box->set_margin_bottom(4);
  for (const AnchoredMenuEntry& entry : entries) {
    // Tested before the header flag, so an entry with both set becomes a line.
    if (entry.divider) {
      auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
      line->set_name("anchored-menu-divider");
      line->set_margin_top(4);
      line->set_margin_bottom(4);
      box->pack_start(*line, false, false);
      continue;
    }
    if (entry.header) {
      auto* label = Gtk::make_managed<Gtk::Label>(entry.label);
      label->set_name("anchored-menu-header");
      label->set_use_markup(false);
      label->set_xalign(0);
      label->set_margin_start(12);
      label->set_margin_end(12);
      label->set_sensitive(false);
      label->set_size_request(-1, kAnchoredMenuEntryHeight);
      box->pack_start(*label, false, false);
      continue;
    }
    auto* item = Gtk::make_managed<Gtk::ModelButton>();
    item->set_name("anchored-menu-entry");
    // The text property is plain text: no markup reaches the label.
    item->property_text() = entry.label;
    item->set_size_request(-1, kAnchoredMenuEntryHeight);
    item->set_sensitive(entry.enabled);
    // What counts is whether a value is set: false still gives a check button, unticked, while
    // none leaves a plain one.
    if (entry.checked) {
      item->property_role() = Gtk::BUTTON_ROLE_CHECK;
      item->property_active() = *entry.checked;
    }
    // The button's own icon replaces its text; the entry's goes into the button's row before it.
    auto* row = dynamic_cast<Gtk::Box*>(item->get_child());
    if (!entry.icon.empty() && row) {
      auto* icon = Gtk::make_managed<Gtk::Image>(entry.icon, Gtk::ICON_SIZE_MENU);
      icon->set_name("anchored-menu-icon");
      icon->set_margin_end(8);
      row->pack_start(*icon, false, false);
      row->reorder_child(*icon, 0);
    }
    if (entry.danger) item->get_style_context()->add_class("fg-danger");
    auto action = entry.action;
    // The action is held by copy, as the caller's list may be gone by the click. It runs last
    // because it may destroy the anchor and the popover with it.
    item->signal_clicked().connect([popover, action] {
      popover->popdown();
      if (action) action();
    });
    box->pack_start(*item, false, false);
  }
  popover->add(*box);
  box->show_all();
  // Closed menus are dropped on the next turn, after GTK has finished with the click.
  popover->signal_closed().connect([popover] {
    // If the popover is destroyed before the idle turn comes, track_obj drops the callback, so it
    // is not deleted twice.
    Glib::signal_idle().connect_once(sigc::track_obj([popover] { delete popover; }, *popover));
  });
  popover->popup();
  return *popover;
}

}  // namespace corvanta::widgets
