#pragma once

// Whether the signed-in user's shared playlist has an active partner, confirmed with the service.

#include <string>
#include <vector>

#include "core/state/provider.h"

namespace corvanta::playlists {
class Playlist;
}

namespace corvanta::engagement {

bool hasActivePartner(const std::vector<playlists::Playlist>& playlists);

// False while that user is not the one signed in, while the cached playlists load or failed, or
// when they show no active partner; otherwise what a fresh list from the service shows, read only
// while this instance is current and the same user signed in.
extern const state::Family<state::FutureProvider<bool>, std::string> partnerJoinedPromptProvider;

}  // namespace corvanta::engagement
