#include "features/playlists/data/playlist_cache_json.h"

#include <nlohmann/json.hpp>

#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "features/library/domain/media_item_json.h"

namespace corvanta::playlists {

void PlaylistJson::write(json::JsonWriter& w, const Playlist& p) {
  w.beginObject();
  w.field("id", p.id());
  w.field("name", p.name());
  w.field("itemCount", p.itemCount());
  w.field("kind", playlistKindName(p.kind()));
  w.field("type", playlistTypeName(p.type()));
  w.field("totalDurationSeconds", p.totalDurationSeconds());
  w.field("coverMediaIds", p.coverMediaIds());
  if (p.updatedAt()) {
    w.field("updatedAt", time::toIso8601String(p.updatedAt()->toUtc()));
  } else {
    w.nullField("updatedAt");
  }
  if (p.partnerStatus()) {
    w.field("partnerStatus", partnerStatusName(*p.partnerStatus()));
  } else {
    w.nullField("partnerStatus");
  }
  w.field("partnerDisplayName", p.partnerDisplayName());
  w.field("partnerChatId", p.partnerChatId());
  w.field("viewerIsOwner", p.viewerIsOwner());
  w.field("unseenCount", p.unseenCount());
  w.field("unseenEventCount", p.unseenEventCount());
  w.field("archiveToSaved", p.archiveToSaved());
  w.endObject();
}

nlohmann::ordered_json PlaylistJson::toJson(const Playlist& playlist) {
  json::JsonTreeWriter writer;
  write(writer, playlist);
  return writer.take();
}

Playlist PlaylistJson::fromJson(const json::JsonObject& o) {
  Playlist::Fields f;
  f.id = o.requiredString("id");
  f.name = o.requiredString("name");
  f.itemCount = o.truncatedIntOr("itemCount", 0);
  auto kind = o.optionalString("kind");
  f.kind = parsePlaylistKind(kind);
  auto type = o.optionalString("type");
  f.type = parsePlaylistType(type);
  f.totalDurationSeconds = o.truncatedIntOr("totalDurationSeconds", 0);
  if (auto covers = o.optionalArray("coverMediaIds")) f.coverMediaIds = covers->strings();
  f.updatedAt = readPlaylistTime(o, "updatedAt");
  auto status = o.optionalString("partnerStatus");
  f.partnerStatus = parsePartnerStatus(status);
  f.partnerDisplayName = o.optionalString("partnerDisplayName");
  f.partnerChatId = o.optionalInt("partnerChatId");
  // Absent reads false here: the cache always writes it.
  f.viewerIsOwner = o.boolOr("viewerIsOwner", false);
  f.unseenCount = o.truncatedIntOr("unseenCount", 0);
  f.unseenEventCount = o.truncatedIntOr("unseenEventCount", 0);
  f.archiveToSaved = o.boolOr("archiveToSaved", false);
  return Playlist(std::move(f));
}

void PlaylistItemJson::write(json::JsonWriter& w, const PlaylistItem& item) {
  w.beginObject();
  w.field("id", item.id());
  w.field("position", item.position());
  w.key("media");
  item.media().writeJson(w);
  w.field("isAvailable", item.isAvailable());
  w.field("addedByPartner", item.addedByPartner());
  w.field("isArchived", item.isArchived());
  if (const auto& source = item.source()) {
    w.key("source");
    w.beginObject();
    w.field("chatId", source->chatId);
    w.field("title", source->title);
    w.field("kind", source->kind);
    w.endObject();
  }
  w.endObject();
}

nlohmann::ordered_json PlaylistItemJson::toJson(const PlaylistItem& item) {
  json::JsonTreeWriter writer;
  write(writer, item);
  return writer.take();
}

PlaylistItem PlaylistItemJson::fromJson(const json::JsonObject& o) {
  PlaylistItem::Fields f;
  f.id = o.requiredString("id");
  f.position = o.truncatedIntOr("position", 0);
  f.media = library::MediaItemJson::fromJson(o.requiredObject("media"));
  f.isAvailable = o.boolOr("isAvailable", true);
  f.addedByPartner = o.boolOr("addedByPartner", false);
  f.isArchived = o.boolOr("isArchived", false);
  if (auto source = o.find("source"); source && source->isObject()) {
    auto s = source->asObject();
    if (auto chat = s.find("chatId"); chat && chat->isNumber()) {
      auto title = s.stringOr("title", "");
      auto kind = s.optionalString("kind");
      f.source = PlaylistItemSource{chat->asTruncatedInt(), std::move(title), std::move(kind)};
    }
  }
  return PlaylistItem(std::move(f));
}

}  // namespace corvanta::playlists
