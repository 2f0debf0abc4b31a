#include "app/widgets/reorderable_list.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/gesturedrag.h>

#include <algorithm>
#include <cmath>

#include "app/theme/theme_applier.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/widget_life.h"
#include "core/widgets/virtual_item_view.h"

namespace corvanta::widgets {

namespace {
// The band at each edge where the list scrolls, and its fastest speed in pixels a second.
constexpr double kEdgeBand = 48;
constexpr double kEdgeSpeed = 900;

// The pointer in the view's coordinates: the handle's own point, taken through the handle's current
// place, since the handle moves whenever the list scrolls under the drag.
std::optional<double> pointerInView(Gtk::GestureDrag& gesture, Gtk::Widget& handle, Gtk::Widget& view) {
  double x = 0, y = 0;
  if (!gesture.get_point(gesture.get_current_sequence(), x, y)) return std::nullopt;
  int vx = 0, vy = 0;
  if (!handle.translate_coordinates(view, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), vx, vy)) {
    return std::nullopt;
  }
  return static_cast<double>(vy);
}
}  // namespace

ReorderableList::ReorderableList(VirtualItemView& view, Callbacks callbacks)
    : view_(view), viewAlive_(lifeOf(view)), callbacks_(std::move(callbacks)) {}

ReorderableList::~ReorderableList() {
  // The owner's children may be gone before the owner's members (GTK destroys them first).
  if (viewAlive_.expired()) return;
  drawConnection_.disconnect();
  if (tick_ != 0) view_.remove_tick_callback(tick_);
}

std::optional<std::size_t> ReorderableList::indexOfRow(const Gtk::Widget& row) const {
  for (auto index : view_.boundIndices()) {
    if (view_.rowForIndex(index) == &row) return index;
  }
  return std::nullopt;
}

void ReorderableList::attachHandle(Gtk::Widget& handle, Gtk::Widget& row) { attach(handle, row, {}, {}); }

void ReorderableList::attachHandle(Gtk::Widget& row, std::function<bool(double x, double y)> grabsAt,
                                   std::function<void(bool held)> onHeld) {
  attach(row, row, std::move(grabsAt), std::move(onHeld));
}

void ReorderableList::attach(Gtk::Widget& handle, Gtk::Widget& row, std::function<bool(double, double)> grabsAt,
                             std::function<void(bool)> onHeld) {
  auto gesture = Gtk::GestureDrag::create(handle);
  gesture->set_button(GDK_BUTTON_PRIMARY);
  // A handle of its own (a button, say) has gestures that claim a press at once: the drag sees the
  // press first. A shared row keeps the bubble phase, so its children take presses off the handle.
  if (!grabsAt) gesture->set_propagation_phase(Gtk::PHASE_CAPTURE);
  Gtk::GestureDrag* raw = gesture.operator->();
  Gtk::Widget* rowPtr = &row;
  Gtk::Widget* handlePtr = &handle;
  // Whether this gesture's drag is the one under way.
  auto held = std::make_shared<bool>(false);
  auto release = [held, onHeld] {
    if (!*held) return;
    *held = false;
    if (onHeld) onHeld(false);
  };
  gesture->signal_drag_begin().connect([this, raw, rowPtr, handlePtr, grabsAt, onHeld, held](double x, double y) {
    if (grabsAt && !grabsAt(x, y)) {
      raw->set_state(Gtk::EVENT_SEQUENCE_DENIED);
      return;
    }
    const auto index = indexOfRow(*rowPtr);
    if (!index) return;
    raw->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    int vx = 0, vy = 0;
    handlePtr->translate_coordinates(view_, static_cast<int>(x), static_cast<int>(y), vx, vy);
    startDrag(*index, vy);
    *held = true;
    if (onHeld) onHeld(true);
  });
  gesture->signal_drag_update().connect([this, raw, handlePtr](double, double) {
    if (!dragging()) return;
    if (auto y = pointerInView(*raw, *handlePtr, view_)) moveTo(*y);
  });
  // A press this gesture let go by leaves a drag started elsewhere (a long press) alone.
  const bool sharesRow = static_cast<bool>(grabsAt);
  gesture->signal_drag_end().connect([this, release, held, sharesRow](double, double) {
    if (dragging() && (*held || !sharesRow)) drop();
    release();
  });
  gesture->signal_cancel().connect([this, release, held, sharesRow](GdkEventSequence*) {
    if (dragging() && (*held || !sharesRow)) cancel();
    release();
  });
  handles_.push_back(gesture);
}

