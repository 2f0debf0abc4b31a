#pragma once

// How every playlist screen words failures, partners, counts and lengths, and the rules that size a
// playlist's cover and its partner ring. Pure functions of their inputs.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "features/playlists/domain/playlist.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::playlists {

// The one text for a failed playlist operation: offline refusals, the service's refusals by failure,
// anything else "unexpectedError". `deviceHasLink` picks the unreachable text of a lost connection.
std::string playlistErrorMessage(const l10n::AppLocalizations& texts, const std::exception_ptr& error,
                                 std::optional<bool> deviceHasLink = std::nullopt);

// "With {name}" / "With someone", or, for a partner playlist that waits, "Waiting for {name}" /
// "Waiting to be accepted"; the name isolated.
std::string partnerStatusLabel(const l10n::AppLocalizations& texts, const Playlist& playlist);

// "No tracks", "1 track", "{count} tracks" (videos for a video playlist), in the language's digits.
std::string formatPlaylistItemCount(const l10n::AppLocalizations& texts, PlaylistKind kind, std::int64_t count);

// "{minutes} min" below an hour (a playlist of 1 to 59 seconds counts one minute), else
// "{hours} hr {minutes} min", in the language's digits.
std::string formatPlaylistDuration(const l10n::AppLocalizations& texts, std::int64_t seconds);

// What a cover of a given side shows.
enum class PlaylistCoverShape { placeholder, single, mosaic };

struct PlaylistCoverLayout {
  PlaylistCoverShape shape = PlaylistCoverShape::placeholder;
  double radius = 8;
  // The kind's icon on the placeholder.
  double iconSize = 0;
  // The media ids drawn: none, the first, or the first four.
  std::vector<std::string> mediaIds;
};

// The radius is 12 from a side of 96 up, else 8; four ids or more on a side of 96 or more make a
// 2 × 2 mosaic, otherwise the first id fills the cover. A side that is not a number counts as large
// for the mosaic and small for the radius.
PlaylistCoverLayout playlistCoverLayout(const std::vector<std::string>& coverMediaIds, double size);

// The ring's stroke: a sixteenth of its side, at least 1.5.
double partnerRingStrokeWidth(double size);
// How far the partner's photo sits inside the ring's bounds on every side.
double partnerRingAvatarInset(double size);

// The ring's arcs in cairo angles (radians, clockwise from three o'clock): a closed ring, or an open
// one that leaves a 60° gap centred just above three o'clock while the partner has not joined.
struct PartnerRingArc {
  double start = 0;
  double sweep = 0;
};
PartnerRingArc partnerRingArc(bool waiting);

}  // namespace corvanta::playlists
