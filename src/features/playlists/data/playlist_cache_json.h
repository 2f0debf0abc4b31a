#pragma once

// The cache's own forms of playlists and their entries (camel-case keys, a fixed order), which are
// not the service's. An entry keeps its media in the stored MediaItem form and loses its reactions,
// its added-at time and its unavailable reason.

#include <nlohmann/json_fwd.hpp>

#include "features/playlists/domain/playlist.h"
#include "features/playlists/domain/playlist_item.h"

namespace corvanta::json {
class JsonObject;
class JsonWriter;
}  // namespace corvanta::json

namespace corvanta::playlists {

struct PlaylistJson {
  static void write(json::JsonWriter& writer, const Playlist& playlist);
  static nlohmann::ordered_json toJson(const Playlist& playlist);
  // json::JsonFormatError for a missing id or name or a wrongly typed value.
  static Playlist fromJson(const json::JsonObject& object);
};

struct PlaylistItemJson {
  static void write(json::JsonWriter& writer, const PlaylistItem& item);
  static nlohmann::ordered_json toJson(const PlaylistItem& item);
  // json::JsonFormatError for a missing id or media or a wrongly typed value.
  static PlaylistItem fromJson(const json::JsonObject& object);
};

}  // namespace corvanta::playlists
