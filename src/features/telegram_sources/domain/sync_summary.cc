/*
 * Turns the service's JSON about scans into records and maps status and error codes to
 * enumerations. SourceSummaries::fromJson is the outermost reader: it builds one
 * TelegramChatSummary for each entry, which in turn reads that chat's SourceSyncState, and then
 * reads the library-wide summary. Identity and count fields read as required must be there, while
 * statuses, flags and progress counters have fallbacks. No reader here catches an error, so a
 * failure in a nested record ends the whole read.
 */
#include "features/telegram_sources/domain/sync_summary.h"

#include "core/json/json_reader.h"

namespace corvanta::telegram_sources {

// The idle case leaves the switch to share the final return, so a value outside the enumerators
// also gives "idle". With no default label, compilers can warn when a new status lacks a case.
std::string_view syncStatusName(SyncStatus status) {
  switch (status) {
    case SyncStatus::running: return "running";
    case SyncStatus::ok: return "ok";
    case SyncStatus::failed: return "failed";
    case SyncStatus::idle: break;
  }
  return "idle";
}

// An empty optional compares unequal to each literal, so absence needs no test of its own before
// the fallback.
SyncStatus parseSyncStatus(std::optional<std::string_view> text) {
  if (text == "running") return SyncStatus::running;
  if (text == "ok") return SyncStatus::ok;
  if (text == "failed") return SyncStatus::failed;
  return SyncStatus::idle;
}

// Keeps "no error" apart from "an error not known here": an absent code gives none, while a code
// missing from the table still counts as an error. For example, "rate_limited" gives rateLimited
// and "some_new_code" gives unknown. A new enumerator needs a row in the table, or its code will
// keep reading as unknown.
std::optional<SyncError> syncErrorFrom(std::optional<std::string_view> code) {
  if (!code) return std::nullopt;
  static constexpr std::pair<std::string_view, SyncError> kCodes[] = {
      {"auth_expired", SyncError::authExpired},
      {"chat_unavailable", SyncError::chatUnavailable},
      {"chat_private", SyncError::chatPrivate},
      {"chat_admin_required", SyncError::chatAdminRequired},
      {"chat_unresolvable", SyncError::chatUnresolvable},
      {"rate_limited", SyncError::rateLimited},
      {"telegram_error", SyncError::telegramError},
      {"interrupted", SyncError::interrupted},
  };
  for (const auto& [text, value] : kCodes) {
    if (*code == text) return value;
  }
  return SyncError::unknown;
}

namespace {
// An absent or null field gives none before any text is read. A present value must be text, unlike
// a status, where textOf turns other types into the fallback.
std::optional<SyncError> errorField(const json::JsonObject& o, std::string_view key) {
  auto code = o.optional(key);
  if (!code) return std::nullopt;
  return syncErrorFrom(code->asStringView());
}
}  // namespace

SourceSyncState SourceSyncState::fromJson(const json::JsonObject& o) {
  Fields f;
  f.status = parseSyncStatus(textOf(o.find("status")));
  f.lastSuccessAt = readServiceTime(o, "last_success_at");
  f.lastError = errorField(o, "last_error");
  return SourceSyncState(std::move(f));
}

TelegramChatSummary TelegramChatSummary::fromJson(const json::JsonObject& o) {
  Fields f;
  f.id = o.requiredInt("id");
  f.title = o.requiredString("title");
  f.kind = parseTelegramChatKind(textOf(o.find("kind")));
  f.mediaCount = o.requiredInt("media_count");
  f.playCount = o.truncatedIntOr("play_count", 0);
  f.hiddenFromHome = o.boolOr("hidden_from_home", false);
  f.latestMediaAt = readServiceTime(o, "latest_media_at");
  // Without a "sync" object the field stays empty, which differs from a present state whose status
  // is idle.
  if (auto sync = o.tryObject("sync")) f.sync = SourceSyncState::fromJson(*sync);
  return TelegramChatSummary(std::move(f));
}

// The fallbacks equal the initialisers in Fields, isRetryable being true in both, so an empty
// object reads the same as a default-built summary. Change the two places together.
LibrarySyncSummary LibrarySyncSummary::fromJson(const json::JsonObject& o) {
  Fields f;
  f.status = parseSyncStatus(textOf(o.find("status")));
  f.runningCount = o.truncatedIntOr("running_count", 0);
  f.failedCount = o.truncatedIntOr("failed_count", 0);
  f.lastSuccessAt = readServiceTime(o, "last_success_at");
  f.dominantError = errorField(o, "dominant_error");
  f.isRetryable = o.boolOr("is_retryable", true);
  f.chatsTotal = o.truncatedIntOr("chats_total", 0);
  f.chatsDone = o.truncatedIntOr("chats_done", 0);
  f.itemsIndexed = o.truncatedIntOr("items_indexed", 0);
  f.rateLimitedUntil = readServiceTime(o, "rate_limited_until");
  return LibrarySyncSummary(std::move(f));
}

SourceSummaries SourceSummaries::fromJson(const json::JsonObject& o) {
  SourceSummaries s;
  for (json::JsonValue v : o.requiredArray("items")) s.items.push_back(TelegramChatSummary::fromJson(v.asObject()));
  if (auto sync = o.tryObject("sync")) s.sync = LibrarySyncSummary::fromJson(*sync);
  return s;
}

}  // namespace corvanta::telegram_sources
