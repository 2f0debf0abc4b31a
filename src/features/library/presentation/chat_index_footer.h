#pragma once

// Under the media list of one chat: how much of the chat's history the service has scanned, and
// the actions that ask it to scan older messages, with progress while it works.

#include <gtkmm/box.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "core/async/clock.h"
#include "core/async/task_scope.h"
#include "features/telegram_sources/domain/telegram_records.h"

namespace Gtk {
class Button;
}
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::library {

class ChatIndexFooter : public Gtk::Box {
 public:
  ChatIndexFooter(state::ProviderContainer& container, std::string userId, std::int64_t chatId);

  const std::optional<telegram_sources::ChatIndexStatus>& status() const { return status_; }
  bool failed() const { return failed_; }
  bool showsError() const { return static_cast<bool>(error_); }
  bool pollPending() const { return poll_ && poll_->active(); }
  // The shown buttons, or null.
  Gtk::Button* loadOlderButton() const { return loadOlder_; }
  Gtk::Button* wholeChatButton() const { return wholeChat_; }
  Gtk::Button* retryButton() const { return retry_; }

 private:
  void refresh();
  void loadOlder(bool wholeChat);
  void schedulePoll();
  void render();

  state::ProviderContainer& container_;
  std::string userId_;
  std::int64_t chatId_;
  std::optional<telegram_sources::ChatIndexStatus> status_;
  bool failed_ = false;
  std::exception_ptr error_;
  Gtk::Button* loadOlder_ = nullptr;
  Gtk::Button* wholeChat_ = nullptr;
  Gtk::Button* retry_ = nullptr;
  // Both end with the footer: the pending poll never fires and no answer lands afterwards.
  std::unique_ptr<async::Timer> poll_;
  async::TaskScope tasks_;
};

}  // namespace corvanta::library
