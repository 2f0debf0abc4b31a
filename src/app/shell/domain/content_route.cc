/*
 * Converts content routes to JSON text and back. contentRouteMap writes the "type" member that
 * readContentRoute later uses to choose which struct to fill, so the two chains of branches must
 * agree on type names, member names and member types. Both use the same media kind names.
 * isJsonObjectText is a weaker check that looks at the outer shape only.
 */
#include "app/shell/domain/content_route.h"

#include <nlohmann/json.hpp>

#include "core/json/json_format_error.h"
#include "core/json/json_reader.h"

namespace corvanta::shell {
namespace {

using library::MediaKind;

// The match is exact and case-sensitive: "audio" passes, "Audio" fails and is reported against the
// member "kind".
MediaKind requiredKind(const json::JsonObject& map) {
  const std::string name = map.requiredString("kind");
  if (name == "audio") return MediaKind::audio;
  if (name == "video") return MediaKind::video;
  map.failField("kind", "not a media kind name");
}

}  // namespace

ContentRoute readContentRoute(const std::string& mapText) {
  json::JsonDocument document = json::JsonDocument::parse(mapText);
  json::JsonValue root = document.root();
  if (!root.isObject()) throw ContentRouteError(kUnknownContentRoute);
  const json::JsonObject map = root.asObject();
  // A missing "type" does not fail here; it matches no branch and ends in the ContentRouteError at
  // the bottom.
  const std::string type = map.tryString("type").value_or("");
  if (type == "chat") {
    ChatContentRoute route;
    route.id = map.requiredInt("id");
    route.title = map.requiredString("title");
    // Unlike requiredKind, this hands a missing chat kind on to the parser instead of failing the
    // route here.
    route.kind = telegram_sources::parseTelegramChatKind(map.tryString("kind"));
    route.mediaCount = map.requiredInt("mediaCount");
    route.offline = map.requiredBool("offline");
    return route;
  }
  // The artist's name travels under the member "id", and contentRouteMap writes it there too.
  if (type == "artist") return ArtistContentRoute{map.requiredString("id"), requiredKind(map)};
  if (type == "playlist") return PlaylistContentRoute{map.requiredString("id")};
  if (type == "recent") return RecentContentRoute{requiredKind(map)};
  if (type == "shelf") return ShelfContentRoute{map.requiredString("shelfKey"), requiredKind(map)};
  if (type == "folder") {
    FolderContentRoute route;
    route.title = map.requiredString("title");
    // Without the member, chatIds stays unset, which is not the same as an empty list. The writer
    // omits the member in that case, so the difference survives a round trip.
    if (auto ids = map.tryArray("chatIds")) route.chatIds = ids->ints();
    route.kind = requiredKind(map);
    return route;
  }
  if (type == "saved_search") {
    SavedSearchContentRoute route;
    route.title = map.requiredString("title");
    route.filters = telegram_sources::ShelfQuery::fromJson(map.requiredObject("filters"));
    return route;
  }
  if (type == "category") return CategoryContentRoute{map.requiredString("category"), requiredKind(map)};
  if (type == "new_from_channels") {
    NewFromChannelsContentRoute route;
    route.kind = requiredKind(map);
    const std::int64_t seenMs = map.requiredInt("seen");
    // The number counts milliseconds from the 1970 epoch, so 1500 is one and a half seconds after
    // it, held as local time.
    route.seen = time::DateTime::local(time::Instant(std::chrono::milliseconds(seenMs)));
    return route;
  }
  throw ContentRouteError(kUnknownContentRoute);
}

std::string contentRouteMap(const ContentRoute& route) {
  // The ordered variant keeps members in the order they are written, where plain nlohmann::json
  // would sort them by name. A playlist "7" becomes {"type":"playlist","id":"7"}.
  nlohmann::ordered_json map;
  auto kind = [](MediaKind k) { return std::string(library::mediaKindName(k)); };
  // A new route type needs a branch here and one in readContentRoute. Without a branch here the
  // map stays null and is written as the text null, which readContentRoute rejects as no object.
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, ChatContentRoute>) {
          // nlohmann turns a list made up of pairs that start with a string into an object, so
          // each entry must stay a name and a value.
          map = {{"type", "chat"},
                 {"id", r.id},
                 {"title", r.title},
                 {"kind", std::string(telegram_sources::telegramChatKindName(r.kind))},
                 {"mediaCount", r.mediaCount},
                 {"offline", r.offline}};
        } else if constexpr (std::is_same_v<T, ArtistContentRoute>) {
          map = {{"type", "artist"}, {"id", r.name}, {"kind", kind(r.kind)}};
        } else if constexpr (std::is_same_v<T, PlaylistContentRoute>) {
          map = {{"type", "playlist"}, {"id", r.id}};
        } else if constexpr (std::is_same_v<T, RecentContentRoute>) {
          map = {{"type", "recent"}, {"kind", kind(r.kind)}};
        } else if constexpr (std::is_same_v<T, ShelfContentRoute>) {
          map = {{"type", "shelf"}, {"shelfKey", r.shelfKey}, {"kind", kind(r.kind)}};
        } else if constexpr (std::is_same_v<T, FolderContentRoute>) {
          map = {{"type", "folder"}, {"title", r.title}};
          if (r.chatIds) map["chatIds"] = *r.chatIds;
          map["kind"] = kind(r.kind);
        } else if constexpr (std::is_same_v<T, SavedSearchContentRoute>) {
          map = {{"type", "saved_search"}, {"title", r.title}, {"filters", r.filters.toJson()}};
        } else if constexpr (std::is_same_v<T, CategoryContentRoute>) {
          map = {{"type", "category"}, {"category", r.category}, {"kind", kind(r.kind)}};
        } else if constexpr (std::is_same_v<T, NewFromChannelsContentRoute>) {
          // Whole milliseconds towards the past, also before 1970.
          const auto ms = std::chrono::floor<std::chrono::milliseconds>(r.seen.instant().time_since_epoch());
          // Flooring keeps the stored moment from being later than the real one: 1.5 ms before the
          // epoch is written as -2, where a plain cast would give -1.
          map = {{"type", "new_from_channels"}, {"kind", kind(r.kind)}, {"seen", ms.count()}};
        }
      },
      route);
  // dump() throws if a string, such as a title, is not valid UTF-8.
  return map.dump();
}

std::string contentRouteName(const ContentRoute& route) {
  return std::holds_alternative<PlaylistContentRoute>(route) ? "playlist" : "media_list";
}

// Passing this does not mean the route can be read: {"type":"x"} is an object, yet
// readContentRoute throws on it.
bool isJsonObjectText(const std::string& text) {
  try {
    return json::JsonDocument::parse(text).root().isObject();
  } catch (const json::JsonFormatError&) {
    return false;
  }
}

}  // namespace corvanta::shell
