#pragma once

// The strip at the top of the chats list that tells what the library's scan is doing: running
// (with progress), failed (with the reason and the matching action) or held back by Telegram.
// It takes no space while the scan is fine.

#include <gtkmm/box.h>
#include <gtkmm/revealer.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/library/application/sync_banner_model.h"

namespace Gtk {
class Box;
class Button;
}  // namespace Gtk
namespace corvanta::widgets {
class Navigator;
}

namespace corvanta::library {

class SyncStatusBanner : public Gtk::Revealer {
 public:
  using Retry = std::function<async::Task<void>()>;
  // Opens the support conversation about a scan problem on the root navigator; none: the button
  // does nothing.
  using OpenSupport = std::function<void(widgets::Navigator&)>;

  SyncStatusBanner(Retry retry, std::function<void()> signInAgain, OpenSupport openSupport = {});

  void setInputs(telegram_sources::LibrarySyncSummary summary, bool throttled,
                 std::optional<std::int64_t> throttledSeconds);

  const SyncBannerContent& content() const { return content_; }
  bool retried() const { return inputs_.retried; }
  // The shown action buttons, or null.
  Gtk::Button* retryButton() const { return retryButton_; }
  Gtk::Button* signInButton() const { return signInButton_; }
  Gtk::Button* supportButton() const { return supportButton_; }
  // The block that is announced as a live region, or null while nothing shows.
  Gtk::Widget* block() const { return block_; }

 private:
  void rebuild();
  void runRetry();

  Retry retry_;
  std::function<void()> signInAgain_;
  OpenSupport openSupport_;
  SyncBannerInputs inputs_;
  SyncBannerContent content_;
  // The revealer's one child for its whole life: the toolkit's revealer hands a child added while
  // it is out of a window a drawing surface it has already freed, so blocks change inside this.
  Gtk::Box* holder_ = nullptr;
  Gtk::Widget* block_ = nullptr;
  Gtk::Button* retryButton_ = nullptr;
  Gtk::Button* signInButton_ = nullptr;
  Gtk::Button* supportButton_ = nullptr;
  async::TaskScope tasks_;
};

}  // namespace corvanta::library
