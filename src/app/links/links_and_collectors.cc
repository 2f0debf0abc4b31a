/*
 * Sets up crash recording, telemetry and link handling in one constructor, then lets consents be
 * followed in a later, separate call. The registry is kept by reference and must outlive the
 * object.
 */
#include "app/links/links_and_collectors.h"

#include "app/links/links_channel.h"
#include "core/diagnostics/crash_reporter.h"
#include "core/diagnostics/fatal_signal_record.h"
#include "core/navigation/incoming_link_controller.h"
#include "core/storage/app_directories.h"
#include "core/telemetry/telemetry_service.h"
#include "features/consent/application/forward_consent_controller.h"

namespace corvanta::app {

LinksAndCollectors::LinksAndCollectors(state::ProviderContainer& registry, engine::BinaryMessenger& messenger,
                                       std::optional<std::string> startupLink)
    : registry_(registry) {
  diagnostics::installFatalSignalRecorder(storage::AppDirectories::current().supportPath("fatal_signal_record"));
  registry.read(diagnostics::crashReporterProvider)->install();
  // The result is dropped; the read is there for its effect on the provider.
  registry.read(telemetry::telemetryProvider);
  links_ = std::make_unique<LinksChannel>(messenger, registry.controller(navigation::incomingLinkControllerProvider),
                                          std::move(startupLink));
}

// Defined here because the header only forward-declares LinksChannel, and unique_ptr needs the
// full type to delete it.
LinksAndCollectors::~LinksAndCollectors() = default;

void LinksAndCollectors::followConsents() {
  // Drops the previous user's subscriptions, so repeated calls do not pile them up. The new
  // listeners do nothing themselves; holding the subscriptions is the point.
  consents_.clear();
  for (auto scope : {consent::ForwardConsentScope::analytics, consent::ForwardConsentScope::crashReports})
    consents_.push_back(registry_.listen(consent::forwardConsentControllerProvider(scope), [](const auto&) {}));
}

std::unique_ptr<LinksAndCollectors> installLinksAndCollectors(state::ProviderContainer& registry,
                                                              engine::BinaryMessenger& messenger,
                                                              std::optional<std::string> startupLink) {
  return std::make_unique<LinksAndCollectors>(registry, messenger, std::move(startupLink));
}

}  // namespace corvanta::app
