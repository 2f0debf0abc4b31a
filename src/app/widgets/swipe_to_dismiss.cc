#include "app/widgets/swipe_to_dismiss.h"

#include <gdkmm/general.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/overlay.h>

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

SwipeToDismiss::SwipeToDismiss(Gtk::Widget& content)
    : content_(content),
      overlay_(Gtk::make_managed<Gtk::Overlay>()),
      background_(Gtk::make_managed<Gtk::DrawingArea>()) {
  get_style_context()->add_class("swipe-to-dismiss");
  // Its own window: the row receives the pointer before the list does.
  set_visible_window(true);
  add(*overlay_);
  overlay_->add(*background_);
  overlay_->add_overlay(content_);
  overlay_->set_overlay_pass_through(content_, false);
  // The content follows the drag; it is as large as the row, moved sideways by the offset.
  overlay_->signal_get_child_position().connect(
      [this](Gtk::Widget* child, Gdk::Rectangle& rect) {
        if (child != &content_) return false;
        const auto all = overlay_->get_allocation();
        rect.set_x(static_cast<int>(std::lround(offset_)));
        rect.set_y(0);
        rect.set_width(all.get_width());
        rect.set_height(all.get_height());
        return true;
      },
      false);
  background_->signal_draw().connect(sigc::mem_fun(*this, &SwipeToDismiss::drawBackground), false);
  background_->set_no_show_all(false);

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
  overlay_->queue_resize();
  background_->queue_draw();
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

bool SwipeToDismiss::drawBackground(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (offset_ == 0) return false;
  const double w = background_->get_allocated_width();
  const double h = background_->get_allocated_height();
  setSourceArgb(cr, theme::withAlpha(theme::tokensFor(*this).danger, 0.18));
  cr->rectangle(0, 0, w, h);
  cr->fill();
  auto icons = Gtk::IconTheme::get_for_screen(get_screen());
  try {
    auto info = icons->lookup_icon("user-trash-symbolic", kIconSize, Gtk::ICON_LOOKUP_FORCE_SIZE);
    if (!info) return true;
    bool wasSymbolic = false;
    auto pixbuf = info.load_symbolic(get_style_context(), wasSymbolic);
    for (double x : {static_cast<double>(kIconInset), w - kIconInset - kIconSize}) {
      Gdk::Cairo::set_source_pixbuf(cr, pixbuf, x, (h - kIconSize) / 2);
      cr->paint();
    }
  } catch (const Glib::Error&) {
  }
  return true;
}

}  // namespace corvanta::widgets
