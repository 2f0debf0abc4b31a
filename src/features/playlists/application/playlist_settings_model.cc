#include "features/playlists/application/playlist_settings_model.h"

#include <algorithm>

#include "l10n/app_localizations.h"

namespace corvanta::playlists {

std::vector<std::string> playlistPendingArchiveIds(const std::vector<PlaylistItem>& entries) {
  std::vector<std::string> ids;
  for (const PlaylistItem& entry : entries) {
    if (entry.isAvailable() && !entry.isArchived()) ids.push_back(entry.id());
  }
  return ids;
}

std::string playlistArchiveReport(const l10n::AppLocalizations& texts, const ArchiveResult& result) {
  std::string report = texts.playlistArchiveBackfillDone(result.archived);
  const auto& skipped = result.skipped;
  if (skipped.empty()) return report;
  report += " · " + texts.playlistArchiveBackfillRefused(static_cast<std::int64_t>(skipped.size()));
  const ForwardSkipReason first = skipped.front();
  if (!std::all_of(skipped.begin(), skipped.end(), [first](ForwardSkipReason r) { return r == first; })) return report;
  switch (first) {
    case ForwardSkipReason::protected_:
      return report + " · " + texts.forwardRefusedProtected();
    case ForwardSkipReason::messageGone:
      return report + " · " + texts.forwardRefusedGone();
    case ForwardSkipReason::notAllowed:
      return report + " · " + texts.forwardRefusedNotAllowed();
    default:
      return report;
  }
}

}  // namespace corvanta::playlists
