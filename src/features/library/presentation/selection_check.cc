#include "features/library/presentation/selection_check.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/cairo_paint.h"

namespace corvanta::library {
namespace {

constexpr int kBadgeEdge = 20;

// A filled circle in the primary colour with a 16-pixel check mark in the colour on primary.
class CheckBadge : public Gtk::DrawingArea {
 public:
  CheckBadge() {
    set_name("selection-check-badge");
    set_has_window(false);  // painted into the row's window
    set_size_request(kBadgeEdge, kBadgeEdge);
    set_halign(Gtk::ALIGN_END);  // the end corner: bottom left in right-to-left
    set_valign(Gtk::ALIGN_END);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const auto& tokens = theme::tokensFor(*this);
    const double edge = std::min(get_allocated_width(), get_allocated_height());
    cr->arc(edge / 2, edge / 2, edge / 2, 0, 2 * G_PI);
    widgets::setSourceArgb(cr, tokens.accent);
    cr->fill();
    // The check inside a 16-pixel box centred on the badge.
    const double box = 16, x0 = (edge - box) / 2, y0 = (edge - box) / 2;
    cr->set_line_width(2);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    cr->set_line_join(Cairo::LINE_JOIN_ROUND);
    cr->move_to(x0 + box * 0.22, y0 + box * 0.52);
    cr->line_to(x0 + box * 0.42, y0 + box * 0.72);
    cr->line_to(x0 + box * 0.78, y0 + box * 0.32);
    widgets::setSourceArgb(cr, tokens.onAccent);
    cr->stroke();
    return true;
  }
};

}  // namespace

SelectionCheck::SelectionCheck() {
  set_name("selection-check");
  badge_ = Gtk::make_managed<CheckBadge>();
  badge_->set_no_show_all(true);
  addMark(*badge_);
}

void SelectionCheck::setChild(Gtk::Widget& child) {
  widgets::ArtworkLayer::setChild(child);
  child.set_opacity(selected_ ? 0.55 : 1.0);
}

void SelectionCheck::setSelected(bool selected) {
  selected_ = selected;
  if (Gtk::Widget* art = child()) art->set_opacity(selected ? 0.55 : 1.0);
  badge_->set_visible(selected);
}

Gtk::Widget& SelectionCheck::badge() { return *badge_; }

}  // namespace corvanta::library
