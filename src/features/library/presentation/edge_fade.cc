/*
 * Turns the scroll position of a strip into two flags in reading direction, at the start and at
 * the end, and fades the edges those flags leave open. Scrolling, a change of the strip's range, a
 * new allocation and a change of direction all lead to the same update, which asks for a redraw
 * when a flag flips; drawing maps the flags back to left and right.
 */
#include "features/library/presentation/edge_fade.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>

namespace corvanta::library {

FadingEdges fadingEdges(bool atStart, bool atEnd, bool rightToLeft) {
  if (rightToLeft) return {!atEnd, !atStart};
  return {!atStart, !atEnd};
}

EdgeFade::EdgeFade(Gtk::ScrolledWindow& child) : child_(child) {
  add(child);
  child.show();
  auto adjustment = child.get_hadjustment();
  adjustment->signal_value_changed().connect(sigc::mem_fun(*this, &EdgeFade::update));
  adjustment->signal_changed().connect(sigc::mem_fun(*this, &EdgeFade::update));
  signal_size_allocate().connect([this](Gtk::Allocation&) { update(); });
}

FadingEdges EdgeFade::edges() const { return fadingEdges(atStart_, atEnd_, get_direction() == Gtk::TEXT_DIR_RTL); }

void EdgeFade::update() {
  auto adjustment = child_.get_hadjustment();
  const double value = adjustment->get_value();
  const double lower = adjustment->get_lower();
  // The largest value the adjustment can take: a range of 0 to 500 with a page of 200 stops at
  // 300. A strip that fits gives lower itself, so both flags hold and nothing fades.
  const double maximum = std::max(lower, adjustment->get_upper() - adjustment->get_page_size());
  // The adjustment counts from the left edge; in right-to-left the strip starts at the right.
  const bool atLeft = std::max(0.0, value - lower) <= 1;
  const bool atRight = std::max(0.0, maximum - value) <= 1;
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  const bool atStart = rtl ? atRight : atLeft;
  const bool atEnd = rtl ? atLeft : atRight;
  if (atStart == atStart_ && atEnd == atEnd_) return;
  atStart_ = atStart;
  atEnd_ = atEnd;
  ++flagChanges_;
  queue_draw();
}

void EdgeFade::on_direction_changed(Gtk::TextDirection previous) {
  Gtk::Bin::on_direction_changed(previous);
  update();
  queue_draw();
}

bool EdgeFade::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const FadingEdges fade = edges();
  if (!fade.left && !fade.right) return Gtk::Bin::on_draw(cr);
  const double width = get_allocated_width();
  cr->push_group();
  Gtk::Bin::on_draw(cr);
  auto drawn = cr->pop_group();
  auto mask = Cairo::LinearGradient::create(0, 0, width, 0);
  // Only alpha counts in a mask: at width 200 a fading edge rises from clear to opaque over 12
  // pixels.
  mask->add_color_stop_rgba(0, 0, 0, 0, fade.left ? 0 : 1);
  mask->add_color_stop_rgba(0.06, 0, 0, 0, 1);
  mask->add_color_stop_rgba(0.94, 0, 0, 0, 1);
  mask->add_color_stop_rgba(1, 0, 0, 0, fade.right ? 0 : 1);
  cr->set_source(drawn);
  cr->mask(mask);
  return false;
}

}  // namespace corvanta::library
