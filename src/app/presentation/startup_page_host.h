#pragma once

// The root-view starter that fills the engine's view. The application's root view takes over
// startApp; until then it shows the placeholder page in the start-up appearance.

#include <gtk/gtk.h>

#include "app/startup/root_view_starter.h"

namespace corvanta::app {

class StartupPageHost : public RootViewStarter {
 public:
  explicit StartupPageHost(GtkContainer* view) : view_(view) {}
  ~StartupPageHost() override;

  void startApp(std::unique_ptr<state::ProviderContainer> registry, const appearance::AppearanceState& appearance,
                std::optional<std::string> startupLink, std::shared_ptr<const l10n::AppLocalizations> catalogue) override;
  void startMissingPlaybackLibrary(const appearance::AppearanceState& appearance, std::string errorText,
                                   std::shared_ptr<const l10n::AppLocalizations> catalogue) override;

  // The provider registry of the running application (null before startApp or without it).
  state::ProviderContainer* registry() const { return registry_.get(); }

 private:
  GtkContainer* view_;
  std::unique_ptr<state::ProviderContainer> registry_;
};

// The toolkit's dark-theme preference for a theme mode; the system mode keeps the toolkit's own.
void applyThemeMode(appearance::ThemeMode mode);

}  // namespace corvanta::app
