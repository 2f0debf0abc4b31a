#pragma once

// What a media row says, as plain values: the offline-state mark and its text, the facts line and
// the resume bar's fill. The row widget (presentation/media_tile.h) only places them.

#include <cstdint>
#include <optional>
#include <string>

#include "features/offline_media/domain/offline_media_types.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::library {

class MediaItem;

// Which theme token colours the offline mark (a "fg-<token>" class).
enum class MediaTileTint { textMuted, success, danger };

struct MediaTileOfflineMark {
  std::string icon;
  MediaTileTint tint = MediaTileTint::textMuted;
  std::string text;
};

// The mark of an offline status; none for notDownloaded. The percentage of a running download is
// received over total bytes, rounded, shown only while the total is known and above 0 (and never
// above 100).
std::optional<MediaTileOfflineMark> mediaTileOfflineMark(const offline_media::OfflineMediaStatusInfo& info,
                                                         const l10n::AppLocalizations& texts);

// The facts line: the artist; the resume position (whole seconds) or else a known duration; the
// number of playlists holding the item; the number of copies above one. Each piece isolated,
// joined with " · "; empty when there is nothing to say.
std::string mediaTileSubtitle(const MediaItem& item, std::optional<std::int64_t> resumeMs,
                              std::optional<std::int64_t> playlistCount, const l10n::AppLocalizations& texts);

// The resume bar's fill (0..1): the whole seconds of the position over the duration; none without
// a position or without a duration above 0.
std::optional<double> mediaTileResumeFraction(const MediaItem& item, std::optional<std::int64_t> resumeMs);

// The title the row shows: the display title with "video" or "audio" as fallback, isolated.
std::string mediaTileTitle(const MediaItem& item, const l10n::AppLocalizations& texts);

}  // namespace corvanta::library
