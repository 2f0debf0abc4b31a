#pragma once

#include <gtkmm/eventbox.h>

#include <memory>
#include <string>

#include "app/presentation/root_sources.h"
#include "app/widgets/appearance_source.h"

namespace corvanta::theme {
class ThemeApplier;
class CorvantaTheme;
}  // namespace corvanta::theme
namespace corvanta::widgets {
class TextLookup;
}

namespace corvanta::app {

// Shown instead of the application when the player library could not be loaded: how to install
// it on the common distributions, and the error's text. It never changes; the user installs the
// library and starts the program again.
class MissingPlaybackLibraryApp : public Gtk::EventBox {
 public:
  // `languageCode` is the start-up appearance's language in effect.
  MissingPlaybackLibraryApp(const widgets::AppearanceChoice& startupAppearance, const std::string& languageCode,
                            const std::string& errorText, const widgets::TextLookup& texts,
                            PlatformAppearance* platform = nullptr);
  ~MissingPlaybackLibraryApp() override;

  const theme::CorvantaTheme& theme() const { return *theme_; }

  struct Distribution {
    const char* names;
    const char* package;
  };
  static constexpr Distribution kDistributions[] = {
      {"Debian, Ubuntu", "libmpv2"}, {"Fedora", "mpv-libs"}, {"Arch, Manjaro", "mpv"}};

 private:
  std::unique_ptr<theme::ThemeApplier> applier_;
  const theme::CorvantaTheme* theme_;
};

}  // namespace corvanta::app
