#pragma once

// Where the start-up ends: it starts exactly one of the two root views.

#include <memory>
#include <optional>
#include <string>

#include "app/appearance/domain/appearance_state.h"
#include "core/async/task.h"
#include "core/state/provider.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::app {

class RootViewStarter {
 public:
  virtual ~RootViewStarter() = default;
  // The splash in the start-up appearance, until the root view started next takes its place. Done
  // once it has painted (at once when the starter shows none).
  virtual async::Task<void> showSplash(const appearance::AppearanceState& appearance,
                                       std::shared_ptr<const l10n::AppLocalizations> catalogue);
  // The application inside the provider registry's root scope, which it keeps for the process.
  virtual void startApp(std::unique_ptr<state::ProviderContainer> registry, const appearance::AppearanceState& appearance,
                        std::optional<std::string> startupLink,
                        std::shared_ptr<const l10n::AppLocalizations> catalogue) = 0;
  // Done once the application started by startApp has painted its first page past the reading of
  // the stored session (the signed-in frame or the sign-in screen), or after a limit when it does
  // not (a window that never shows). At once when the starter shows none.
  virtual async::Task<void> firstPagePainted();
  // The page that explains how to install the player library, with the error's text; no registry.
  // It takes the place of the application when that started already.
  virtual void startMissingPlaybackLibrary(const appearance::AppearanceState& appearance, std::string errorText,
                                           std::shared_ptr<const l10n::AppLocalizations> catalogue) = 0;
};

}  // namespace corvanta::app
