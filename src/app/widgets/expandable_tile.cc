/*
 * Builds a vertical box with a pressable title row above a body that slides open and shut. A click
 * on the row and a call from code both go through setExpanded, which keeps one flag, the style
 * class, the revealer, the accessible state and the signal in step. The row holds a reference to
 * that flag, not a copy, so its accessible reads the tile's current state.
 */
#include "app/widgets/expandable_tile.h"

#include <gtk/gtk-a11y.h>
#include <gtkmm.h>

#include <functional>

#include "app/widgets/accessibility.h"

namespace corvanta::widgets {

namespace {
constexpr guint kRevealMs = 200;
}  // namespace

// The pressable row; its accessible says whether the tile is open.
class ExpandableTile::Row : public Gtk::Button {
 public:
  explicit Row(const bool& expanded) : expanded_(expanded) {}

  // Does nothing until an accessible has been made; one made later reads the flag itself, so no
  // change is lost.
  void tell(bool expanded) {
    if (accessible_.made()) atk_object_notify_state_change(accessible_.made(), ATK_STATE_EXPANDED, expanded);
  }

 protected:
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override {
    return accessible_.get([this] {
      const bool* expanded = &expanded_;
      return createExpandableAccessible(*this, [expanded] { return *expanded; });
    });
  }

 private:
  const bool& expanded_;
  OwnedAccessible accessible_;
};

ExpandableTile::ExpandableTile() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  get_style_context()->add_class("expandable-tile");
  rowWithState_ = Gtk::make_managed<Row>(expanded_);
  row_ = rowWithState_;
  row_->get_style_context()->add_class("list-row");
  row_->set_relief(Gtk::RELIEF_NONE);
  // Title first, chevron packed at the end: in right to left the box puts them the other way round.
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  title_ = Gtk::make_managed<Gtk::Label>();
  title_->set_xalign(0);
  title_->set_line_wrap(true);
  // Breaks between words, and inside a word only when it is too long for a line.
  title_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  title_->get_style_context()->add_class("list-row-title");
  line->pack_start(*title_, Gtk::PACK_EXPAND_WIDGET);
  auto* chevron = Gtk::make_managed<Gtk::Image>();
  chevron->set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
  chevron->set_valign(Gtk::ALIGN_CENTER);
  chevron->get_style_context()->add_class("list-row-icon");
  chevron->get_style_context()->add_class("expandable-tile-chevron");
  line->pack_end(*chevron, Gtk::PACK_SHRINK);
  row_->add(*line);
  row_->signal_clicked().connect([this] { setExpanded(!expanded_); });
  pack_start(*row_, Gtk::PACK_SHRINK);

  revealer_ = Gtk::make_managed<Gtk::Revealer>();
  revealer_->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  revealer_->set_transition_duration(kRevealMs);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  body_->get_style_context()->add_class("expandable-tile-body");
  // The row's insets (16 at each side), so the content starts under the title.
  body_->set_margin_start(16);
  body_->set_margin_end(16);
  body_->set_margin_bottom(12);
  revealer_->add(*body_);
  pack_start(*revealer_, Gtk::PACK_SHRINK);
}

// Setting the state it already has returns early and emits nothing. The flag changes first, so
// accessibility clients and signal handlers that read it back see the new value.
void ExpandableTile::setExpanded(bool expanded, bool animate) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  if (expanded) get_style_context()->add_class("expanded");
  else get_style_context()->remove_class("expanded");
  revealer_->set_transition_duration(animate ? kRevealMs : 0);
  revealer_->set_reveal_child(expanded);
  // The revealer takes its duration when a transition starts, so restoring it here leaves a jump
  // at 0 ms instant.
  revealer_->set_transition_duration(kRevealMs);
  rowWithState_->tell(expanded);
  expandedChanged_.emit(expanded);
}

}  // namespace corvanta::widgets
