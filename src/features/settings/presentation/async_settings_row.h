#pragma once

// A settings switch over a controller's asynchronous value: a disabled "Loading setting…" row while
// it loads, a "Could not be read" row that reloads when tapped after a load error, else the switch.
// A change runs the row's save; while it runs the row shows a small progress indicator and takes no
// other change; a failed save leaves a line under the row with the failure and "Try again".

#include <gtkmm/box.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"

namespace Gtk {
class Button;
class Widget;
class Label;
class Spinner;
}  // namespace Gtk
namespace corvanta::state {
class Subscription;
}
namespace corvanta::widgets {
class SettingsRow;
}

namespace corvanta::settings {

struct AsyncSwitchConfig {
  std::string icon;
  std::string title;
  // The subtitle for the switch's value.
  std::function<std::string(bool)> subtitle;
  std::function<async::Task<void>(bool)> save;
  // Used for "Try again" when given, else `save`.
  std::function<async::Task<void>(bool)> retry;
  // The action of the load error row: load the value again.
  std::function<void()> retryLoad;
};

// The settings page around `row` learns that the row's control (or its load error) is there.
void tellPageRowReady(Gtk::Widget& row);

// A row over a controller's asynchronous value whose own row is built by its owner from the data:
// the same loading and load error rows as the switch, and no save of its own.
class AsyncValueRow : public Gtk::Box {
 public:
  AsyncValueRow(std::string icon, std::string title, std::function<void()> retryLoad);

  void showLoading();
  void showLoadError();
  // Shows `row` (managed) in place of what was shown.
  void showRow(Gtk::Widget& row);

 private:
  void clear();

  std::string icon_;
  std::string title_;
  std::function<void()> retryLoad_;
};

class AsyncSwitchRow : public Gtk::Box {
 public:
  explicit AsyncSwitchRow(AsyncSwitchConfig config);
  ~AsyncSwitchRow() override;

  void update(const state::AsyncValue<bool>& value);
  // Kept as long as the row: the watch that feeds `update`.
  void keep(state::Subscription subscription);

  bool saving() const { return saving_; }
  // The switch row while there is a value, else null.
  widgets::SettingsRow* switchRow() const { return switchRow_; }
  // The failure line's text, empty when there is none.
  std::string failureText() const;
  Gtk::Button* retryButton() const { return retryButton_; }
  // Changes the value as the switch does (ignored while a save runs).
  void change(bool on, bool isRetry = false);

 private:
  void rebuild();
  static async::Task<void> run(AsyncSwitchRow* self, std::weak_ptr<bool> life, bool on, bool isRetry);

  AsyncSwitchConfig config_;
  state::AsyncValue<bool> value_ = state::AsyncValue<bool>::loading();
  bool saving_ = false;
  std::optional<bool> lastTried_;
  std::exception_ptr lastError_;
  bool updating_ = false;
  widgets::SettingsRow* switchRow_ = nullptr;
  Gtk::Label* failure_ = nullptr;
  Gtk::Button* retryButton_ = nullptr;
  std::unique_ptr<state::Subscription> subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope scope_;
};

}  // namespace corvanta::settings
