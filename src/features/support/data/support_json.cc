/*
 * Translates support conversations and messages between the domain records and JSON. Reading takes
 * fields by name from a parsed object and fills gaps with defaults; writing streams the same names
 * into a JsonWriter. A conversation handles its messages through SupportMessageJson in both
 * directions, so a message has one form wherever it appears. The enum texts are parsed by the
 * helpers here but written by wireName in the domain code, and the two sides must be changed
 * together.
 */
#include "features/support/data/support_json.h"

#include "core/json/json_writer.h"

namespace corvanta::support {
namespace {

// An ISO 8601 time; absent, null or unreadable gives none (a value that is no text fails).
std::optional<time::DateTime> timeOf(const json::JsonObject& object, std::string_view key) {
  auto text = object.optionalString(key);
  if (!text) return std::nullopt;
  return time::parseIso8601(*text);
}

// An unset time is written as null under its key, which timeOf reads back as none.
void writeTime(json::JsonWriter& writer, std::string_view key, const std::optional<time::DateTime>& value) {
  writer.key(key);
  if (value) {
    writer.string(time::toIso8601String(value->toUtc()));
  } else {
    writer.null();
  }
}

// "open" needs no branch: it shares the fallback with absent and unknown texts, since an empty
// optional equals none of the literals. A status this code does not know therefore reads as open.
SupportConversationStatus statusOf(const std::optional<std::string>& text) {
  if (text == "waiting_support") return SupportConversationStatus::waitingSupport;
  if (text == "waiting_user") return SupportConversationStatus::waitingUser;
  if (text == "closed") return SupportConversationStatus::closed;
  return SupportConversationStatus::open;
}

// An absent or unknown state becomes sending, not failed, so such a message still passes
// SupportConversation::visibleMessages.
SupportMessageState stateOf(const std::optional<std::string>& text) {
  if (text == "sent") return SupportMessageState::sent;
  if (text == "failed") return SupportMessageState::failed;
  return SupportMessageState::sending;
}

// An unknown text counts as no error.
std::optional<SupportSyncError> syncErrorOf(const std::optional<std::string>& text) {
  if (text == "session_expired") return SupportSyncError::sessionExpired;
  if (text == "unavailable") return SupportSyncError::unavailable;
  return std::nullopt;
}

}  // namespace

SupportMessage SupportMessageJson::fromJson(const json::JsonObject& object) {
  SupportMessage message;
  message.id = object.stringOr("id", "");
  message.clientMessageId = object.optionalString("client_message_id");
  const auto direction = object.optionalString("direction");
  // The view points into the local `direction`, which has to stay alive until the call returns.
  message.direction = parseSupportMessageDirection(direction ? std::optional<std::string_view>(*direction) : std::nullopt);
  message.body = object.stringOr("body", "");
  message.state = stateOf(object.optionalString("state"));
  // A message without a readable time gets the same fixed instant as a default-made record.
  // Reading the same text twice thus gives equal messages, which the current time would not.
  message.createdAt = timeOf(object, "created_at").value_or(time::DateTime::utc(time::Instant{}));
  return message;
}

// Writes one complete object into the caller's writer, so it serves both toJson and the messages
// array of a conversation.
void SupportMessageJson::write(json::JsonWriter& writer, const SupportMessage& message) {
  writer.beginObject();
  writer.field("id", message.id);
  writer.field("client_message_id", message.clientMessageId);
  writer.field("direction", wireName(message.direction));
  writer.field("body", message.body);
  writer.field("state", wireName(message.state));
  writeTime(writer, "created_at", message.createdAt);
  writer.endObject();
}

std::string SupportMessageJson::toJson(const SupportMessage& message) {
  json::JsonTextWriter writer;
  write(writer, message);
  return writer.take();
}

SupportConversation SupportConversationJson::fromJson(const json::JsonObject& object) {
  SupportConversation conversation;
  conversation.id = object.stringOr("id", "");
  conversation.status = statusOf(object.optionalString("status"));
  conversation.accountUsername = object.optionalString("account_username");
  conversation.lastMessageAt = timeOf(object, "last_message_at");
  conversation.syncError = syncErrorOf(object.optionalString("sync_error"));
  conversation.closedBy = object.optionalString("closed_by");
  conversation.satisfaction = object.optionalString("satisfaction");
  conversation.waitingSince = timeOf(object, "waiting_since");
  conversation.targetHours = object.optionalInt("target_hours");
  // A missing list leaves the conversation with no messages. Elements that are not objects are
  // skipped: from [{...}, 7, {...}] two messages result, in their original order. An object with a
  // badly typed field is not skipped; its error leaves this method.
  if (auto messages = object.optionalArray("messages")) {
    conversation.messages.reserve(messages->size());
    for (const json::JsonValue element : *messages) {
      if (element.isObject()) conversation.messages.push_back(SupportMessageJson::fromJson(element.asObject()));
    }
  }
  return conversation;
}

void SupportConversationJson::write(json::JsonWriter& writer, const SupportConversation& conversation) {
  writer.beginObject();
  writer.field("id", conversation.id);
  writer.field("status", wireName(conversation.status));
  writer.field("account_username", conversation.accountUsername);
  writeTime(writer, "last_message_at", conversation.lastMessageAt);
  writer.nullField("sync_error");  // a stored copy is never out of sync
  writer.field("closed_by", conversation.closedBy);
  writer.field("satisfaction", conversation.satisfaction);
  writeTime(writer, "waiting_since", conversation.waitingSince);
  writer.field("target_hours", conversation.targetHours);
  writer.key("messages");
  writer.beginArray();
  // Messages go straight into the open array in stored order, without a text built for each.
  for (const auto& message : conversation.messages) SupportMessageJson::write(writer, message);
  writer.endArray();
  writer.endObject();
}

std::string SupportConversationJson::toJson(const SupportConversation& conversation) {
  json::JsonTextWriter writer;
  write(writer, conversation);
  return writer.take();
}

}  // namespace corvanta::support
