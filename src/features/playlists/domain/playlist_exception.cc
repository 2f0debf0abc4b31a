/*
 * Turns the status and body of a refused playlist call into a PlaylistException. playlistRefusal
 * ties the steps together: it takes a message out of the JSON body, then picks the failure by
 * status, and a 409 alone is decided by the message text. A malformed body, or one without a
 * usable text, gives the generic message, so the status still yields a failure. An exception made
 * without a playlist id can later be copied with one through inPlaylist. The functions share no
 * mutable state and depend only on their arguments and a constant table.
 */
#include "features/playlists/domain/playlist_exception.h"

#include <array>
#include <utility>

#include "core/json/json_reader.h"

namespace corvanta::playlists {

namespace {

// Makes the what() text: notFound with the message "Gone" gives
// "PlaylistException(PlaylistFailure.notFound): Gone".
std::string exceptionText(PlaylistFailure failure, const std::string& message) {
  // The name is a string_view, which has no + with a literal here, hence the std::string around
  // it.
  return "PlaylistException(PlaylistFailure." + std::string(playlistFailureName(failure)) + "): " + message;
}

// The conflict answers the service names exactly; case matters.
constexpr std::array<std::pair<std::string_view, PlaylistFailure>, 14> kConflicts{{
    {"playlist_kind_mismatch", PlaylistFailure::kindMismatch},
    {"media_outside_partner_chat", PlaylistFailure::outsidePartnerChat},
    {"media_outside_partner_chat_protected", PlaylistFailure::outsidePartnerChatProtected},
    {"forward_consent_required", PlaylistFailure::forwardConsentRequired},
    {"archive_consent_required", PlaylistFailure::forwardConsentRequired},
    {"not_an_archived_playlist", PlaylistFailure::unexpected},
    {"protected", PlaylistFailure::mediaProtected},
    {"not_allowed", PlaylistFailure::sendNotAllowed},
    {"message_gone", PlaylistFailure::messageGone},
    {"not_a_partner_playlist", PlaylistFailure::notAPartnerPlaylist},
    {"own_invite", PlaylistFailure::ownInvite},
    {"partner_invite_wrong_account", PlaylistFailure::wrongPartnerAccount},
    {"partner_invite_already_bound", PlaylistFailure::partnerAlreadyBound},
    {"media_has_no_file_id", PlaylistFailure::noFileId},
}};

// Tries the exact codes first and searches for words only when none matched. The order matters:
// "partner_invite_already_bound" contains "already" and would otherwise end as duplicateItem
// instead of partnerAlreadyBound.
PlaylistFailure conflictFailure(std::string_view message) {
  for (const auto& [text, failure] : kConflicts) {
    if (message == text) return failure;
  }
  // ASCII lower-casing only: the searched words are ASCII, and the process locale must not matter.
  std::string lower(message);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  auto has = [&lower](std::string_view word) { return lower.find(word) != std::string::npos; };
  // Tested before the limits, so a message with both "already" and "at most" counts as a
  // duplicate.
  if (has("duplicate") || has("already")) return PlaylistFailure::duplicateItem;
  // "At most 50 items" contains "item" and gives itemLimit; "At most 20 playlists" does not and
  // gives playlistLimit.
  if (has("at most")) return has("item") ? PlaylistFailure::itemLimit : PlaylistFailure::playlistLimit;
  return PlaylistFailure::unexpected;
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// newly added one. Until it has a case, such a value is named "unexpected".
std::string_view playlistFailureName(PlaylistFailure failure) {
  switch (failure) {
    case PlaylistFailure::duplicateItem: return "duplicateItem";
    case PlaylistFailure::playlistLimit: return "playlistLimit";
    case PlaylistFailure::itemLimit: return "itemLimit";
    case PlaylistFailure::notFound: return "notFound";
    case PlaylistFailure::invalidName: return "invalidName";
    case PlaylistFailure::rateLimited: return "rateLimited";
    case PlaylistFailure::ownInvite: return "ownInvite";
    case PlaylistFailure::inviteNotFound: return "inviteNotFound";
    case PlaylistFailure::kindMismatch: return "kindMismatch";
    case PlaylistFailure::outsidePartnerChat: return "outsidePartnerChat";
    case PlaylistFailure::outsidePartnerChatProtected: return "outsidePartnerChatProtected";
    case PlaylistFailure::forwardConsentRequired: return "forwardConsentRequired";
    case PlaylistFailure::notAPartnerPlaylist: return "notAPartnerPlaylist";
    case PlaylistFailure::wrongPartnerAccount: return "wrongPartnerAccount";
    case PlaylistFailure::partnerAlreadyBound: return "partnerAlreadyBound";
    case PlaylistFailure::noFileId: return "noFileId";
    case PlaylistFailure::mediaProtected: return "mediaProtected";
    case PlaylistFailure::sendNotAllowed: return "sendNotAllowed";
    case PlaylistFailure::messageGone: return "messageGone";
    case PlaylistFailure::telegramSessionExpired: return "telegramSessionExpired";
    case PlaylistFailure::telegramUnavailable: return "telegramUnavailable";
    case PlaylistFailure::connection: return "connection";
    case PlaylistFailure::unexpected: break;
  }
  return "unexpected";
}

// The base class is initialised before the members, so exceptionText still reads the full message
// before it is moved into message_.
PlaylistException::PlaylistException(std::string message, PlaylistFailure failure,
                                     std::optional<std::string> playlistId)
    : std::runtime_error(exceptionText(failure, message)),
      message_(std::move(message)),
      failure_(failure),
      playlistId_(std::move(playlistId)) {}

// Builds from message_ and not from what(), which already carries the prefix and would get it
// twice. This exception stays unchanged.
PlaylistException PlaylistException::inPlaylist(std::string playlistId) const {
  return PlaylistException(message_, failure_, std::move(playlistId));
}

// Only a JSON format error is caught here, and it leads to the generic text. An empty "detail"
// text is returned as it is, not replaced.
std::string playlistRefusalMessage(std::string_view body) {
  try {
    auto document = json::JsonDocument::parse(body);
    auto root = document.root();
    if (!root.isObject()) return std::string(kPlaylistRefusedMessage);
    auto detail = root.asObject().find("detail");
    if (!detail) return std::string(kPlaylistRefusedMessage);
    if (detail->isString()) return detail->asString();
    if (detail->isObject()) {
      auto message = detail->asObject().find("message");
      if (message && message->isString()) return message->asString();
    }
  } catch (const json::JsonFormatError&) {
  }
  return std::string(kPlaylistRefusedMessage);
}

PlaylistFailure playlistFailureFor(int status, std::string_view message) {
  switch (status) {
    case 401: return PlaylistFailure::telegramSessionExpired;
    case 404: return PlaylistFailure::notFound;
    // The generic refusal message holds none of the searched words, so a 409 with an unreadable
    // body ends as unexpected.
    case 409: return conflictFailure(message);
    case 422: return PlaylistFailure::invalidName;
    case 429: return PlaylistFailure::rateLimited;
    case 502:
    case 503: return PlaylistFailure::telegramUnavailable;
    default: return PlaylistFailure::unexpected;
  }
}

PlaylistException playlistRefusal(int status, std::string_view body) {
  std::string message = playlistRefusalMessage(body);
  // Classified before the message is moved into the exception; the other way round a 409 would be
  // judged by a moved-from string.
  PlaylistFailure failure = playlistFailureFor(status, message);
  return PlaylistException(std::move(message), failure);
}

}  // namespace corvanta::playlists
