/*
 * Picks the entries a copy run still has to handle and words the run's result from its archived
 * count and skip reasons.
 */
#include "features/playlists/application/playlist_settings_model.h"

#include <algorithm>

#include "l10n/app_localizations.h"
#include "core/localization/text_direction.h"

namespace corvanta::playlists {

std::vector<std::string> playlistPendingArchiveIds(const std::vector<PlaylistItem>& entries) {
  std::vector<std::string> ids;
  for (const PlaylistItem& entry : entries) {
    // These are entry ids, not media ids, so a media listed twice without a copy appears twice.
    if (entry.isAvailable() && !entry.isArchived()) ids.push_back(entry.id());
  }
  return ids;
}

std::string playlistArchiveReport(const l10n::AppLocalizations& texts, const ArchiveResult& result) {
  const std::string done = texts.playlistArchiveBackfillDone(result.archived);
  const auto& skipped = result.skipped;
  if (skipped.empty()) return done;
  std::vector<std::string> facts{done, texts.playlistArchiveBackfillRefused(static_cast<std::int64_t>(skipped.size()))};
  const ForwardSkipReason first = skipped.front();
  // Three protected_ skips add the protected text; two protected_ and one messageGone end at the
  // refused count. The empty case has returned above, so front() has an element.
  if (std::all_of(skipped.begin(), skipped.end(), [first](ForwardSkipReason r) { return r == first; })) {
    switch (first) {
      case ForwardSkipReason::protected_: facts.push_back(texts.forwardRefusedProtected()); break;
      case ForwardSkipReason::messageGone: facts.push_back(texts.forwardRefusedGone()); break;
      case ForwardSkipReason::notAllowed: facts.push_back(texts.forwardRefusedNotAllowed()); break;
      // A shared reason without a text of its own also leaves the report at the two counts.
      default: break;
    }
  }
  return localization::joinFacts(facts, texts.localeName());
}

}  // namespace corvanta::playlists
