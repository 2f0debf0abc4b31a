/*
 * Turns an item, its offline status and its resume position into the texts, icon name and bar fill
 * of a media row. The functions share no state and can be called in any order. Negative byte
 * counts and positions are treated as 0, and the resume text and the bar both work from whole
 * seconds, so they agree.
 */
#include "features/library/application/media_tile_model.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/localization/text_direction.h"
#include "features/library/application/library_formatters.h"
#include "features/library/domain/media_item.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {

using offline_media::OfflineMediaStatus;

std::optional<MediaTileOfflineMark> mediaTileOfflineMark(const offline_media::OfflineMediaStatusInfo& info,
                                                         const l10n::AppLocalizations& texts) {
  switch (info.status) {
    case OfflineMediaStatus::notDownloaded:
      return std::nullopt;
    case OfflineMediaStatus::downloading: {
      // Without a total above 0 there is nothing to divide by, so the mark falls back to the text
      // without a percentage.
      if (info.totalBytes && *info.totalBytes > 0) {
        // For example, 1500 of 4000 bytes gives 0.375, and 37.5 rounds to 38. Rounding also means
        // 999 of 1000 already reads 100 while the download is still running.
        const double ratio = static_cast<double>(std::max<std::int64_t>(info.receivedBytes, 0)) /
                             static_cast<double>(*info.totalBytes);
        // More bytes than announced stops at 100 %.
        const auto percent = std::min<std::int64_t>(100, std::llround(ratio * 100));
        return MediaTileOfflineMark{"folder-download-symbolic", MediaTileTint::textMuted,
                                    texts.downloadProgress(percent)};
      }
      return MediaTileOfflineMark{"folder-download-symbolic", MediaTileTint::textMuted, texts.downloading()};
    }
    case OfflineMediaStatus::downloaded:
      return MediaTileOfflineMark{"emblem-ok-symbolic", MediaTileTint::success, texts.downloaded()};
    case OfflineMediaStatus::failed:
      return MediaTileOfflineMark{"dialog-error-symbolic", MediaTileTint::danger, texts.downloadFailed()};
    case OfflineMediaStatus::gone:
      return MediaTileOfflineMark{"action-unavailable-symbolic", MediaTileTint::danger, texts.downloadGone()};
    case OfflineMediaStatus::waitingForWifi:
      return MediaTileOfflineMark{"network-wireless-offline-symbolic", MediaTileTint::textMuted,
                                  texts.downloadWaitingForWifi()};
  }
  // Reached only by a value outside the enumerators above. With no default case, compilers that
  // warn about incomplete switches can point out a newly added status.
  return std::nullopt;
}

std::string mediaTileSubtitle(const MediaItem& item, std::optional<std::int64_t> resumeMs,
                              std::optional<std::int64_t> playlistCount, const l10n::AppLocalizations& texts) {
  std::vector<std::string> parts;
  if (!item.artist().empty()) parts.push_back(item.artist());
  // A resume position replaces the duration rather than joining it, and a position of 0 still
  // counts as one. Milliseconds are cut, not rounded: 65,999 ms is shown as 65 seconds.
  if (resumeMs) {
    parts.push_back(texts.playbackContinueAt(formatMediaDuration(std::max<std::int64_t>(*resumeMs, 0) / 1000,
                                                                 texts.localeName())));
  } else if (item.durationSeconds() && *item.durationSeconds() > 0) {
    parts.push_back(formatMediaDuration(*item.durationSeconds(), texts.localeName()));
  }
  if (playlistCount && *playlistCount > 0) parts.push_back(texts.mediaInPlaylists(*playlistCount));
  if (item.copies() > 1) parts.push_back(texts.mediaInChats(item.copies()));
  if (parts.empty()) return {};
  return localization::joinFacts(parts, texts.localeName());
}

std::optional<double> mediaTileResumeFraction(const MediaItem& item, std::optional<std::int64_t> resumeMs) {
  if (!resumeMs || !item.durationSeconds() || *item.durationSeconds() <= 0) return std::nullopt;
  // The integer division comes before the cast, so 90,500 ms of a 180-second item is 90 / 180 =
  // 0.5.
  const double seconds = static_cast<double>(std::max<std::int64_t>(*resumeMs, 0) / 1000);
  // A position beyond the stated duration fills the bar instead of overflowing it.
  return std::clamp(seconds / static_cast<double>(*item.durationSeconds()), 0.0, 1.0);
}

std::string mediaTileTitle(const MediaItem& item, const l10n::AppLocalizations& texts) {
  // Every kind other than video takes the audio word as its fallback.
  return localization::bidiIsolate(item.displayTitle(item.kind() == MediaKind::video ? texts.video() : texts.audio()));
}

}  // namespace corvanta::library
