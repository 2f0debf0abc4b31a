/*
 * Builds Telegram and site links, and opens links through the desktop's default applications. The
 * link builders nest: a message or playlist address is made first, then sharePage wraps it with
 * the share text. open recognises such a share page by its prefix and tries the Telegram
 * application before the web page, so sharePage and open must agree on the address form. The
 * launcher turns callback-style launches, by plugin or GIO, into awaitable results, and the
 * providers at the end hand it out.
 */
#include "core/telegram/telegram_share.h"

#include <gio/gio.h>

#include <cstring>

#include "core/async/awaiters.h"
#include "core/config/build_constants.h"
#include "core/config/legal_uri.h"
#include "core/network/domain/uri_escape.h"
#include "engine/plugin_registry.h"
#include "plugins/url_launcher/url_launcher.h"

namespace corvanta::telegram {
namespace {

std::string replaceAll(std::string text, std::string_view placeholder, std::string_view value) {
  // The search goes on behind the inserted value, so a value that contains the placeholder is not
  // expanded again. In "Hear {title}" the match is at 5; with the 12-character value "{title}
  // live" the search resumes at 17, the end, where it would otherwise never finish.
  for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
  return text;
}

std::string httpsHost() { return "https://" + std::string(config::BuildConstants::telegramLinkHost()); }

// The scheme's default application is a web browser when it also takes web links.
bool isBrowser(GAppInfo* app) {
  const char* const* types = g_app_info_get_supported_types(app);
  // GLib may give null here for an application that lists no types; it then counts as no browser.
  for (; types && *types; ++types)
    if (std::strcmp(*types, "x-scheme-handler/http") == 0 || std::strcmp(*types, "x-scheme-handler/https") == 0) return true;
  return false;
}

std::optional<std::string> schemeOf(const std::string& uri) {
  // GLib returns a newly allocated text, or null when the URI has no valid scheme, hence the copy
  // and the g_free.
  char* scheme = g_uri_parse_scheme(uri.c_str());
  if (!scheme) return std::nullopt;
  std::string result(scheme);
  g_free(scheme);
  return result;
}

class GioLinkLauncher final : public ExternalLinkLauncher {
 public:
  explicit GioLinkLauncher(plugins::UrlLauncher* plugin) : plugin_(plugin) {}

  // Tells only that some default application is registered for the scheme. A browser passes here
  // too; launch sorts it out when nonBrowserOnly is set.
  bool canLaunch(const std::string& uri) override {
    auto scheme = schemeOf(uri);
    if (!scheme) return false;
    GAppInfo* app = g_app_info_get_default_for_uri_scheme(scheme->c_str());
    if (!app) return false;
    g_object_unref(app);
    return true;
  }

  async::Task<bool> launch(std::string uri, bool nonBrowserOnly) override {
    if (nonBrowserOnly) {
      auto scheme = schemeOf(uri);
      // The returned application is a reference we own, so the browser exit below has to release
      // it as well as the launching path.
      GAppInfo* app = scheme ? g_app_info_get_default_for_uri_scheme(scheme->c_str()) : nullptr;
      if (!app) co_return false;
      if (isBrowser(app)) {
        g_object_unref(app);
        co_return false;
      }
      // `uri` can be captured by reference because it is a parameter kept in this coroutine's
      // frame, which lasts through the await.
      auto start = [app, &uri](async::Completion<bool> done) {
        GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
        // The C callback can carry only a plain pointer, so the completion moves to the heap; the
        // callback takes it back into a unique_ptr, which frees it.
        auto* completion = new async::Completion<bool>(std::move(done));
        g_app_info_launch_uris_async(
            app, &uris, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<async::Completion<bool>> completion(static_cast<async::Completion<bool>*>(data));
              GError* error = nullptr;
              // A launch error is not thrown but cleared and reported as false.
              const bool ok = g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error);
              g_clear_error(&error);
              completion->resolve(ok);
            },
            completion);
        g_object_unref(app);
      };
      co_return co_await async::fromCallback<bool>(start);
    }
    plugins::UrlLauncher* plugin = plugin_;
    auto start = [plugin, &uri](async::Completion<bool> done) {
      // The plugin is preferred when there is one; without it GIO starts the default application,
      // and a browser is welcome on either way.
      if (plugin) {
        plugin->launch(uri, [done](bool launched) { done.resolve(launched); });
        return;
      }
      auto* completion = new async::Completion<bool>(std::move(done));
      g_app_info_launch_default_for_uri_async(
          uri.c_str(), nullptr, nullptr,
          [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<async::Completion<bool>> completion(static_cast<async::Completion<bool>*>(data));
            GError* error = nullptr;
            const bool ok = g_app_info_launch_default_for_uri_finish(result, &error);
            g_clear_error(&error);
            completion->resolve(ok);
          },
          completion);
    };
    co_return co_await async::fromCallback<bool>(start);
  }

