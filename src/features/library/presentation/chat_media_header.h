#pragma once

// Above the media list of one chat: the chat's picture, title, track and play counts, and the
// line that tells when the chat was last scanned, with an action that scans it again.

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/time/date_time.h"
#include "features/telegram_sources/domain/sync_summary.h"

namespace Gtk {
class Button;
class Label;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::library {

// When the chat was last scanned; nothing while that is unknown.
class ChatFreshnessLine : public Gtk::Box {
 public:
  using CheckNow = std::function<async::Task<void>()>;
  ChatFreshnessLine(state::ProviderContainer& container, std::string userId, std::int64_t chatId, CheckNow checkNow);

  const std::optional<time::DateTime>& lastScanAt() const { return lastScanAt_; }
  bool checking() const { return checking_; }
  // Null while nothing is shown.
  Gtk::Button* checkNowButton() const { return checkButton_; }
  Gtk::Label* updatedLabel() const { return updated_; }

 private:
  async::Task<void> read();
  async::Task<void> checkThenRead();
  void checkNow();
  void render();

  state::ProviderContainer& container_;
  std::string userId_;
  std::int64_t chatId_;
  CheckNow checkNow_;
  std::optional<time::DateTime> lastScanAt_;
  bool checking_ = false;
  Gtk::Button* checkButton_ = nullptr;
  Gtk::Label* updated_ = nullptr;
  async::TaskScope tasks_;
};

// The counts line under the title: none for a media count of 0; the play count only from 1.
std::optional<std::string> chatHeaderCounts(const l10n::AppLocalizations& texts, std::int64_t mediaCount,
                                            std::int64_t playCount);

class ChatMediaHeader : public Gtk::Box {
 public:
  // `freshness` (managed, may be null) goes under the row.
  ChatMediaHeader(state::ProviderContainer& container, std::string userId, const telegram_sources::TelegramChatSummary& chat,
                  ChatFreshnessLine* freshness = nullptr);

  Gtk::Label* titleLabel() const { return title_; }
  // Null for a media count of 0.
  Gtk::Label* countsLabel() const { return counts_; }

 private:
  Gtk::Label* title_ = nullptr;
  Gtk::Label* counts_ = nullptr;
};

}  // namespace corvanta::library
