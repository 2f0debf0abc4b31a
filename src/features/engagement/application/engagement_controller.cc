#include "features/engagement/application/engagement_controller.h"

#include <glib.h>

#include "app/startup/current_screen.h"
#include "core/config/build_constants.h"
#include "core/diagnostics/playback_diagnostics.h"
#include "core/network/network_providers.h"
#include "features/authentication/application/auth_controller.h"
#include "features/library/application/library_controller.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::engagement {

namespace {

class ProgramDiagnosticsSource final : public DiagnosticsSource {
 public:
  explicit ProgramDiagnosticsSource(state::ProviderContainer* container) : container_(container) {}

  std::string screen() override { return container_->read(app::currentScreenProvider); }
  PlaybackTrace playbackTrace() override { return diagnostics::playbackDiagnostics().snapshot(); }
  bool offline() override {
    return container_->read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
  }
  std::optional<bool> offlineCache() override {
    const auto* auth = container_->read(authentication::authControllerProvider).valueOrNull();
    if (!auth || !auth->session) return std::nullopt;
    const auto* library = container_->read(library::libraryControllerProvider(auth->session->userId)).valueOrNull();
    if (!library) return std::nullopt;
    return library->connectionState() == library::LibraryConnectionState::unavailable;
  }
  std::optional<std::string> deviceDescription() override {
    gchar* name = g_get_os_info(G_OS_INFO_KEY_PRETTY_NAME);
    if (!name) return std::nullopt;
    std::string text = name;
    g_free(name);
    return text;
  }

 private:
  state::ProviderContainer* container_;
};

async::Task<FeedbackDiagnostics> ready(FeedbackDiagnostics diagnostics) { co_return diagnostics; }

}  // namespace

const state::Provider<std::shared_ptr<DiagnosticsSource>> diagnosticsSourceProvider(
    [](state::Ref& ref) -> std::shared_ptr<DiagnosticsSource> {
      return std::make_shared<ProgramDiagnosticsSource>(&ref.container());
    });

std::string languageTagOf(std::string_view locale) {
  std::string tag = l10n::canonicalLocaleName(locale);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

FeedbackDiagnostics collectFeedbackDiagnostics(DiagnosticsSource& source, std::string_view locale) {
  FeedbackDiagnostics d;
  d.screen = source.screen();
  d.playbackTrace = source.playbackTrace();
  d.connection = source.offline() ? "offline" : "online";
  d.offlineCache = source.offlineCache();
  d.osVersion = source.deviceDescription();
  d.buildNumber = std::string(config::BuildConstants::buildNumber());
  d.gitCommit = std::string(config::BuildConstants::commit());
  d.locale = languageTagOf(locale);
  return d;
}

const state::Family<state::FutureProvider<FeedbackDiagnostics>, std::string> feedbackDiagnosticsProvider(
    [](state::Ref& ref, const std::string& locale) {
      auto source = ref.read(diagnosticsSourceProvider);
      return ready(collectFeedbackDiagnostics(*source, locale));
    });

}  // namespace corvanta::engagement
