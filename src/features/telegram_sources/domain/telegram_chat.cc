/*
 * Reads the account's chats and pages of them from JSON, and supplies the two helpers the
 * neighbouring records use for times and for enumerations named by text. The helpers are lenient
 * about content they can't interpret, while TelegramChat::fromJson is strict about its own time
 * field.
 */
#include "features/telegram_sources/domain/telegram_chat.h"

#include "core/json/json_reader.h"

namespace corvanta::telegram_sources {

std::optional<time::DateTime> readServiceTime(const json::JsonObject& object, std::string_view key) {
  auto value = object.optional(key);
  if (!value) return std::nullopt;
  auto parsed = time::parseIso8601(value->asStringView());
  if (!parsed) return std::nullopt;
  return parsed->toLocal();
}

// The result is a view that owns no text. Callers pass it to a parse function within the same
// expression, so it need not outlast the JSON value.
std::optional<std::string_view> textOf(const std::optional<json::JsonValue>& value) {
  if (!value || !value->isString()) return std::nullopt;
  return value->asStringView();
}

std::string_view telegramChatKindName(TelegramChatKind kind) {
  switch (kind) {
    case TelegramChatKind::private_: return "private";
    case TelegramChatKind::channel: return "channel";
    case TelegramChatKind::group: break;
  }
  return "group";
}

// The enumerator carries an underscore because private is a C++ keyword; the wire text has none.
TelegramChatKind parseTelegramChatKind(std::optional<std::string_view> text) {
  if (text == "private") return TelegramChatKind::private_;
  if (text == "channel") return TelegramChatKind::channel;
  return TelegramChatKind::group;
}

TelegramChat TelegramChat::fromJson(const json::JsonObject& o) {
  Fields f;
  f.id = o.requiredInt("id");
  f.title = o.requiredString("title");
  f.kind = parseTelegramChatKind(textOf(o.find("kind")));
  f.selected = o.boolOr("selected", false);
  f.directlySelected = o.boolOr("directly_selected", false);
  f.hasApp = o.boolOr("has_app", false);
  f.isArchived = o.boolOr("is_archived", false);
  // Not read through readServiceTime, which would hide a malformed text as none and shift the time
  // to local. Here an absent value leaves the field empty, and a present one must parse.
  if (auto text = o.optionalString("last_message_at")) {
    f.lastMessageAt = time::parseIso8601(*text);
    if (!f.lastMessageAt) o.failField("last_message_at", "expected an ISO 8601 date-time");
  }
  return TelegramChat(std::move(f));
}

TelegramChatPage TelegramChatPage::fromJson(const json::JsonObject& o) {
  TelegramChatPage page;
  for (json::JsonValue v : o.requiredArray("items")) page.items.push_back(TelegramChat::fromJson(v.asObject()));
  page.nextCursor = o.optionalString("next_cursor");
  return page;
}

}  // namespace corvanta::telegram_sources
