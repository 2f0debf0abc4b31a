#pragma once

// The settings sheet's decisions, free of any view: which entries still lack their Saved Messages
// copy, and how a copy run is reported.

#include <string>
#include <vector>

#include "features/playlists/domain/playlist_item.h"
#include "features/playlists/domain/playlist_results.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::playlists {

// The ids of the available entries without a copy, in list order.
std::vector<std::string> playlistPendingArchiveIds(const std::vector<PlaylistItem>& entries);

// "{count} tracks copied…", then the refused count, then the one shared reason when every refusal
// has the same protected, gone or not-allowed reason; joined with " · ".
std::string playlistArchiveReport(const l10n::AppLocalizations& texts, const ArchiveResult& result);

}  // namespace corvanta::playlists
