#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/network/network_errors.h"

namespace corvanta::playlists {

enum class PlaylistFailure {
  duplicateItem,
  playlistLimit,
  itemLimit,
  notFound,
  invalidName,
  rateLimited,
  ownInvite,
  inviteNotFound,
  kindMismatch,
  outsidePartnerChat,
  outsidePartnerChatProtected,
  forwardConsentRequired,
  notAPartnerPlaylist,
  wrongPartnerAccount,
  partnerAlreadyBound,
  noFileId,
  mediaProtected,
  sendNotAllowed,
  messageGone,
  telegramSessionExpired,
  telegramUnavailable,
  // No answer arrived.
  connection,
  unexpected
};

// "duplicateItem", ...
std::string_view playlistFailureName(PlaylistFailure failure);

// The one failure of every playlist call.
class PlaylistException : public std::runtime_error, public network::NetworkFailure {
 public:
  PlaylistException(std::string message, PlaylistFailure failure, std::optional<std::string> playlistId = std::nullopt);

  const std::string& message() const { return message_; }
  PlaylistFailure failure() const { return failure_; }
  // Set only through inPlaylist.
  const std::optional<std::string>& playlistId() const { return playlistId_; }

  bool isNetworkFailure() const override { return failure_ == PlaylistFailure::connection; }
  // The same failure, naming the playlist it happened in.
  PlaylistException inPlaylist(std::string playlistId) const;
  // "PlaylistException(PlaylistFailure.notFound): <message>"
  std::string toString() const { return what(); }

 private:
  std::string message_;
  PlaylistFailure failure_;
  std::optional<std::string> playlistId_;
};

inline constexpr std::string_view kPlaylistRefusedMessage = "The playlist request was refused";

// The detail text of a refusal's body: "detail" as text, or the text "message" of a "detail" object;
// else the generic refusal message.
std::string playlistRefusalMessage(std::string_view body);
// The failure a refused status stands for; 409 is decided by the message.
PlaylistFailure playlistFailureFor(int status, std::string_view message);
// The exception for a refused answer (any status outside 200..299).
PlaylistException playlistRefusal(int status, std::string_view body);

}  // namespace corvanta::playlists