void ReorderableList::startDrag(std::size_t index, double y) {
  if (!view_.model() || index >= view_.model()->count()) return;
  Gtk::Widget* row = view_.rowForIndex(index);
  if (!row) return;
  key_ = callbacks_.keyAt(index);
  const auto area = row->get_allocation();
  grabOffset_ = y - area.get_y();
  pointerY_ = y;
  copyWidth_ = area.get_width();
  copyHeight_ = area.get_height();
  const int scale = view_.get_scale_factor();
  copy_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, std::max(1, area.get_width() * scale),
                                      std::max(1, area.get_height() * scale));
  cairo_surface_set_device_scale(copy_->cobj(), scale, scale);
  auto cr = Cairo::Context::create(copy_);
  setSourceArgb(cr, theme::tokensFor(view_).surface2);
  cr->paint();
  gtk_widget_draw(row->gobj(), cr->cobj());
  target_ = index;
  // Connected only while a row is lifted: a handler makes every repaint of the list, a moving mark's
  // too, a signal emission rather than a plain call.
  if (!drawConnection_.connected())
    drawConnection_ = view_.signal_draw().connect(sigc::mem_fun(*this, &ReorderableList::draw), true);
  if (tick_ == 0) tick_ = view_.add_tick_callback(sigc::mem_fun(*this, &ReorderableList::onTick));
  lastFrame_ = -1;
  markRows();
  view_.queue_draw();
}

void ReorderableList::moveTo(double y) {
  if (!dragging()) return;
  pointerY_ = y;
  updateTarget();
  view_.queue_draw();
}

void ReorderableList::updateTarget() {
  if (!view_.model() || view_.model()->count() == 0) return;
  const std::size_t count = view_.model()->count();
  const double x = view_.get_allocated_width() / 2.0;
  // The middle of the floating copy picks the place.
  const double probe = pointerY_ - grabOffset_ + copyHeight_ / 2;
  if (auto index = view_.indexAt(x, probe)) {
    target_ = std::min(*index, count - 1);
  } else {
    const auto bound = view_.boundIndices();
    if (bound.empty()) return;
    Gtk::Widget* first = view_.rowForIndex(*std::min_element(bound.begin(), bound.end()));
    target_ = first && probe < first->get_allocation().get_y() ? *std::min_element(bound.begin(), bound.end())
                                                              : std::min(count - 1, *std::max_element(bound.begin(), bound.end()));
  }
}

void ReorderableList::markRows() {
  const auto from = dragging() && callbacks_.indexOf ? callbacks_.indexOf(*key_) : std::nullopt;
  for (auto index : view_.boundIndices()) {
    if (Gtk::Widget* row = view_.rowForIndex(index)) row->set_opacity(from && *from == index ? 0.35 : 1.0);
  }
}

bool ReorderableList::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  if (!dragging()) {
    tick_ = 0;
    return false;
  }
  const gint64 now = clock->get_frame_time();
  const double seconds = lastFrame_ < 0 ? 0 : static_cast<double>(now - lastFrame_) / 1e6;
  lastFrame_ = now;
  const double height = view_.get_allocated_height();
  double speed = 0;
  if (pointerY_ < kEdgeBand) speed = -kEdgeSpeed * (kEdgeBand - std::max(0.0, pointerY_)) / kEdgeBand;
  if (pointerY_ > height - kEdgeBand) speed = kEdgeSpeed * (std::min(height, pointerY_) - (height - kEdgeBand)) / kEdgeBand;
  auto adjustment = view_.get_vadjustment();
  if (speed != 0 && seconds > 0 && adjustment) {
    const double value = std::clamp(adjustment->get_value() + speed * seconds, adjustment->get_lower(),
                                    adjustment->get_upper() - adjustment->get_page_size());
    if (value != adjustment->get_value()) {
      adjustment->set_value(value);
      updateTarget();
      view_.queue_draw();
    }
  }
  // Rows rebound by scrolling or a new page take their look from the key again.
  markRows();
  return true;
}

bool ReorderableList::draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!dragging() || !copy_) return false;
  const auto& tokens = theme::tokensFor(view_);
  if (target_) {
    if (Gtk::Widget* row = view_.rowForIndex(*target_)) {
      const auto from = callbacks_.indexOf ? callbacks_.indexOf(*key_) : std::nullopt;
      const auto area = row->get_allocation();
      const double y = from && *from < *target_ ? area.get_y() + area.get_height() : area.get_y();
      setSourceArgb(cr, tokens.accent);
      cr->rectangle(area.get_x(), y - 1, area.get_width(), 2);
      cr->fill();
    }
  }
  cr->save();
  const double top = pointerY_ - grabOffset_;
  cr->translate(copyWidth_ / 2, top + copyHeight_ / 2);
  cr->scale(liftScale_, liftScale_);
  cr->translate(-copyWidth_ / 2, -copyHeight_ / 2);
  cr->set_source(copy_, 0, 0);
  cr->paint_with_alpha(0.92);
  cr->restore();
  return false;
}

void ReorderableList::drop() {
  if (!dragging()) return;
  updateTarget();
  const auto from = callbacks_.indexOf ? callbacks_.indexOf(*key_) : std::nullopt;
  const auto to = target_;
  finish();
  if (from && to && *from != *to && callbacks_.onReorder) callbacks_.onReorder(*from, *to);
}

void ReorderableList::cancel() { finish(); }

void ReorderableList::finish() {
  key_.reset();
  target_.reset();
  copy_.clear();
  drawConnection_.disconnect();
  markRows();
  view_.queue_draw();
}

}  // namespace corvanta::widgets
