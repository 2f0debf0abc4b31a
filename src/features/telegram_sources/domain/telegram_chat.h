#pragma once

// Records follow the convention described in features/library/domain/media_item.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/time/date_time.h"

namespace corvanta::json {
class JsonObject;
class JsonValue;
}  // namespace corvanta::json

namespace corvanta::telegram_sources {

// A service time (absent or null: none; present: must be text; text that does not parse: none;
// a parsed time is turned into local time). Throws json::JsonFormatError for a non-text value.
std::optional<time::DateTime> readServiceTime(const json::JsonObject& object, std::string_view key);
// The text of a JSON value, or none when it is absent or not text (for enumerations named by text).
std::optional<std::string_view> textOf(const std::optional<json::JsonValue>& value);

enum class TelegramChatKind { private_, group, channel };
std::string_view telegramChatKindName(TelegramChatKind kind);
// The value whose name equals the text; `group` for anything else.
TelegramChatKind parseTelegramChatKind(std::optional<std::string_view> text);

// A chat of the account.
class TelegramChat {
 public:
  struct Fields {
    std::int64_t id = 0;
    std::string title{};
    TelegramChatKind kind = TelegramChatKind::group;
    // One of the library's sources.
    bool selected = false;
    // As the service reports it; carried and stored, nothing depends on it.
    bool directlySelected = false;
    // The other party of a private chat uses the application.
    bool hasApp = false;
    bool isArchived = false;
    // Kept as the service wrote it (UTC for a text with a zone), not turned into local time.
    std::optional<time::DateTime> lastMessageAt{};
  };

  explicit TelegramChat(Fields fields) : f_(std::move(fields)) {}
  const Fields& fields() const { return f_; }

  std::int64_t id() const { return f_.id; }
  const std::string& title() const { return f_.title; }
  TelegramChatKind kind() const { return f_.kind; }
  bool selected() const { return f_.selected; }
  bool directlySelected() const { return f_.directlySelected; }
  bool hasApp() const { return f_.hasApp; }
  bool isArchived() const { return f_.isArchived; }
  const std::optional<time::DateTime>& lastMessageAt() const { return f_.lastMessageAt; }

  // The service's form; a "last_message_at" text that does not parse fails the read.
  static TelegramChat fromJson(const json::JsonObject& object);

 private:
  Fields f_;
};

// One page of the account's chats.
struct TelegramChatPage {
  std::vector<TelegramChat> items{};
  std::optional<std::string> nextCursor{};

  static TelegramChatPage fromJson(const json::JsonObject& object);
};

}  // namespace corvanta::telegram_sources
