#pragma once

// The partner side of the stand-in's playlists, shared with the playlist routes: the demo partner,
// and the requests below one partner playlist.

#include <cstdint>
#include <string>

#include "tools/dev_service/dev_service_state.h"

namespace corvanta::dev {

// The demo partner on the demo library's private chat.
inline constexpr const char* kDemoPartnerName = "Sara";
inline constexpr std::int64_t kDemoPartnerChatId = 42;
inline constexpr std::int64_t kDemoPartnerTelegramId = 4242;
// Her plays of yesterday, shown once the account opts in too.
inline constexpr std::int64_t kDemoPartnerYesterdayPlays = 1234;

// What the partner requests need to know of the playlist they name.
struct DevPartnerPlaylist {
  bool partner = false;  // a partner playlist at all
  bool joined = false;   // both members are in
  bool viewerIsOwner = true;
};

// "/playlists/<id>/invites" (POST) and "/playlists/<id>/listening" (GET, PUT); `action` is the
// last path part.
DevResponse partnerPlaylistRequest(const DevRequest& request, DevUserData& account, const std::string& playlistId,
                                   const std::string& action, const DevPartnerPlaylist& playlist);

}  // namespace corvanta::dev
