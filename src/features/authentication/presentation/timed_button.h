#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/authentication/application/auth_state.h"

namespace Gtk {
class Label;
class Spinner;
}  // namespace Gtk
namespace corvanta::async {
class Timer;
}

namespace corvanta::authentication {

struct TimedButtonConfig {
  std::string label;
  std::optional<AuthTime> availableAt;  // none: available now
  bool busy = false;
  bool showCountdown = false;
  bool primary = false;
  bool operator==(const TimedButtonConfig&) const = default;
};

// An action button that stays disabled until a time the service set (a rate limit, the resend
// time of a code). While it waits it may show the remaining seconds instead of its label; when
// the wait starts it announces `waitHint`, and when it ends it announces its label. A primary one
// is a full-width filled button with a progress indicator while busy.
class TimedButton : public Gtk::Button {
 public:
  struct Texts {
    std::function<std::string(int seconds)> countdown;  // "Send code again in n seconds"
    std::function<std::string()> waitHint;               // the hint while waiting
    std::function<void(const std::string&)> announce;
  };
  explicit TimedButton(Texts texts);
  ~TimedButton() override;

  // Restarts the countdown when the available-at time changed (or `restart` is set).
  void configure(const TimedButtonConfig& config, bool restart = false);
  int remaining() const { return remaining_; }
  const TimedButtonConfig& config() const { return config_; }
  // The text drawn on the button now.
  std::string shownText() const;

 private:
  void start();
  void tick();
  void redraw();

  Texts texts_;
  TimedButtonConfig config_;
  bool configured_ = false;
  int remaining_ = 0;
  std::unique_ptr<async::Timer> timer_;
  Gtk::Spinner* spinner_;
  Gtk::Label* text_;
};

}  // namespace corvanta::authentication
