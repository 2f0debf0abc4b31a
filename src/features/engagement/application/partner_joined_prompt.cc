/*
 * Decides in two stages whether a user has an active partner playlist. The cached playlists can
 * only settle a no; a cached yes is checked against a fresh list. The provider watches both the
 * account and the cache, so a change of either decides again, and a flag shared with the running
 * coroutine makes a superseded run answer false.
 */
#include "features/engagement/application/partner_joined_prompt.h"

#include <algorithm>
#include <memory>

#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/application/weekly_listening.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/domain/playlist.h"

namespace corvanta::engagement {

bool hasActivePartner(const std::vector<playlists::Playlist>& playlists) {
  return std::any_of(playlists.begin(), playlists.end(), [](const playlists::Playlist& p) {
    return p.type() == playlists::PlaylistType::partner && p.partnerStatus() == playlists::PartnerStatus::active;
  });
}

namespace {

async::Task<bool> noPartner() { co_return false; }

async::Task<bool> confirmPartner(state::ProviderContainer* container, std::shared_ptr<bool> current, std::string userId) {
  std::string token = co_await engagementToken(container);
  // Checked after the wait for the token, so that a superseded run requests no playlists.
  if (!*current) co_return false;
  auto repository = container->read(playlists::playlistsRepositoryProvider);
  const auto fresh = co_await repository->listPlaylists(std::move(token));
  // The account is read again because it may have changed during the request.
  if (!*current || container->read(weeklyListeningAccountProvider) != userId) co_return false;
  co_return hasActivePartner(fresh);
}

}  // namespace

const state::Family<state::FutureProvider<bool>, std::string> partnerJoinedPromptProvider(
    [](state::Ref& ref, const std::string& userId) -> async::Task<bool> {
      if (ref.watch(weeklyListeningAccountProvider) != userId) return noPartner();
      const auto& cached = ref.watch(playlists::playlistsControllerProvider);
      if (cached.isLoading() || cached.hasError() || !cached.valueOrNull()) return noPartner();
      if (!hasActivePartner(*cached.valueOrNull())) return noPartner();
      // Shared ownership lets the coroutine still read the flag after this instance is disposed.
      auto current = std::make_shared<bool>(true);
      ref.onDispose([current] { *current = false; });
      return confirmPartner(&ref.container(), current, userId);
    });

}  // namespace corvanta::engagement
