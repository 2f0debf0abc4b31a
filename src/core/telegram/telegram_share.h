#pragma once

// The one place that builds the links the program opens in Telegram or a browser (message links,
// share pages, the playlist open link, the roadmap page) and opens links in external applications,
// trying the installed Telegram application first for share pages.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/async/task.h"
#include "core/state/provider.h"

namespace corvanta::engine {
class PluginRegistry;
}

namespace corvanta::telegram {

// What the share links need of a media item (library::sharedMediaOf gives it for a MediaItem).
struct SharedMedia {
  std::int64_t chatId = 0;
  std::optional<std::int64_t> messageId;
  std::string title;
  std::string artist;
  std::string kind;  // "audio" or "video"
};

// What the share links need of a playlist.
struct SharedPlaylist {
  std::string id;
  std::string name;
  std::string kind;  // "audio" or "video": the playlist's kind
};

// Opening links in other applications.
class ExternalLinkLauncher {
 public:
  virtual ~ExternalLinkLauncher() = default;
  // Whether some application takes links of this kind.
  virtual bool canLaunch(const std::string& uri) = 0;
  // Opens the link in its default application; with `nonBrowserOnly`, only when that is not a web browser.
  virtual async::Task<bool> launch(std::string uri, bool nonBrowserOnly) = 0;
};

// GIO's default handlers; plain launches go through the URL-launching plug-in when one is registered.
std::shared_ptr<ExternalLinkLauncher> makeGioLinkLauncher(engine::PluginRegistry* registry = nullptr);

class TelegramShare {
 public:
  // Opens `uri`; a share page goes to the Telegram application when one takes "tg:" links.
  static async::Task<bool> open(std::shared_ptr<ExternalLinkLauncher> launcher, std::string uri);

  // The internal id of a "-100…" chat id; nothing for other ids.
  static std::optional<std::int64_t> internalChatId(std::int64_t chatId);
  static std::optional<std::string> messageLink(const SharedMedia& item);
  static bool canOpenMessage(const SharedMedia& item) { return messageLink(item).has_value(); }
  // The share page for the item's message; "{title}" in the template becomes "title — artist".
  static std::optional<std::string> shareLink(const SharedMedia& item, std::string_view messageTemplate);
  static std::string playlistOpenLink(std::string_view playlistId);
  // "{name}" in the text becomes the playlist's name.
  static std::string playlistShareLink(const SharedPlaylist& playlist, std::string_view text);
  static std::string roadmapShareLink(std::string_view itemId, std::string_view languageCode, std::string_view text);

  // The Telegram share page for a link and a text.
  static std::string sharePage(std::string_view url, std::string_view text);
};

// The link launcher the program opens links with (GIO's, until the start-up hands in the plug-in).
extern const state::Provider<std::shared_ptr<ExternalLinkLauncher>> externalLinkLauncherProvider;
// The link-opening operation, for screens that only open links.
using LinkOpener = std::function<async::Task<bool>(std::string uri)>;
extern const state::Provider<LinkOpener> telegramLinkLauncherProvider;

}  // namespace corvanta::telegram
