/*
 * Passes links from the start-up argument and from channel calls to the incoming link controller.
 * The constructor queues the start-up link, installs the call handler and only then announces that
 * it is ready.
 */
#include "app/links/links_channel.h"

#include <glib.h>

#include "core/navigation/domain/incoming_link.h"
#include "core/navigation/incoming_link_controller.h"
#include "engine/method_channel.h"

namespace corvanta::app {

// Returns nothing for text that does not parse as a URI. The scheme comes back in lower case, so
// callers can compare it directly.
std::optional<std::string> uriScheme(const std::string& text) {
  GError* error = nullptr;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, &error);
  if (!uri) {
    g_clear_error(&error);
    return std::nullopt;
  }
  // Copied before the unref, because the returned text belongs to the URI object.
  std::string scheme = g_uri_get_scheme(uri);
  g_uri_unref(uri);
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return scheme;
}

LinksChannel::LinksChannel(engine::BinaryMessenger& messenger, navigation::IncomingLinkController& links,
                           std::optional<std::string> startupLink)
    : channel_(std::make_unique<engine::MethodChannel>(messenger, kLinksChannel)), links_(links) {
  if (startupLink && !startupLink->empty()) {
    // Waits for the main loop instead of delivering inside the constructor. The link is captured
    // by copy, and returning false makes the source run once.
    startup_ = glib::SourceId::idle([this, link = *startupLink] {
      links_.receive(link);
      return false;
    });
  }
  channel_->setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    const auto* text = call.arguments.getIf<std::string>();
    if (call.method == "openUri") {
      // Only the program's own links; a web page or a command never opens from here.
      auto scheme = text ? uriScheme(*text) : std::nullopt;
      // An empty scheme also differs from "corvanta", so a missing or unparsable argument is
      // refused here too.
      if (scheme != "corvanta") {
        result->error("unsupported_link", "Only corvanta:// links can be opened");
        return;
      }
      links_.receive(*text);
    } else if (call.method == "open" && text) {
      // A message found in the text takes precedence; otherwise text that parses as a URI is
      // passed on unchanged, and anything else is ignored but still answered with success.
      if (auto message = navigation::IncomingLink::messageFromText(*text)) {
        links_.receive(*message);
      } else if (uriScheme(*text)) {
        links_.receive(*text);
      }
    }
    result->success();
  });
  ready();
}

// The handler captures this, so it is removed before the members go away.
LinksChannel::~LinksChannel() { channel_->setMethodCallHandler(nullptr); }

void LinksChannel::ready() {
  channel_->invokeMethod("ready", {}, [](const engine::MethodResponse& response) {
    // Without the desktop runner nobody answers; that is fine.
    if (response.kind == engine::MethodResponse::Kind::error)
      g_warning("The links channel refused \"ready\": %s", response.code.c_str());
  });
}

}  // namespace corvanta::app
