#pragma once

// The page shown instead of the application when the player library cannot be loaded: what is
// missing, the package to install on the common distributions, and the error's text.

#include <string>

namespace Gtk {
class Widget;
}

namespace corvanta::app {

struct MissingPlaybackLibraryTexts {
  std::string title = "Corvanta can't play audio on this system";
  std::string body = "The mpv playback library is missing. Install it with your package manager and start Corvanta again:";
  std::string detail = "Technical detail";
};

struct MissingPlaybackLibraryPageOptions {
  MissingPlaybackLibraryTexts texts;
  std::string errorText;
  bool rightToLeft = false;
};

// A managed widget (owned by the container it is added to).
Gtk::Widget* createMissingPlaybackLibraryPage(const MissingPlaybackLibraryPageOptions& options);

}  // namespace corvanta::app
