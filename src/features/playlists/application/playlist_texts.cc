/*
 * Turns playlist failures, partner states, counts and durations into localized text, and computes
 * the geometry of covers and partner rings. The functions keep no state, so a screen may call them
 * in whatever order it likes. Error texts go through one dispatch on the exception's type and then
 * on its failure value, with the general text as the fallback; the ring's inset is derived from
 * its stroke, so both scale together.
 */
#include "features/playlists/application/playlist_texts.h"

#include <algorithm>
#include <cmath>

#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "core/network/domain/offline_action_exception.h"
#include "core/network/unreachable_message.h"
#include "features/playlists/domain/playlist_exception.h"
#include "l10n/app_localizations.h"

namespace corvanta::playlists {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The switch has no default: `unexpected` leaves it by break and gets the general text below. Only
// `connection` makes use of deviceHasLink.
std::string failureText(const l10n::AppLocalizations& texts, PlaylistFailure failure,
                        std::optional<bool> deviceHasLink) {
  switch (failure) {
    case PlaylistFailure::duplicateItem: return texts.playlistDuplicateItem();
    case PlaylistFailure::playlistLimit: return texts.playlistLimitReached();
    case PlaylistFailure::itemLimit: return texts.playlistItemLimitReached();
    case PlaylistFailure::notFound: return texts.playlistNotFound();
    case PlaylistFailure::invalidName: return texts.playlistInvalidName();
    case PlaylistFailure::rateLimited: return texts.tooManyRequests();
    case PlaylistFailure::ownInvite: return texts.inviteIsYourOwn();
    case PlaylistFailure::inviteNotFound: return texts.inviteInvalid();
    case PlaylistFailure::kindMismatch: return texts.playlistKindMismatch();
    case PlaylistFailure::outsidePartnerChat: return texts.partnerMediaOutsideChat();
    case PlaylistFailure::outsidePartnerChatProtected: return texts.partnerMediaProtected();
    case PlaylistFailure::forwardConsentRequired: return texts.forwardConsentRequired();
    case PlaylistFailure::notAPartnerPlaylist: return texts.forwardNotAPartnerPlaylist();
    case PlaylistFailure::wrongPartnerAccount: return texts.inviteWrongAccount();
    case PlaylistFailure::partnerAlreadyBound: return texts.invitePartnerTaken();
    case PlaylistFailure::noFileId: return texts.partnerMediaNoFileId();
    case PlaylistFailure::mediaProtected: return texts.forwardRefusedProtected();
    case PlaylistFailure::sendNotAllowed: return texts.forwardRefusedNotAllowed();
    case PlaylistFailure::messageGone: return texts.forwardRefusedGone();
    case PlaylistFailure::telegramSessionExpired: return texts.chatsSessionExpired();
    case PlaylistFailure::telegramUnavailable: return texts.telegramUnavailableError();
    case PlaylistFailure::connection: return network::unreachableMessage(texts, deviceHasLink);
    case PlaylistFailure::unexpected: break;
  }
  return texts.unexpectedError();
}

}  // namespace

std::string playlistErrorMessage(const l10n::AppLocalizations& texts, const std::exception_ptr& error,
                                 std::optional<bool> deviceHasLink) {
  // Rethrowing a null exception_ptr is undefined, so null gets the general text first.
  if (!error) return texts.unexpectedError();
  try {
    // An exception_ptr cannot be inspected directly; rethrowing it lets the handlers pick the text
    // by type.
    std::rethrow_exception(error);
  } catch (const network::OfflineActionException&) {
    return texts.offlineChangeNotSaved();
  } catch (const PlaylistException& failure) {
    return failureText(texts, failure.failure(), deviceHasLink);
  } catch (...) {
  }
  return texts.unexpectedError();
}

std::string partnerStatusLabel(const l10n::AppLocalizations& texts, const Playlist& playlist) {
  const auto& name = playlist.partnerDisplayName();
  const bool hasName = name && !name->empty();
  // A partner playlist without a status compares unequal to active, so it is worded as waiting.
  // Other playlist types take the first branch whatever their status.
  if (playlist.type() != PlaylistType::partner || playlist.partnerStatus() == PartnerStatus::active) {
    return hasName ? texts.partnerWithName(localization::bidiIsolate(*name)) : texts.newPlaylistPartner();
  }
  return hasName ? texts.partnerAwaitingName(localization::bidiIsolate(*name)) : texts.partnerAwaitingAnyone();
}

std::string formatPlaylistItemCount(const l10n::AppLocalizations& texts, PlaylistKind kind, std::int64_t count) {
  return kind == PlaylistKind::video ? texts.videoCount(count) : texts.songCount(count);
}

std::string formatPlaylistDuration(const l10n::AppLocalizations& texts, std::int64_t seconds) {
  const std::int64_t hours = seconds / 3600;
  // 3725 s is 1 hour with 125 s left, which gives 2 minutes; leftover seconds are cut off.
  std::int64_t minutes = (seconds % 3600) / 60;
  const auto& locale = texts.localeName();
  if (hours == 0) {
    // Rounds up only below one minute: 45 s shows 1 and 0 s stays 0. With hours present nothing is
    // rounded up, so 3659 s is 1 hour and 0 minutes.
    if (minutes == 0 && seconds > 0) minutes = 1;
    return texts.durationMinutes(localization::formatLocalizedNumber(minutes, locale));
  }
  return texts.durationHoursMinutes(localization::formatLocalizedNumber(hours, locale),
                                    localization::formatLocalizedNumber(minutes, locale));
}

PlaylistCoverLayout playlistCoverLayout(const std::vector<std::string>& coverMediaIds, double size) {
  PlaylistCoverLayout layout;
  layout.radius = size >= 96 ? 12 : 8;
  if (coverMediaIds.empty()) {
    layout.shape = PlaylistCoverShape::placeholder;
    layout.iconSize = 0.45 * size;
    return layout;
  }
  // Every comparison with NaN is false, so it needs its own test here, while the radius above
  // falls to 8 by itself.
  if (coverMediaIds.size() >= 4 && (size >= 96 || std::isnan(size))) {
    layout.shape = PlaylistCoverShape::mosaic;
    layout.mediaIds.assign(coverMediaIds.begin(), coverMediaIds.begin() + 4);
    return layout;
  }
  // Reached with one to three ids, or with more on a side below 96; the empty list has returned
  // above, so front() is valid.
  layout.shape = PlaylistCoverShape::single;
  layout.mediaIds = {coverMediaIds.front()};
  return layout;
}

// The minimum holds up to a side of 24, where 24 / 16 is 1.5; a side of 64 gives 4.
double partnerRingStrokeWidth(double size) { return std::max(1.5, size / 16); }

// A side of 64 has a stroke of 4 and so an inset of 6.
double partnerRingAvatarInset(double size) { return 1.5 * partnerRingStrokeWidth(size); }

PartnerRingArc partnerRingArc(bool waiting) {
  if (!waiting) return {0, 2 * kPi};
  // Starts at 15° and sweeps 300° to 315°. The gap runs from 315° to 375°, with its centre at
  // 345°, 15° above three o'clock.
  return {kPi / 12, 5 * kPi / 3};
}

}  // namespace corvanta::playlists
