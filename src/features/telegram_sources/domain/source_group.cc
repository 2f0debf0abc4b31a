/*
 * Converts source groups and their shelf queries between the service's JSON and domain values.
 * Reading fills a Fields value and moves it into the finished object, and copyWith builds its
 * result the same way. A ShelfQuery can also be written back, while a group is only read here. The
 * name functions are separate from the JSON texts: the group source read from "telegram_imported"
 * is named "telegramImported".
 */
#include "features/telegram_sources/domain/source_group.h"

#include <nlohmann/json.hpp>

#include "core/json/json_reader.h"
#include "core/json/json_writer.h"

namespace corvanta::telegram_sources {

std::string_view shelfContentName(ShelfContent content) {
  switch (content) {
    case ShelfContent::playlists: return "playlists";
    case ShelfContent::query: return "query";
    case ShelfContent::chats: break;
  }
  // Shared by chats and any value outside the enumerators.
  return "chats";
}

std::string_view telegramSourceGroupSourceName(TelegramSourceGroupSource source) {
  return source == TelegramSourceGroupSource::telegramImported ? "telegramImported" : "custom";
}

// These names cannot stand in for default_kind texts: private chats are "privateChats" here but
// "private_chats" in TelegramSourceGroup::fromJson.
std::string_view telegramDefaultGroupKindName(TelegramDefaultGroupKind kind) {
  switch (kind) {
    case TelegramDefaultGroupKind::channels: return "channels";
    case TelegramDefaultGroupKind::groups: return "groups";
    case TelegramDefaultGroupKind::privateChats: return "privateChats";
    case TelegramDefaultGroupKind::bots: break;
  }
  return "bots";
}

ShelfQuery ShelfQuery::fromJson(const json::JsonObject& o) {
  Fields f;
  f.query = o.optionalString("query");
  f.kind = o.optionalString("kind");
  if (auto ids = o.optionalArray("chat_ids")) f.chatIds = ids->truncatedInts();
  f.artist = o.optionalString("artist");
  f.category = o.optionalString("category");
  f.minDurationSeconds = o.optionalTruncatedInt("min_duration_seconds");
  f.favoritesOnly = o.boolOr("favorites_only", false);
  f.sort = o.stringOr("sort", "recent");
  return ShelfQuery(std::move(f));
}

// Writes a complete object, braces included, so the writer must be at a place where a value may
// stand.
void ShelfQuery::writeJson(json::JsonWriter& w) const {
  w.beginObject();
  if (f_.query) w.field("query", *f_.query);
  if (f_.kind) w.field("kind", *f_.kind);
  // An empty list is left out, so a query read with "chat_ids": [] is written back without that
  // key. The last two fields are written even at their defaults: a query read from {} gives
  // "favorites_only": false and "sort": "recent".
  if (!f_.chatIds.empty()) w.field("chat_ids", f_.chatIds);
  if (f_.artist) w.field("artist", *f_.artist);
  if (f_.category) w.field("category", *f_.category);
  if (f_.minDurationSeconds) w.field("min_duration_seconds", *f_.minDurationSeconds);
  w.field("favorites_only", f_.favoritesOnly);
  w.field("sort", f_.sort);
  w.endObject();
}

// Goes through writeJson, so a field added there appears in the tree as well.
nlohmann::ordered_json ShelfQuery::toJson() const {
  json::JsonTreeWriter w;
  writeJson(w);
  return w.take();
}

// An unset change keeps the current value, whereas a set but empty chatIds clears the list. The
// remaining fields are carried over, and this group stays unchanged.
TelegramSourceGroup TelegramSourceGroup::copyWith(const Changes& changes) const {
  Fields f = f_;
  if (changes.chatIds) f.chatIds = *changes.chatIds;
  if (changes.syncs) f.syncs = *changes.syncs;
  return TelegramSourceGroup(std::move(f));
}

TelegramSourceGroup TelegramSourceGroup::fromJson(const json::JsonObject& o) {
  Fields f;
  f.id = o.requiredString("id");
  f.name = o.requiredString("name");
  f.chatIds = o.requiredArray("chat_ids").ints();
  f.position = o.intOr("position", 0);
  // An absent or unknown source becomes custom, and likewise content below becomes chats, so a new
  // service value does not stop the group from being read.
  auto source = textOf(o.find("source"));
  f.source = source == "telegram_imported" ? TelegramSourceGroupSource::telegramImported
                                           : TelegramSourceGroupSource::custom;
  auto content = textOf(o.find("content"));
  f.content = content == "playlists" ? ShelfContent::playlists
              : content == "query"   ? ShelfContent::query
                                     : ShelfContent::chats;
  f.syncs = o.boolOr("syncs", true);
  // Filters are read whenever present, whatever the content is.
  if (auto filters = o.optionalObject("filters")) f.filters = ShelfQuery::fromJson(*filters);
  // Unlike source and content, an unknown text has no fallback kind: defaultKind simply stays as
  // Fields initialised it.
  auto kind = textOf(o.find("default_kind"));
  if (kind == "channels") f.defaultKind = TelegramDefaultGroupKind::channels;
  else if (kind == "groups") f.defaultKind = TelegramDefaultGroupKind::groups;
  else if (kind == "private_chats") f.defaultKind = TelegramDefaultGroupKind::privateChats;
  else if (kind == "bots") f.defaultKind = TelegramDefaultGroupKind::bots;
  return TelegramSourceGroup(std::move(f));
}

}  // namespace corvanta::telegram_sources
