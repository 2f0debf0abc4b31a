#pragma once

// The decisions behind the playlist dialogs and flows, free of any view: the name dialog's answer
// and the account consents that filing into Telegram needs.

#include <optional>
#include <string>
#include <string_view>

#include "core/async/task.h"
#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "features/consent/domain/forward_consent.h"
#include "features/playlists/domain/playlist.h"

namespace corvanta::playlists {

// The longest playlist name, in characters.
inline constexpr int kPlaylistNameMaxLength = 120;

// What the name dialog answers.
struct NewPlaylistAnswer {
  bool archiveToSaved = false;
  PlaylistKind kind = PlaylistKind::audio;
  std::string name{};
  friend bool operator==(const NewPlaylistAnswer&, const NewPlaylistAnswer&) = default;
};

// The answer of a saved name dialog: the typed name without surrounding white space, or none when
// that leaves nothing (as if the dialog had been closed).
std::optional<NewPlaylistAnswer> nameDialogAnswer(std::string_view typed, PlaylistKind kind, bool archiveToSaved);

// Waits until a provider whose value is an AsyncValue has settled and gives its value; its error is
// thrown.
template <typename T, typename P>
async::Task<T> settledValueOf(state::ProviderContainer& container, const P& provider) {
  while (true) {
    std::optional<async::Completion<void>> pending;
    state::Subscription subscription = container.listen(provider, [&pending](const state::AsyncValue<T>& value) {
      if (!value.isLoading() && pending) pending->resolve();
    });
    const state::AsyncValue<T>& now = container.read(provider);
    if (!now.isLoading()) co_return now.requireValue();
    auto start = [&pending](async::Completion<void> completion) { pending.emplace(std::move(completion)); };
    co_await async::fromCallback<void>(start);
  }
}

// The account's consent of `scope` once it has loaded (a failure is loaded again once); a failed load is thrown.
async::Task<consent::ForwardConsent> settledConsent(state::ProviderContainer& container,
                                                    consent::ForwardConsentScope scope);

// Whether a new playlist's Saved Messages switch starts on: the archive consent is granted. Any
// failure gives false.
async::Task<bool> archiveDefault(state::ProviderContainer& container);

// Grants the Saved Messages archive consent unless it is granted already. The user's own archive
// choice stands for the consent, so nothing asks. Fails with the read's or the grant's error.
async::Task<void> grantArchiveConsent(state::ProviderContainer& container);

}  // namespace corvanta::playlists
