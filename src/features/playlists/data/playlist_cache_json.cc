/*
 * Converts playlists and their entries to and from the JSON kept in the cache. Each write()
 * streams one object into a JsonWriter, and toJson() runs that same write() against a tree writer,
 * so streamed and in-memory forms cannot drift apart. Playlists take their keys from one table
 * used for both writing and reading, while entries spell their keys out in both directions, so a
 * change to an entry key must be made twice.
 */
#include "features/playlists/data/playlist_cache_json.h"

#include <nlohmann/json.hpp>

#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "features/library/domain/media_item_json.h"

namespace corvanta::playlists {

namespace {

// Absent reads false here: the cache always writes the flag.
const PlaylistJsonForm kCachePlaylistForm{"id",
                                          "name",
                                          "itemCount",
                                          "kind",
                                          "type",
                                          "totalDurationSeconds",
                                          "coverMediaIds",
                                          "updatedAt",
                                          "partnerStatus",
                                          "partnerDisplayName",
                                          "partnerChatId",
                                          "viewerIsOwner",
                                          "unseenCount",
                                          "unseenEventCount",
                                          "archiveToSaved",
                                          false};

}  // namespace

void PlaylistJson::write(json::JsonWriter& w, const Playlist& p) {
  const PlaylistJsonForm& k = kCachePlaylistForm;
  w.beginObject();
  w.field(k.id, p.id());
  w.field(k.name, p.name());
  w.field(k.itemCount, p.itemCount());
  w.field(k.kind, playlistKindName(p.kind()));
  w.field(k.type, playlistTypeName(p.type()));
  w.field(k.totalDurationSeconds, p.totalDurationSeconds());
  w.field(k.coverMediaIds, p.coverMediaIds());
  // An absent time is written as an explicit null, so the key is present in every playlist object;
  // partnerStatus below follows the same rule. A present time is converted to UTC before it is
  // formatted.
  if (p.updatedAt()) {
    w.field(k.updatedAt, time::toIso8601String(p.updatedAt()->toUtc()));
  } else {
    w.nullField(k.updatedAt);
  }
  if (p.partnerStatus()) {
    w.field(k.partnerStatus, partnerStatusName(*p.partnerStatus()));
  } else {
    w.nullField(k.partnerStatus);
  }
  w.field(k.partnerDisplayName, p.partnerDisplayName());
  w.field(k.partnerChatId, p.partnerChatId());
  w.field(k.viewerIsOwner, p.viewerIsOwner());
  w.field(k.unseenCount, p.unseenCount());
  w.field(k.unseenEventCount, p.unseenEventCount());
  w.field(k.archiveToSaved, p.archiveToSaved());
  w.endObject();
}

nlohmann::ordered_json PlaylistJson::toJson(const Playlist& playlist) {
  json::JsonTreeWriter writer;
  // take() must come after write() has closed its object, as it hands over the finished tree.
  write(writer, playlist);
  return writer.take();
}

// Reading uses the table write() uses, so renaming a key there keeps the two in step but leaves
// objects already cached under the old key unmatched.
Playlist PlaylistJson::fromJson(const json::JsonObject& object) { return Playlist::fromJson(object, kCachePlaylistForm); }

void PlaylistItemJson::write(json::JsonWriter& w, const PlaylistItem& item) {
  w.beginObject();
  w.field("id", item.id());
  w.field("position", item.position());
  // The key must be followed directly by its value, which the media item writes itself as a nested
  // value.
  w.key("media");
  item.media().writeJson(w);
  w.field("isAvailable", item.isAvailable());
  w.field("addedByPartner", item.addedByPartner());
  w.field("isArchived", item.isArchived());
  // Unlike a playlist's absent time, an absent source leaves out the whole key; fromJson() reads
  // that as no source.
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

// Only the id and the media are required. The other fields fall back when missing: position to 0,
// isAvailable to true, the two remaining flags to false, so a sparse entry reads as available,
// unarchived and not added by the partner.
PlaylistItem PlaylistItemJson::fromJson(const json::JsonObject& o) {
  PlaylistItem::Fields f;
  f.id = o.requiredString("id");
  f.position = o.truncatedIntOr("position", 0);
  f.media = library::MediaItemJson::fromJson(o.requiredObject("media"));
  f.isAvailable = o.boolOr("isAvailable", true);
  f.addedByPartner = o.boolOr("addedByPartner", false);
  f.isArchived = o.boolOr("isArchived", false);
  // A null or any other non-object value counts as no source and does not fail the entry.
  if (auto source = o.find("source"); source && source->isObject()) {
    auto s = source->asObject();
    // A source needs a numeric chatId. {"title":"A"} alone leaves the entry without a source,
    // while {"chatId":5} gives one with an empty title and no kind.
    if (auto chat = s.find("chatId"); chat && chat->isNumber()) {
      auto title = s.stringOr("title", "");
      auto kind = s.optionalString("kind");
      f.source = PlaylistItemSource{chat->asTruncatedInt(), std::move(title), std::move(kind)};
    }
  }
  return PlaylistItem(std::move(f));
}

}  // namespace corvanta::playlists
