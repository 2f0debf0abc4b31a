#include "app/widgets/swipe_to_dismiss.h"

#include <gdkmm/general.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/icontheme.h>

#include <cmath>

#include "app/theme/theme_applier.h"
#include "app/widgets/cairo_paint.h"

namespace corvanta::widgets {

namespace {
// Below this the drag may still be a tap or a vertical scroll.
constexpr double kSlop = 8;
constexpr int kIconSize = 24;
constexpr int kIconInset = 20;
}  // namespace

SwipeToDismiss::SwipeToDismiss(Gtk::Widget& content) : content_(content) {
  get_style_context()->add_class("swipe-to-dismiss");
  // An input-only window: the row receives the pointer before the list does, yet paints straight into
  // the list's window. The revealed area is painted by the row itself under its moved content.
  set_visible_window(false);
  add(content_);

  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  drag_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  drag_->signal_drag_begin().connect(sigc::mem_fun(*this, &SwipeToDismiss::onBegin));
  drag_->signal_drag_update().connect(sigc::mem_fun(*this, &SwipeToDismiss::onUpdate));
  drag_->signal_drag_end().connect(sigc::mem_fun(*this, &SwipeToDismiss::onEnd));
  drag_->signal_cancel().connect([this](GdkEventSequence*) {
    if (swiping_) reset();
  });
}

SwipeToDismiss::~SwipeToDismiss() = default;

void SwipeToDismiss::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled) reset();
}

void SwipeToDismiss::reset() {
  swiping_ = false;
  velocity_ = 0;
  setOffset(0);
}

void SwipeToDismiss::setOffset(double offset) {
  if (offset == offset_) return;
  offset_ = offset;
  // Moving the content needs no new layout of the list: the row places it again at once. A row
  // without a size yet places it at its first allocation.
  if (get_allocated_width() > 1) {
    placeContent();
  } else {
    queue_resize();
  }
  queue_draw();
}

void SwipeToDismiss::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::EventBox::on_size_allocate(allocation);
  if (offset_ != 0) placeContent();
}

// The content is as large as the row, moved sideways by the offset.
void SwipeToDismiss::placeContent() {
  if (!content_.get_visible()) return;
  const auto all = get_allocation();
  Gtk::Allocation moved(all.get_x() + static_cast<int>(std::lround(offset_)), all.get_y(), all.get_width(), all.get_height());
  content_.size_allocate(moved);
}

void SwipeToDismiss::onBegin(double, double) {
  swiping_ = false;
  lastDx_ = 0;
  velocity_ = 0;
  lastTime_ = 0;
  if (!enabled_) drag_->set_state(Gtk::EVENT_SEQUENCE_DENIED);
}

void SwipeToDismiss::onUpdate(double dx, double dy) {
  if (!enabled_) return;
  if (!swiping_) {
    if (std::abs(dx) < kSlop || std::abs(dx) <= std::abs(dy)) {
      if (std::abs(dy) >= kSlop) drag_->set_state(Gtk::EVENT_SEQUENCE_DENIED);
      return;
    }
    swiping_ = true;
    drag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
  }
  const std::uint32_t time = gtk_get_current_event_time();
  if (lastTime_ != 0 && time > lastTime_) velocity_ = (dx - lastDx_) * 1000.0 / static_cast<double>(time - lastTime_);
  lastTime_ = time;
  lastDx_ = dx;
  setOffset(dx);
}

void SwipeToDismiss::onEnd(double dx, double) {
  if (!swiping_) return;
  const double width = std::max(1, get_allocated_width());
  const bool far = std::abs(dx) >= kDismissFraction * width;
  const bool flung = std::abs(velocity_) >= kFlingVelocity && velocity_ * dx > 0;
  reset();
  if (far || flung) dismissed_.emit();
}

bool SwipeToDismiss::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  if (drawsBackground()) {
    auto style = get_style_context();
    style->render_background(cr, 0, 0, w, h);
    style->render_frame(cr, 0, 0, w, h);
  }
  if (offset_ == 0) {
    propagate_draw(content_, cr);
    return true;
  }
  drawRevealed(cr);
  // The moved content stays inside the row.
  cr->save();
  cr->rectangle(0, 0, w, h);
  cr->clip();
  propagate_draw(content_, cr);
  cr->restore();
  return true;
}

void SwipeToDismiss::drawRevealed(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  setSourceArgb(cr, theme::withAlpha(theme::tokensFor(*this).danger, 0.18));
  cr->rectangle(0, 0, w, h);
  cr->fill();
  auto icons = Gtk::IconTheme::get_for_screen(get_screen());
  try {
    auto info = icons->lookup_icon("user-trash-symbolic", kIconSize, Gtk::ICON_LOOKUP_FORCE_SIZE);
    if (!info) return;
    bool wasSymbolic = false;
    auto pixbuf = info.load_symbolic(get_style_context(), wasSymbolic);
    for (double x : {static_cast<double>(kIconInset), w - kIconInset - kIconSize}) {
      Gdk::Cairo::set_source_pixbuf(cr, pixbuf, x, (h - kIconSize) / 2);
      cr->paint();
    }
  } catch (const Glib::Error&) {
  }
}

}  // namespace corvanta::widgets
