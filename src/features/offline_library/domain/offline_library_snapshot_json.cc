/*
 * Turns a library snapshot into JSON text and back. encode writes the save time, the lists and the
 * paging cursor, with one small writer per element type; fromJson takes an object that is already
 * parsed, checks the save time first and then builds each list with the matching reader. Writers
 * and readers must agree on key names, so a change on one side needs the same change on the other.
 * A format error in a reader ends the whole attempt.
 */
#include "features/offline_library/domain/offline_library_snapshot_json.h"

#include "core/json/json_format_error.h"
#include "core/json/json_reader.h"
#include "core/json/json_writer.h"

namespace corvanta::offline_library {
namespace {

using telegram_sources::TelegramChat;
using telegram_sources::TelegramChatKind;
using telegram_sources::TelegramChatSummary;
using telegram_sources::TelegramDefaultGroupKind;
using telegram_sources::TelegramSourceGroup;
using telegram_sources::TelegramSourceGroupSource;

// A value of another type counts as absent, so a numeric "kind" is treated like a missing one. The
// result is a view, not a copy: callers parse or compare it rather than keep it.
std::optional<std::string_view> textAt(const json::JsonObject& o, std::string_view key) {
  auto value = o.find(key);
  if (value && value->isString()) return value->asStringView();
  return std::nullopt;
}

void writeChat(json::JsonWriter& w, const TelegramChat& chat) {
  w.beginObject();
  w.field("id", chat.id());
  w.field("title", chat.title());
  w.field("kind", telegram_sources::telegramChatKindName(chat.kind()));
  w.field("selected", chat.selected());
  w.field("directlySelected", chat.directlySelected());
  w.field("isArchived", chat.isArchived());
  w.endObject();
}

void writeSummary(json::JsonWriter& w, const TelegramChatSummary& summary) {
  w.beginObject();
  w.field("id", summary.id());
  w.field("title", summary.title());
  w.field("kind", telegram_sources::telegramChatKindName(summary.kind()));
  w.field("mediaCount", summary.mediaCount());
  w.field("playCount", summary.playCount());
  w.field("hiddenFromHome", summary.hiddenFromHome());
  // Null stands for no date; readSummary finds no text there and leaves the field unset.
  w.key("latestMediaAt");
  if (summary.latestMediaAt()) {
    w.string(time::toIso8601String(summary.latestMediaAt()->toUtc()));
  } else {
    w.null();
  }
  w.endObject();
}

void writeFolder(json::JsonWriter& w, const TelegramSourceGroup& group) {
  w.beginObject();
  w.field("id", group.id());
  w.field("name", group.name());
  w.field("chatIds", group.chatIds());
  w.field("position", group.position());
  w.field("source", telegram_sources::telegramSourceGroupSourceName(group.source()));
  w.key("defaultKind");
  if (group.defaultKind()) {
    w.string(telegram_sources::telegramDefaultGroupKindName(*group.defaultKind()));
  } else {
    w.null();
  }
  w.endObject();
}

TelegramChat readChat(const json::JsonObject& o) {
  TelegramChat::Fields f;
  f.id = o.requiredTruncatedInt("id");
  f.title = o.requiredString("title");
  f.kind = telegram_sources::parseTelegramChatKind(textAt(o, "kind"));
  f.selected = o.boolOr("selected", false);
  f.directlySelected = o.boolOr("directlySelected", false);
  f.isArchived = o.boolOr("isArchived", false);
  // writeChat stores no such flag, so a restored chat gets false whatever the saved one had.
  f.hasApp = false;
  return TelegramChat(std::move(f));
}

TelegramChatSummary readSummary(const json::JsonObject& o) {
  TelegramChatSummary::Fields f;
  f.id = o.requiredTruncatedInt("id");
  f.title = o.requiredString("title");
  f.kind = telegram_sources::parseTelegramChatKind(textAt(o, "kind"));
  f.mediaCount = o.requiredTruncatedInt("mediaCount");
  f.playCount = o.truncatedIntOr("playCount", 0);
  f.hiddenFromHome = o.boolOr("hiddenFromHome", false);
  // An unreadable date only leaves this summary without one, whereas an unreadable savedAt rejects
  // the whole snapshot.
  if (auto text = textAt(o, "latestMediaAt")) f.latestMediaAt = time::parseIso8601(*text);
  return TelegramChatSummary(std::move(f));
}

TelegramSourceGroup readFolder(const json::JsonObject& o) {
  TelegramSourceGroup::Fields f;
  f.id = o.requiredString("id");
  f.name = o.requiredString("name");
  f.chatIds = o.requiredArray("chatIds").truncatedInts();
  f.position = o.requiredTruncatedInt("position");
  auto source = textAt(o, "source");
  // A missing or unknown source falls back to custom.
  f.source = source == "telegramImported" ? TelegramSourceGroupSource::telegramImported
                                          : TelegramSourceGroupSource::custom;
  // writeFolder stores neither the content nor the sync flag, so a restored folder gets these
  // fixed values.
  f.content = telegram_sources::ShelfContent::chats;
  f.syncs = true;
  auto kind = textAt(o, "defaultKind");
  // At most one comparison matches; null, a missing key or an unknown name matches none and leaves
  // the default kind unset.
  if (kind == "channels") f.defaultKind = TelegramDefaultGroupKind::channels;
  if (kind == "groups") f.defaultKind = TelegramDefaultGroupKind::groups;
  if (kind == "privateChats") f.defaultKind = TelegramDefaultGroupKind::privateChats;
  if (kind == "bots") f.defaultKind = TelegramDefaultGroupKind::bots;
  return TelegramSourceGroup(std::move(f));
}

// Throws when the key is missing or holds no array, but skips elements that are not objects: a
// list of two objects and a number gives two entries. An object that `read` throws on ends the
// whole list.
template <typename T, typename Read>
std::vector<T> readObjects(const json::JsonObject& o, std::string_view key, Read read) {
  auto value = o.find(key);
  if (!value || !value->isArray()) throw json::JsonFormatError(std::string(key), "not an array");
  std::vector<T> out;
  for (json::JsonValue element : value->asArray()) {
    if (element.isObject()) out.push_back(read(element.asObject()));
  }
  return out;
}

}  // namespace

// An empty list is still written as an empty array, because readObjects throws when its key is
// missing.
std::string OfflineLibrarySnapshotJson::encode(const library::OfflineLibrarySnapshot& s) {
  json::JsonTextWriter w;
  w.beginObject();
  w.field("savedAt", time::toIso8601String(s.savedAt.toUtc()));
  w.key("sources");
  w.beginArray();
  for (const auto& chat : s.sources) writeChat(w, chat);
  w.endArray();
  w.key("allChats");
  w.beginArray();
  for (const auto& chat : s.allChats) writeChat(w, chat);
  w.endArray();
  w.key("chatSummaries");
  w.beginArray();
  for (const auto& summary : s.chatSummaries) writeSummary(w, summary);
  w.endArray();
  w.key("sourceGroups");
  w.beginArray();
  for (const auto& group : s.sourceGroups) writeFolder(w, group);
  w.endArray();
  w.field("allChatsNextCursor", s.allChatsNextCursor);
  w.endObject();
  return w.take();
}

std::optional<library::OfflineLibrarySnapshot> OfflineLibrarySnapshotJson::fromJson(const json::JsonObject& o) {
  auto savedText = textAt(o, "savedAt");
  if (!savedText) return std::nullopt;
  auto savedAt = time::parseIso8601(*savedText);
  if (!savedAt) return std::nullopt;
  try {
    library::OfflineLibrarySnapshot s;
    s.savedAt = *savedAt;
    s.sources = readObjects<TelegramChat>(o, "sources", readChat);
    s.allChats = readObjects<TelegramChat>(o, "allChats", readChat);
    s.chatSummaries = readObjects<TelegramChatSummary>(o, "chatSummaries", readSummary);
    s.sourceGroups = readObjects<TelegramSourceGroup>(o, "sourceGroups", readFolder);
    // A missing or null cursor leaves the snapshot's cursor at its default; a number, for example,
    // rejects the snapshot although its lists were read.
    auto cursor = o.find("allChatsNextCursor");
    if (cursor && !cursor->isNull()) {
      if (!cursor->isString()) return std::nullopt;
      s.allChatsNextCursor = cursor->asString();
    }
    return s;
  } catch (const json::JsonFormatError&) {
    // Only format errors become an empty result; an exception of another type goes on to the
    // caller.
    return std::nullopt;
  }
}

}  // namespace corvanta::offline_library
