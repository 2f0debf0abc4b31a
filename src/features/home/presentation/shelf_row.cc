#include "features/home/presentation/shelf_row.h"

#include <algorithm>
#include <cmath>

#include <gdkmm/frameclock.h>

#include "app/theme/theme_applier.h"
#include "features/home/domain/shelf_grammar.h"

namespace corvanta::home {

// ---- ShelfRow ----

ShelfRow::ShelfRow(int itemCount, const std::function<Gtk::Widget*(int index)>& itemBuilder)
    : Gtk::Viewport(Gtk::Adjustment::create(0, 0, 0), Gtk::Adjustment::create(0, 0, 0)), itemCount_(itemCount) {
  set_name("shelf-row");
  set_shadow_type(Gtk::SHADOW_NONE);
  hadjustment_ = get_hadjustment();
  add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  box_.set_focus_hadjustment(hadjustment_);
  for (int i = 0; i < itemCount; ++i) {
    if (Gtk::Widget* item = itemBuilder(i)) box_.pack_start(*item, false, true);
  }
  add(box_);
  sizeWatch_ = hadjustment_->signal_changed().connect([this] { keepOffset(); });
  valueWatch_ = hadjustment_->signal_value_changed().connect([this] {
    if (!placing_) offset_ = offset();
  });
  signal_direction_changed().connect([this](Gtk::TextDirection) { keepOffset(); });
}

ShelfRow::~ShelfRow() {
  // The adjustment may outlive the row for a moment while GTK lets go of it.
  sizeWatch_.disconnect();
  valueWatch_.disconnect();
}

void ShelfRow::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // A row is as wide as its shelf gives it and scrolls the rest; its tiles never widen the page.
  minimum = natural = 0;
}

void ShelfRow::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  minimum = natural = 0;
}

bool ShelfRow::fromRight() const { return get_direction() == Gtk::TEXT_DIR_RTL; }

double ShelfRow::maxOffset() const {
  return std::max(0.0, hadjustment_->get_upper() - hadjustment_->get_lower() - hadjustment_->get_page_size());
}

double ShelfRow::offset() const {
  const double fromLeft = hadjustment_->get_value() - hadjustment_->get_lower();
  return fromRight() ? maxOffset() - fromLeft : fromLeft;
}

void ShelfRow::jumpTo(double offset) {
  offset_ = std::clamp(offset, 0.0, maxOffset());
  placing_ = true;
  hadjustment_->set_value(hadjustment_->get_lower() + (fromRight() ? maxOffset() - offset_ : offset_));
  placing_ = false;
}

void ShelfRow::keepOffset() {
  // A new width of the row or its tiles keeps the distance from the row's start.
  if (!placing_) jumpTo(offset_);
}

bool ShelfRow::wheel(double dx, double dy, bool shift) {
  const double page = hadjustment_->get_page_size();
  if (page <= 0) return false;  // not laid out yet
  // One scroll unit moves as far as GTK's own scrolled views move it.
  const double step = std::pow(page, 2.0 / 3.0);
  auto target = shelfRowWheelTarget(dx * step, dy * step, shift, offset(), 0, maxOffset());
  if (!target) return false;
  jumpTo(*target);
  return true;
}

bool ShelfRow::on_scroll_event(GdkEventScroll* event) {
  double dx = 0, dy = 0;
  switch (event->direction) {
    case GDK_SCROLL_SMOOTH: gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy); break;
    case GDK_SCROLL_UP: dy = -1; break;
    case GDK_SCROLL_DOWN: dy = 1; break;
    case GDK_SCROLL_LEFT: dx = -1; break;
    case GDK_SCROLL_RIGHT: dx = 1; break;
  }
  // Not taken: the event goes on to the page around the row.
  return wheel(dx, dy, (event->state & GDK_SHIFT_MASK) != 0);
}

// ---- ShelfEntrance ----

ShelfEntrance::ShelfEntrance(int index, bool animate, Gtk::Widget& shelf)
    : Glib::ObjectBase("CorvantaShelfEntrance"), index_(index), animates_(animate && theme::animationsEnabled()) {
  set_has_window(false);
  set_name("shelf-entrance");
  add(shelf);
  if (animates_) {
    setValue(0);
    tick_ = add_tick_callback(sigc::mem_fun(*this, &ShelfEntrance::onTick));
  }
}

ShelfEntrance::~ShelfEntrance() {
  if (tick_ && gobj()) remove_tick_callback(tick_);  // else gone with the widget
}

Gtk::SizeRequestMode ShelfEntrance::get_request_mode_vfunc() const {
  // Fixed rather than the child's: GTK keeps a container's mode until the container itself is
  // queued, and the shelf's mode changes as its body does.
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void ShelfEntrance::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  const Gtk::Widget* child = get_child();
  if (child && child->get_visible()) {
    child->get_preferred_height_for_width(width, minimum, natural);
  } else {
    minimum = natural = 0;
  }
}

bool ShelfEntrance::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const gint64 now = clock->get_frame_time();
  if (start_ < 0) start_ = now;
  const double elapsedMs = static_cast<double>(now - start_) / 1000.0;
  setValue(shelfEntranceValue(index_, elapsedMs));
  if (elapsedMs < kShelfEntranceMs) return true;
  tick_ = 0;
  return false;
}

void ShelfEntrance::setValue(double value) {
  if (value == value_) return;
  value_ = value;
  set_opacity(value);
  queue_allocate();
}

void ShelfEntrance::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (Gtk::Widget* child = get_child(); child && child->get_visible()) {
    Gtk::Allocation moved = allocation;
    moved.set_y(allocation.get_y() + static_cast<int>(std::lround((1 - value_) * 12)));
    child->size_allocate(moved);
  }
}

}  // namespace corvanta::home