 private:
  plugins::UrlLauncher* plugin_;
};

// Takes both arguments by value, so the coroutine's frame owns them and the opener that started it
// may be gone before it ends.
async::Task<bool> openWith(std::shared_ptr<ExternalLinkLauncher> launcher, std::string uri) {
  co_return co_await TelegramShare::open(std::move(launcher), std::move(uri));
}

}  // namespace

std::shared_ptr<ExternalLinkLauncher> makeGioLinkLauncher(engine::PluginRegistry* registry) {
  // Without a registry the plugin stays null and the launcher works through GIO alone.
  plugins::UrlLauncher* plugin = registry ? registry->get<plugins::UrlLauncher>(plugins::kUrlLauncherPluginName) : nullptr;
  return std::make_shared<GioLinkLauncher>(plugin);
}

async::Task<bool> TelegramShare::open(std::shared_ptr<ExternalLinkLauncher> launcher, std::string uri) {
  const std::string sharePrefix = httpsHost() + "/share/url?";
  if (uri.rfind(sharePrefix, 0) == 0) {
    std::string app = "tg://msg_url?" + uri.substr(sharePrefix.size());
    bool opened = false;
    if (launcher->canLaunch(app)) {
      try {
        // `true` refuses a browser as handler of the tg scheme, so that the web address below is
        // opened instead.
        opened = co_await launcher->launch(app, true);
      } catch (...) {
        opened = false;  // the share page opens instead
      }
    }
    if (opened) co_return true;
  }
  co_return co_await launcher->launch(uri, false);
}

std::optional<std::int64_t> TelegramShare::internalChatId(std::int64_t chatId) {
  if (chatId >= 0) return std::nullopt;
  const std::string text = std::to_string(chatId);
  // -1001234567890 gives 1234567890. A bare -100 has nothing after the prefix, and -12345 lacks
  // it; both give nothing.
  if (text.rfind("-100", 0) != 0 || text.size() == 4) return std::nullopt;
  return std::stoll(text.substr(4));
}

std::optional<std::string> TelegramShare::messageLink(const SharedMedia& item) {
  auto chat = internalChatId(item.chatId);
  if (!item.messageId || !chat) return std::nullopt;
  // Chat -1001234567890 with message 57 ends in "/c/1234567890/57".
  return httpsHost() + "/c/" + std::to_string(*chat) + "/" + std::to_string(*item.messageId);
}

std::string TelegramShare::sharePage(std::string_view url, std::string_view text) {
  // Both values are encoded so that an "&" or "#" inside them cannot end the parameter early.
  return httpsHost() + "/share/url?url=" + network::percentEncode(url) + "&text=" + network::percentEncode(text);
}

std::optional<std::string> TelegramShare::shareLink(const SharedMedia& item, std::string_view messageTemplate) {
  auto link = messageLink(item);
  if (!link) return std::nullopt;
  const std::string label = item.artist.empty() ? item.title : item.title + " \u2014 " + item.artist;
  // The label goes in before sharePage encodes the text, so titles with special characters need no
  // care here.
  return sharePage(*link, replaceAll(std::string(messageTemplate), "{title}", label));
}

std::string TelegramShare::playlistOpenLink(std::string_view playlistId) {
  return std::string(config::BuildConstants::siteOrigin()) + "/open#playlist/" + network::percentEncode(playlistId);
}

std::string TelegramShare::playlistShareLink(const SharedPlaylist& playlist, std::string_view text) {
  // The id is encoded twice, once for the fragment and once as part of the url parameter: "a b"
  // becomes "a%20b", then "a%2520b". Decoding the parameter gives back the working link.
  return sharePage(playlistOpenLink(playlist.id), replaceAll(std::string(text), "{name}", playlist.name));
}

std::string TelegramShare::roadmapShareLink(std::string_view itemId, std::string_view languageCode, std::string_view text) {
  // The fragment is added last, after legalUri has finished the address, because nothing else may
  // follow it in a URL.
  const std::string page = config::legalUri(config::sitePage("/roadmap"), languageCode) + "#" + network::percentEncode(itemId);
  return sharePage(page, text);
}

const state::Provider<std::shared_ptr<ExternalLinkLauncher>> externalLinkLauncherProvider(
    [](state::Ref&) { return makeGioLinkLauncher(); }, state::Lifetime::keepAlive);

const state::Provider<LinkOpener> telegramLinkLauncherProvider(
    [](state::Ref& ref) -> LinkOpener {
      auto launcher = ref.watch(externalLinkLauncherProvider);
      // The opener holds its own share of the launcher, so it works for as long as someone keeps
      // the opener.
      return [launcher](std::string uri) { return openWith(launcher, std::move(uri)); };
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::telegram
