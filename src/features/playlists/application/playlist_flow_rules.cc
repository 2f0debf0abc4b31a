/*
 * Turns the name dialog's input into an answer and reads or grants the consent for archiving to
 * Saved Messages. Both archive functions go through settledConsent, so they decide on a loaded
 * consent and not on a loading state.
 */
#include "features/playlists/application/playlist_flow_rules.h"

#include "core/localization/unicode_text.h"
#include "features/consent/application/forward_consent_controller.h"

namespace corvanta::playlists {

std::optional<NewPlaylistAnswer> nameDialogAnswer(std::string_view typed, PlaylistKind kind, bool archiveToSaved) {
  const std::string_view name = localization::trimWhiteSpace(typed);
  // A name of three spaces gives no answer, while " Road trip " is kept as "Road trip".
  if (name.empty()) return std::nullopt;
  return NewPlaylistAnswer{.archiveToSaved = archiveToSaved, .kind = kind, .name = std::string(name)};
}

async::Task<consent::ForwardConsent> settledConsent(state::ProviderContainer& container,
                                                    consent::ForwardConsentScope scope) {
  co_return co_await consent::settledForwardConsent(container, scope);
}

async::Task<bool> archiveDefault(state::ProviderContainer& container) {
  try {
    const consent::ForwardConsent consent =
        co_await settledConsent(container, consent::ForwardConsentScope::savedMessagesArchive);
    co_return consent.granted;
  } catch (...) {
  }
  co_return false;
}

async::Task<void> grantArchiveConsent(state::ProviderContainer& container) {
  const auto scope = consent::ForwardConsentScope::savedMessagesArchive;
  const consent::ForwardConsent consent = co_await settledConsent(container, scope);
  if (consent.granted) co_return;
  // The grant names the text version that came with the consent just read, so the read has to come
  // first.
  co_await container.controller(consent::forwardConsentControllerProvider(scope)).grant(consent.currentTextVersion);
}

}  // namespace corvanta::playlists
