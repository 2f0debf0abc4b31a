/*
 * Counts whole seconds down to a set time and keeps the button insensitive until the count reaches
 * zero. configure stores the settings and either starts a new count or only redraws; a repeating
 * one-second timer then lowers remaining_ through tick. redraw derives the text, sensitivity,
 * spinner and accessible name from config_ and remaining_, so it must follow every change to them.
 */
#include "features/authentication/presentation/timed_button.h"

#include <gtkmm.h>

#include <chrono>

#include "core/async/clock.h"

namespace corvanta::authentication {

TimedButton::TimedButton(Texts texts) : texts_(std::move(texts)) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  box->set_halign(Gtk::ALIGN_CENTER);
  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  spinner_->set_size_request(18, 18);
  text_ = Gtk::make_managed<Gtk::Label>();
  text_->set_line_wrap(true);
  text_->set_justify(Gtk::JUSTIFY_CENTER);
  box->pack_start(*spinner_, Gtk::PACK_SHRINK);
  box->pack_start(*text_, Gtk::PACK_SHRINK);
  add(*box);
  box->show();
  text_->show();
  // Keeps a show_all from revealing the spinner; redraw decides its visibility.
  spinner_->set_no_show_all(true);
  set_size_request(-1, 48);
}

TimedButton::~TimedButton() = default;

void TimedButton::configure(const TimedButtonConfig& config, bool restart) {
  // The first call always starts a count. Later, a changed label or busy flag with the same time
  // leaves the timer running and does not announce the hint again.
  const bool timeChanged = !configured_ || config.availableAt != config_.availableAt;
  config_ = config;
  configured_ = true;
  auto style = get_style_context();
  if (config_.primary) {
    style->add_class("filled");
    style->remove_class("text");
    set_hexpand(true);
  } else {
    style->add_class("text");
    style->remove_class("filled");
    set_hexpand(false);
  }
  if (timeChanged || restart) {
    start();
  } else {
    redraw();
  }
}

void TimedButton::start() {
  timer_.reset();
  remaining_ = 0;
  if (config_.availableAt) {
    const auto left = *config_.availableAt - async::currentClock().now();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left).count();  // toward zero
    // With 4.9 s left the count is 4; with 0.9 s, or a time already past, it is 0 and there is no
    // wait.
    remaining_ = seconds >= 1 ? static_cast<int>(seconds) : 0;
  }
  redraw();
  if (remaining_ == 0) return;
  if (texts_.announce && texts_.waitHint) texts_.announce(texts_.waitHint());
  timer_ = async::currentClock().startRepeatingTimer(std::chrono::seconds(1), [this] { tick(); });
}

void TimedButton::tick() {
  // From 3 the ticks give 2, 1 and 0; at 0 the timer stops and the label is announced.
  remaining_ = remaining_ < 2 ? 0 : remaining_ - 1;
  redraw();
  if (remaining_ == 0) {
    timer_.reset();
    if (texts_.announce) texts_.announce(config_.label);
  }
}

std::string TimedButton::shownText() const {
  if (remaining_ > 0 && config_.showCountdown && texts_.countdown) return texts_.countdown(remaining_);
  return config_.label;
}

void TimedButton::redraw() {
  text_->set_text(shownText());
  set_sensitive(!config_.busy && remaining_ == 0);
  const bool spinning = config_.primary && config_.busy;
  spinner_->set_visible(spinning);
  if (spinning) spinner_->start();
  else spinner_->stop();
  // Named as it reads, the countdown included; the description says why it waits.
  if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(gobj()))) {
    atk_object_set_name(acc, text_->get_text().c_str());
    const std::string hint = remaining_ > 0 && texts_.waitHint ? texts_.waitHint() : std::string();
    atk_object_set_description(acc, hint.c_str());
  }
}

}  // namespace corvanta::authentication
