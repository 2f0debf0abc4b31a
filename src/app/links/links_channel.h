#pragma once

// The application's side of "corvanta/links". The application calls "ready" once it listens; the
// runner then sends "open" with a link from the command line or another instance. "openUri" takes only
// links of the program's own scheme and refuses anything else with the error "unsupported_link".
// Links that arrive become the pending link of IncomingLinkController.

#include <memory>
#include <optional>
#include <string>

#include "core/glib/source_id.h"

namespace corvanta::engine {
class BinaryMessenger;
class MethodChannel;
}  // namespace corvanta::engine

namespace corvanta::navigation {
class IncomingLinkController;
}

namespace corvanta::app {

inline constexpr char kLinksChannel[] = "corvanta/links";

class LinksChannel {
 public:
  // `startupLink`, the first entry-point argument, is received on the next turn of the main loop.
  LinksChannel(engine::BinaryMessenger& messenger, navigation::IncomingLinkController& links,
               std::optional<std::string> startupLink);
  ~LinksChannel();  // removes the channel's handler
  LinksChannel(const LinksChannel&) = delete;
  LinksChannel& operator=(const LinksChannel&) = delete;

 private:
  void ready();

  std::unique_ptr<engine::MethodChannel> channel_;
  navigation::IncomingLinkController& links_;
  glib::SourceId startup_;
};

// The URI's scheme in lower case, nothing when the text is no URI.
std::optional<std::string> uriScheme(const std::string& text);

}  // namespace corvanta::app
