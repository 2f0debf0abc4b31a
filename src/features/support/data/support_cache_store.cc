/*
 * Keeps each user's support state as text in the preferences, one key per kind of state, made of a
 * fixed prefix and the user id. The conversation goes through SupportConversationJson, the outbox
 * through entryOf and pendingText below, and the seen mark is a bare ISO 8601 text. No copy is
 * held between calls, so each read parses the stored text afresh and each write replaces the whole
 * entry. entryOf and pendingText must agree on field names, since one reads what the other wrote.
 */
#include "features/support/data/support_cache_store.h"

#include <glib.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "core/storage/preferences.h"
#include "features/support/data/support_json.h"

namespace corvanta::support {
namespace {

// A stored JSON value as a tree, for the diagnostics that travel unchanged.
nlohmann::ordered_json treeOf(const json::JsonValue& value) {
  // Copies recursively, so the result no longer depends on the parsed document. Integers and other
  // numbers are kept apart because a 5 stored as a double would be written back as 5.0.
  switch (value.type()) {
    case json::JsonType::null:
      return nullptr;
    case json::JsonType::boolean:
      return value.asBool();
    case json::JsonType::integer:
      return value.asInt();
    case json::JsonType::number:
      return value.asNumber();
    case json::JsonType::string:
      return value.asString();
    case json::JsonType::array: {
      // Starting from an explicit array keeps an empty one as [] instead of null; the object case
      // below does the same for {}.
      auto array = nlohmann::ordered_json::array();
      for (const json::JsonValue element : value.asArray()) array.push_back(treeOf(element));
      return array;
    }
    case json::JsonType::object: {
      auto object = nlohmann::ordered_json::object();
      for (const auto& [key, field] : value.asObject().fields()) object[std::string(key)] = treeOf(field);
      return object;
    }
  }
  return nullptr;
}

// Only the body is required; a missing local_id reads as empty text and a missing has_failed as
// false. A JsonFormatError thrown here costs just this entry, because readPending catches it per
// element.
PendingSupportMessage entryOf(const json::JsonObject& object) {
  PendingSupportMessage entry;
  entry.localId = object.stringOr("local_id", "");
  entry.body = object.requiredString("body");
  entry.clientMessageId = object.optionalString("client_message_id");
  entry.serverMessageId = object.optionalString("server_message_id");
  // The typed lookup only establishes that the field is an object; treeOf needs it as a plain
  // value, hence the second lookup. An absent field leaves diagnostics unset, whereas {} gives
  // diagnostics that are set but empty.
  if (auto diagnostics = object.optionalObject("diagnostics")) {
    json::JsonValue value = *object.optional("diagnostics");
    entry.diagnostics = SupportDiagnostics(std::make_shared<const nlohmann::ordered_json>(treeOf(value)));
  }
  entry.hasFailed = object.boolOr("has_failed", false);
  return entry;
}

std::string pendingText(const std::vector<PendingSupportMessage>& entries) {
  auto array = nlohmann::ordered_json::array();
  for (const auto& entry : entries) {
    nlohmann::ordered_json object;
    object["local_id"] = entry.localId;
    // Wrapping the text gives both arms of the conditional one type. An unset optional becomes an
    // explicit null, so each entry carries the same six keys.
    object["client_message_id"] = entry.clientMessageId ? nlohmann::ordered_json(*entry.clientMessageId) : nullptr;
    object["server_message_id"] = entry.serverMessageId ? nlohmann::ordered_json(*entry.serverMessageId) : nullptr;
    object["diagnostics"] = entry.diagnostics ? entry.diagnostics->object() : nlohmann::ordered_json(nullptr);
    object["body"] = entry.body;
    object["has_failed"] = entry.hasFailed;
    array.push_back(std::move(object));
  }
  // Compact output on one line. With the replace handler, bytes that are not valid UTF-8 become
  // the replacement character; the default handler would throw, and one bad body would keep the
  // whole outbox from being written.
  return array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

SupportCacheStore::SupportCacheStore(std::shared_ptr<storage::Preferences> preferences)
    : preferences_(std::move(preferences)) {}

std::shared_ptr<storage::Preferences> SupportCacheStore::preferences() const {
  return preferences_ ? preferences_ : storage::Preferences::shared();
}

// Missing text, broken JSON, a root that is no object and a field of the wrong type all end as
// none, and the stored text stays in place. Callers cannot tell these cases apart.
async::Task<std::optional<SupportConversation>> SupportCacheStore::read(std::string userId) {
  try {
    auto text = preferences()->getString(kConversationPrefix + userId);
    if (!text) co_return std::nullopt;
    auto document = json::JsonDocument::parse(*text);
    co_return SupportConversationJson::fromJson(document.root().asObject());
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// Copies field by field, so the messages to be dropped are not copied first. A field added to
// SupportConversation must be added here too, or it is lost whenever a conversation is cut down.
// syncError is left at its default, none.
SupportConversation SupportCacheStore::keptPart(const SupportConversation& conversation) {
  SupportConversation kept;
  kept.id = conversation.id;
  kept.status = conversation.status;
  const auto& messages = conversation.messages;
  // With 250 messages the copy starts at index 150 and takes the last 100; with 30 the minimum is
  // 30, so it starts at the beginning and takes them all.
  kept.messages.assign(messages.end() - static_cast<std::ptrdiff_t>(std::min(messages.size(), kKeptMessages)),
                       messages.end());
  kept.accountUsername = conversation.accountUsername;
  kept.lastMessageAt = conversation.lastMessageAt;
  kept.closedBy = conversation.closedBy;
  kept.satisfaction = conversation.satisfaction;
  kept.waitingSince = conversation.waitingSince;
  kept.targetHours = conversation.targetHours;
  return kept;
}

async::Task<void> SupportCacheStore::write(std::string userId, SupportConversation conversation) {
  // Exactly 100 messages without a sync error are stored as they came.
  if (conversation.messages.size() > kKeptMessages || conversation.syncError) conversation = keptPart(conversation);
  co_await preferences()->setString(kConversationPrefix + userId, SupportConversationJson::toJson(conversation));
}

async::Task<std::vector<PendingSupportMessage>> SupportCacheStore::readPending(std::string userId) {
  std::vector<PendingSupportMessage> entries;
  try {
    auto text = preferences()->getString(kPendingPrefix + userId);
    if (!text) co_return entries;
    auto document = json::JsonDocument::parse(*text);
    const auto root = document.root();
    if (!root.isArray()) co_return entries;
    for (const json::JsonValue element : root.asArray()) {
      if (!element.isObject()) continue;
      const auto object = element.asObject();
      // Checked before entryOf, so an element without a body is passed over here instead of by way
      // of an exception.
      if (!object.tryString("body")) continue;
      // One damaged entry must not cost the others: the next outbox write would drop them all.
      try {
        entries.push_back(entryOf(object));
      } catch (const json::JsonFormatError&) {
      }
    }
  } catch (const std::exception&) {
    // Drops what was gathered before the failure, so the caller does not mistake part of an outbox
    // for the whole.
    entries.clear();
  }
  co_return entries;
}

async::Task<void> SupportCacheStore::writePending(std::string userId, std::vector<PendingSupportMessage> entries) {
  const std::string key = kPendingPrefix + userId;
  auto store = preferences();
  // Both change the preferences at once, so writes started without waiting keep their order.
  auto written = entries.empty() ? store->remove(key) : store->setString(key, pendingText(entries));
  bool failed = false;
  try {
    co_await written;
  } catch (const std::exception&) {
    failed = true;
  }
  // The text names neither the user nor the message, which keeps both out of the log.
  if (failed) g_warning("SupportCacheStore: the outbox could not be written");
}

async::Task<std::optional<time::DateTime>> SupportCacheStore::readSeenAt(std::string userId) {
  try {
    auto text = preferences()->getString(kSeenPrefix + userId);
    if (!text) co_return std::nullopt;
    co_return time::parseIso8601(*text);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// Overwrites the stored mark without comparing, so passing an older time moves the mark back.
async::Task<void> SupportCacheStore::writeSeenAt(std::string userId, time::DateTime seenAt) {
  co_await preferences()->setString(kSeenPrefix + userId, time::toIso8601String(seenAt.toUtc()));
}

// Each kind of entry has its own sweep, so a new key prefix needs one here as well. The sweeps run
// one after the other, and an error in one ends the method before the next starts.
async::Task<void> SupportCacheStore::eraseExcept(storage::KeptUsers kept) {
  auto store = preferences();
  co_await storage::erasePrefixedKeys(kConversationPrefix, kept, store);
  co_await storage::erasePrefixedKeys(kSeenPrefix, kept, store);
  co_await storage::erasePrefixedKeys(kPendingPrefix, kept, store);
}

const state::Provider<std::shared_ptr<SupportCacheStore>> supportCacheStoreProvider(
    [](state::Ref&) { return std::make_shared<SupportCacheStore>(); }, state::Lifetime::keepAlive);

}  // namespace corvanta::support
