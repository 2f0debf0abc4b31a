/*
 * Checks which playlist entries still need an archive copy and how the outcome of an archive run
 * is put into words. Both are plain functions of their arguments, so no container or server is
 * needed; the report is compared with the English texts.
 */
#include "features/playlists/application/playlist_settings_model.h"

#include <gtest/gtest.h>

#include "core/localization/text_direction.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::playlists {
namespace {

TEST(PlaylistSettingsModel, PendingEntriesAreTheAvailableOnesWithoutACopy) {
  std::vector<PlaylistItem> entries{PlaylistItem({.id = "a"}), PlaylistItem({.id = "b", .isArchived = true}),
                                    PlaylistItem({.id = "c", .isAvailable = false}), PlaylistItem({.id = "d"})};
  // "b" already has a copy and "c" cannot be reached; the other two keep the playlist's order.
  EXPECT_EQ(playlistPendingArchiveIds(entries), (std::vector<std::string>{"a", "d"}));
  EXPECT_TRUE(playlistPendingArchiveIds({PlaylistItem({.id = "b", .isArchived = true})}).empty());
}

TEST(PlaylistSettingsModel, ReportNamesOneSharedReasonOnly) {
  auto texts = l10n::lookupAppLocalizations("en");
  using R = ForwardSkipReason;
  // Joins the expected parts with the app's own helper, so the cases do not depend on the
  // separator it uses.
  const auto facts = [](std::vector<std::string> parts) { return localization::joinFacts(parts, "en"); };
  struct Case {
    ArchiveResult result;
    std::string text;
  };
  // A reason is added only when all skipped tracks share it: three protected tracks name it, while
  // one protected and one missing message give just the count of 2. With nothing skipped, the
  // copied count stands alone.
  const std::vector<Case> cases{
      {{0, {R::protected_, R::protected_, R::protected_}},
       facts({"Nothing was copied", "3 could not be copied", "This track cannot be forwarded out of its chat."})},
      {{2, {R::protected_, R::messageGone}}, facts({"2 tracks copied to your Saved Messages", "2 could not be copied"})},
      {{1, {R::messageGone}},
       facts({"1 track copied to your Saved Messages", "1 could not be copied",
              "The original message is no longer in its chat."})},
      {{0, {R::notAllowed}}, facts({"Nothing was copied", "1 could not be copied", "You cannot send messages to that chat."})},
      {{4, {}}, "4 tracks copied to your Saved Messages"},
  };
  for (const Case& c : cases) EXPECT_EQ(playlistArchiveReport(*texts, c.result), c.text);
}

}  // namespace
}  // namespace corvanta::playlists
