#pragma once

// The content-route map: the JSON object (with a text member "type") that describes a content page
// the shell can rebuild, as it is remembered per tab and restored. Reading is strict: a missing
// member or one of another type fails the page it describes, and only that page.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "core/time/date_time.h"
#include "features/library/domain/media_item.h"
#include "features/telegram_sources/domain/source_group.h"
#include "features/telegram_sources/domain/telegram_chat.h"

namespace corvanta::shell {

struct ChatContentRoute {
  std::int64_t id = 0;
  std::string title;
  telegram_sources::TelegramChatKind kind = telegram_sources::TelegramChatKind::group;
  std::int64_t mediaCount = 0;
  bool offline = false;
};
struct ArtistContentRoute {
  std::string name;  // "id"
  library::MediaKind kind = library::MediaKind::audio;
};
struct PlaylistContentRoute {
  std::string id;
};
struct RecentContentRoute {
  library::MediaKind kind = library::MediaKind::audio;
};
struct ShelfContentRoute {
  std::string shelfKey;
  library::MediaKind kind = library::MediaKind::audio;
};
struct FolderContentRoute {
  std::string title;
  std::optional<std::vector<std::int64_t>> chatIds;
  library::MediaKind kind = library::MediaKind::audio;
};
struct SavedSearchContentRoute {
  std::string title;
  telegram_sources::ShelfQuery filters;
};
struct CategoryContentRoute {
  std::string category;  // "channels", "groups" or "private"
  library::MediaKind kind = library::MediaKind::audio;
};
struct NewFromChannelsContentRoute {
  library::MediaKind kind = library::MediaKind::audio;
  time::DateTime seen = time::DateTime::local(time::Instant{});  // local time
};

using ContentRoute =
    std::variant<ChatContentRoute, ArtistContentRoute, PlaylistContentRoute, RecentContentRoute, ShelfContentRoute,
                 FolderContentRoute, SavedSearchContentRoute, CategoryContentRoute, NewFromChannelsContentRoute>;

// A map that describes no page this shell can build.
class ContentRouteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kUnknownContentRoute = "Unknown restored content route.";

// Reads a map from its JSON text. A text that is not a JSON object, a "type" that is none of the nine
// (ContentRouteError "Unknown restored content route.") or a required member that is missing or of
// another type, or a "kind" that is not a media kind name (json::JsonFormatError) fail.
ContentRoute readContentRoute(const std::string& mapText);

// The JSON text of a route's map, as the openers write it.
std::string contentRouteMap(const ContentRoute& route);

// The name of the route that shows a map: "playlist" for a playlist, else "media_list".
std::string contentRouteName(const ContentRoute& route);

// Whether a text decodes to a JSON object (a remembered tab route that does not is ignored).
bool isJsonObjectText(const std::string& text);

}  // namespace corvanta::shell
