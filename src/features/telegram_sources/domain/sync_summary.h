#pragma once

// Per-chat summaries and the scan state of the library, in the service's form. Records follow
// the convention described in features/library/domain/media_item.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/time/date_time.h"
#include "features/telegram_sources/domain/telegram_chat.h"

namespace corvanta::telegram_sources {

enum class SyncStatus { idle, running, ok, failed };
std::string_view syncStatusName(SyncStatus status);
// "running", "ok" and "failed" give that value; anything else, absence included, `idle`.
SyncStatus parseSyncStatus(std::optional<std::string_view> text);

enum class SyncError {
  authExpired,
  chatUnavailable,
  chatPrivate,
  chatAdminRequired,
  chatUnresolvable,
  rateLimited,
  telegramError,
  interrupted,
  unknown,
};
// The service's code: none when absent, `unknown` for a code outside the known ones.
std::optional<SyncError> syncErrorFrom(std::optional<std::string_view> code);

// The scan state of one chat.
class SourceSyncState {
 public:
  struct Fields {
    SyncStatus status = SyncStatus::idle;
    std::optional<time::DateTime> lastSuccessAt{};
    std::optional<SyncError> lastError{};
  };
  explicit SourceSyncState(Fields fields) : f_(std::move(fields)) {}
  const Fields& fields() const { return f_; }

  SyncStatus status() const { return f_.status; }
  const std::optional<time::DateTime>& lastSuccessAt() const { return f_.lastSuccessAt; }
  const std::optional<SyncError>& lastError() const { return f_.lastError; }

  static SourceSyncState fromJson(const json::JsonObject& object);

 private:
  Fields f_;
};

// The library's summary of one source chat.
class TelegramChatSummary {
 public:
  struct Fields {
    std::int64_t id = 0;
    std::string title{};
    TelegramChatKind kind = TelegramChatKind::group;
    std::int64_t mediaCount = 0;
    std::int64_t playCount = 0;
    // The chat's media are kept off the Home page.
    bool hiddenFromHome = false;
    std::optional<time::DateTime> latestMediaAt{};
    std::optional<SourceSyncState> sync{};
  };
  explicit TelegramChatSummary(Fields fields) : f_(std::move(fields)) {}
  const Fields& fields() const { return f_; }

  std::int64_t id() const { return f_.id; }
  const std::string& title() const { return f_.title; }
  TelegramChatKind kind() const { return f_.kind; }
  std::int64_t mediaCount() const { return f_.mediaCount; }
  std::int64_t playCount() const { return f_.playCount; }
  bool hiddenFromHome() const { return f_.hiddenFromHome; }
  const std::optional<time::DateTime>& latestMediaAt() const { return f_.latestMediaAt; }
  const std::optional<SourceSyncState>& sync() const { return f_.sync; }

  static TelegramChatSummary fromJson(const json::JsonObject& object);

 private:
  Fields f_;
};

// The scan state of the whole library. Default-built it is the idle summary.
class LibrarySyncSummary {
 public:
  struct Fields {
    SyncStatus status = SyncStatus::idle;
    std::int64_t runningCount = 0;
    std::int64_t failedCount = 0;
    std::optional<time::DateTime> lastSuccessAt{};
    std::optional<SyncError> dominantError{};
    bool isRetryable = true;
    std::int64_t chatsTotal = 0;
    std::int64_t chatsDone = 0;
    std::int64_t itemsIndexed = 0;
    // Telegram refuses scans until then.
    std::optional<time::DateTime> rateLimitedUntil{};
  };
  LibrarySyncSummary() = default;
  explicit LibrarySyncSummary(Fields fields) : f_(std::move(fields)) {}
  const Fields& fields() const { return f_; }

  SyncStatus status() const { return f_.status; }
  std::int64_t runningCount() const { return f_.runningCount; }
  std::int64_t failedCount() const { return f_.failedCount; }
  const std::optional<time::DateTime>& lastSuccessAt() const { return f_.lastSuccessAt; }
  const std::optional<SyncError>& dominantError() const { return f_.dominantError; }
  bool isRetryable() const { return f_.isRetryable; }
  std::int64_t chatsTotal() const { return f_.chatsTotal; }
  std::int64_t chatsDone() const { return f_.chatsDone; }
  std::int64_t itemsIndexed() const { return f_.itemsIndexed; }
  const std::optional<time::DateTime>& rateLimitedUntil() const { return f_.rateLimitedUntil; }

  static LibrarySyncSummary fromJson(const json::JsonObject& object);

 private:
  Fields f_;
};

// The answer of the summary request: {"items": [...], "sync": {...}}. A "sync" that is missing
// or not an object gives the idle summary.
struct SourceSummaries {
  std::vector<TelegramChatSummary> items{};
  LibrarySyncSummary sync;

  static SourceSummaries fromJson(const json::JsonObject& object);
};

}  // namespace corvanta::telegram_sources
