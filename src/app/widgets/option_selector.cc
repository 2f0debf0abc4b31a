/*
 * Builds a single-choice dialog and shows it as a centred modal on the outermost overlay host
 * above the given widget. The rows are collected as they are built and get their click handlers
 * only after pushModal, since the route they close does not exist before. A click closes the route
 * with the row's index, and the close callback turns that result into the optional index handed to
 * the caller.
 */
#include "app/widgets/option_selector.h"

#include <gtkmm.h>

#include <algorithm>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/small_views.h"

namespace corvanta::widgets {

namespace {

constexpr int kMaxSide = 480;
constexpr int kRowHeight = 56;

void markHeading(Gtk::Widget& label) {
  if (AtkObject* acc = gtk_widget_get_accessible(label.gobj())) atk_object_set_role(acc, ATK_ROLE_HEADING);
}

// A choice of the list: one of a group of radio buttons to assistive technology, checked on the
// current choice (the row with the check mark).
class OptionRowButton final : public Gtk::Button {
 public:
  // The choice is fixed for the button's life: the state callback below holds its own copy of the
  // flag, so a changed choice needs a new row.
  explicit OptionRowButton(bool current) : current_(current) {}

 protected:
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override {
    return accessible_.get([this] {
      AtkObject* accessible = createToggleAccessible(*this, [current = current_] { return current; });
      atk_object_set_role(accessible, ATK_ROLE_RADIO_BUTTON);
      return accessible;
    });
  }

 private:
  const bool current_;
  OwnedAccessible accessible_;
};

}  // namespace

Gtk::Button* makeChoiceRowButton(bool current) { return Gtk::make_managed<OptionRowButton>(current); }

std::shared_ptr<ModalRoute> showOptionSelectorRows(Gtk::Widget& context, const std::string& title,
                                                   const std::vector<OptionRow>& rows, std::optional<size_t> selected,
                                                   const std::string& closeLabel,
                                                   std::function<void(std::optional<size_t>)> done) {
  OverlayHost* host = OverlayHost::rootOf(context);
  // Without a host above the widget nothing is shown and `done` is never called, so a caller has
  // to look at the returned pointer.
  if (!host) return nullptr;

  auto* dialog = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  dialog->set_name("app-option-selector-dialog");
  dialog->get_style_context()->add_class("app-dialog");

  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  body->set_margin_start(24);
  body->set_margin_end(24);
  body->set_margin_top(8 + 16);
  body->set_margin_bottom(16);
  dialog->pack_start(*body, Gtk::PACK_EXPAND_WIDGET);

  auto* heading = Gtk::make_managed<Gtk::Label>(title);
  heading->set_xalign(0);
  heading->set_line_wrap(true);
  theme::applyTextStyle(*heading, theme::TextRole::headlineSmall);
  markHeading(*heading);
  body->pack_start(*heading, Gtk::PACK_SHRINK);

  // Only the rows scroll; the heading and the close button sit outside, so they stay in view when
  // the height is capped.
  auto* scroller = Gtk::make_managed<FittingScroller>();
  scroller->set_margin_top(12);
  scroller->set_vexpand(true);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  scroller->add(*list);
  body->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

  std::shared_ptr<ModalRoute> route;
  std::vector<Gtk::Button*> buttons;
  for (size_t i = 0; i < rows.size(); ++i) {
    // An index past the last row matches none, so no row is checked.
    auto* row = Gtk::make_managed<OptionRowButton>(selected && *selected == i);
    row->get_style_context()->add_class("list-row");
    row->get_style_context()->add_class("option-row");
    row->set_relief(Gtk::RELIEF_NONE);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    // Rows of a list tile's 56: six choices (the languages) fit the dialog without scrolling.
    content->set_size_request(-1, kRowHeight);
    if (!rows[i].iconName.empty()) {
      auto* icon = Gtk::make_managed<Gtk::Image>();
      icon->set_from_icon_name(rows[i].iconName, Gtk::ICON_SIZE_LARGE_TOOLBAR);
      icon->get_style_context()->add_class("list-row-icon");
      content->pack_start(*icon, Gtk::PACK_SHRINK);
    }
    auto* label = Gtk::make_managed<Gtk::Label>(rows[i].label);
    label->set_xalign(0);
    label->set_hexpand(true);
    label->get_style_context()->add_class("list-row-title");
    content->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    if (selected && *selected == i) {
      auto* check = Gtk::make_managed<Gtk::Image>();
      check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
      check->get_style_context()->add_class("list-row-check");
      check->set_name("option-check");
      content->pack_end(*check, Gtk::PACK_SHRINK);
      row->get_style_context()->add_class("selected");
      row->set_state_flags(Gtk::STATE_FLAG_SELECTED, false);
    }
    row->add(*content);
    list->pack_start(*row, Gtk::PACK_SHRINK);
    buttons.push_back(row);
  }

  auto* closeButton = Gtk::make_managed<Gtk::Button>(closeLabel);
  closeButton->get_style_context()->add_class("text");
  closeButton->set_halign(Gtk::ALIGN_END);
  closeButton->set_margin_top(8);
  body->pack_start(*closeButton, Gtk::PACK_SHRINK);
  // pushModal shows the dialog box alone, so its children must be visible by now to be measured
  // and to take focus.
  dialog->show_all();

  ModalOptions options;
  options.placement = ModalPlacement::centered;
  // min(window width - 48, 480) wide, following the window, and as tall as its rows need up to
  // min(window height * 0.8, 480): three choices leave no empty band under the close button.
  options.sizeFor = [dialog](int hostWidth, int hostHeight, int& width, int& height) {
    // A host 400 wide gives 352, one 1000 wide gives 480. Under 48 the result is negative, which
    // the measuring below and the host's own placing both raise to 0.
    width = std::min(hostWidth - 48, kMaxSide);
    int minimum = 0, natural = 0;
    dialog->get_preferred_height_for_width(std::max(width, 0), minimum, natural);
    // In a host 500 high the cap is 400; at 900 the share would be 720, so 480 holds.
    height = std::min({natural, static_cast<int>(hostHeight * 0.8), kMaxSide});
  };
  route = host->pushModal(*dialog, options);
  // The handlers hold the route weakly, so the buttons do not keep it alive, and a click once it
  // is gone does nothing.
  std::weak_ptr<ModalRoute> weak = route;
  for (size_t i = 0; i < buttons.size(); ++i) {
    buttons[i]->signal_clicked().connect([weak, i] {
      if (auto r = weak.lock()) r->close(i);
    });
  }
  closeButton->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close();
  });
  // Runs after the host has given the keyboard focus back. A host destroyed with the dialog open
  // clears its callbacks, so `done` is not called then.
  route->onClosed([done = std::move(done)](const std::any& result) {
    if (!done) return;
    // The cast needs exactly the size_t that the row handlers pass; a result of another type, or
    // an empty one, counts as no choice.
    if (const auto* index = std::any_cast<size_t>(&result)) {
      done(*index);
    } else {
      done(std::nullopt);
    }
  });
  // Has to follow pushModal, which notes the earlier focus and then moves it to the first child
  // that takes it. An index of 7 with three rows falls back to row 0.
  if (!buttons.empty()) buttons[selected && *selected < buttons.size() ? *selected : 0]->grab_focus();
  return route;
}

}  // namespace corvanta::widgets
