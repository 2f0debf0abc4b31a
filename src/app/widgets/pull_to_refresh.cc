/*
 * Wraps a scroller in an overlay and runs an action when the user scrolls past its top. The
 * constructor builds a hidden spinner card, and setChild() connects the signals that spot a pull
 * and its end. A pull and a direct call both go through refresh(), which shows the card and spawns
 * the action; finish() hides it again. Two flags work apart: `armed_` allows one start per
 * gesture, `refreshing_` one action at a time.
 */
#include "app/widgets/pull_to_refresh.h"

#include <gtkmm.h>

#include <algorithm>

#include "app/theme/theme_applier.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/widget_life.h"

namespace corvanta::widgets {

PullToRefresh::PullToRefresh() {
  set_name("pull-to-refresh");
  // The card itself is the overlay child: its own size places it at the top centre.
  auto* card = Gtk::make_managed<Gtk::Box>();
  indicator_ = card;
  card->set_name("refresh-indicator");
  card->set_halign(Gtk::ALIGN_CENTER);
  card->set_valign(Gtk::ALIGN_START);
  card->set_margin_top(8);
  // A show_all() from above skips the card, so it stays hidden until refresh() shows it.
  card->set_no_show_all(true);
  card->set_app_paintable(true);
  card->signal_draw().connect(
      [card](const Cairo::RefPtr<Cairo::Context>& cr) {
        const auto& tokens = theme::tokensFor(*card);
        const double w = card->get_allocated_width(), h = card->get_allocated_height();
        // With no extra theme padding, the 24 px spinner and its 8 px margins make a 40 by 40
        // card; the radius of 20 then draws a circle.
        roundedRectangle(cr, 0, 0, w, h, std::min(w, h) / 2);
        setSourceArgb(cr, tokens.surface2);
        cr->fill_preserve();
        setSourceArgb(cr, tokens.hairline);
        cr->set_line_width(1);
        cr->stroke();
        // Returning false lets the box go on to draw the spinner over this background.
        return false;
      },
      false);
  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  spinner_->set_size_request(24, 24);
  spinner_->set_margin_top(8);
  spinner_->set_margin_bottom(8);
  spinner_->set_margin_start(8);
  spinner_->set_margin_end(8);
  card->add(*spinner_);
  spinner_->show();
  add_overlay(*indicator_);
  // The spinner never takes a click meant for the page below it.
  set_overlay_pass_through(*indicator_, true);
}

// The handlers capture `this`, and the base class still holds the scroller after these members are
// gone.
PullToRefresh::~PullToRefresh() {
  overshot_.disconnect();
  scrolled_.disconnect();
  released_.disconnect();
  moved_.disconnect();
}

void PullToRefresh::setChild(Gtk::ScrolledWindow& scroller) {
  overshot_.disconnect();
  scrolled_.disconnect();
  released_.disconnect();
  moved_.disconnect();
  if (scroller_) discardChild(*this);
  scroller_ = &scroller;
  add(scroller);
  scroller.show();
  overshot_ = scroller.signal_edge_overshot().connect([this](Gtk::PositionType position) { onOvershot(position); });
  // A gesture ends with the touchpad's scroll stop, a release, or a scroll away from the top.
  scrolled_ = scroller.signal_scroll_event().connect(
      [this](GdkEventScroll* event) {
        // A wheel click has a plain direction and no stop event, so each click counts as a
        // finished gesture.
        if (gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(event)) ||
            event->direction != GDK_SCROLL_SMOOTH)
          rearm();
        return false;
      },
      false);
  scroller.add_events(Gdk::BUTTON_RELEASE_MASK | Gdk::TOUCH_MASK);
  released_ = scroller.signal_event().connect(
      [this](GdkEvent* event) {
        if (event->type == GDK_BUTTON_RELEASE || event->type == GDK_TOUCH_END || event->type == GDK_TOUCH_CANCEL)
          rearm();
        return false;
      },
      false);
  moved_ = scroller.get_vadjustment()->signal_value_changed().connect([this] {
    if (scroller_ && scroller_->get_vadjustment()->get_value() > 0) rearm();
  });
}

Gtk::Widget& PullToRefresh::indicator() { return *indicator_; }

void PullToRefresh::setAction(Action action) { action_ = std::move(action); }

void PullToRefresh::onOvershot(int position) {
  if (position != Gtk::POS_TOP || !armed_) return;
  // Cleared even when refresh() declines, so a pull made during a running refresh is used up.
  armed_ = false;
  refresh();
}

void PullToRefresh::rearm() { armed_ = true; }

bool PullToRefresh::refresh() {
  if (refreshing_ || !action_) return false;
  refreshing_ = true;
  indicator_->show();
  // GTK draws the spinner still when animations are off, which is the reduced-motion form.
  spinner_->start();
  async::spawn(scope_, action_(), [this](async::Outcome<void> outcome) {
    // Runs before the error is reported, so a failed action also frees the next refresh.
    finish();
    if (outcome.error) async::reportUnhandledError(outcome.error);
  });
  return true;
}

void PullToRefresh::finish() {
  refreshing_ = false;
  spinner_->stop();
  indicator_->hide();
}

}  // namespace corvanta::widgets
