#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "features/library/application/chat_row_model.h"
#include "features/library/application/downloads_overview_model.h"
#include "features/library/application/media_details.h"
#include "features/library/application/media_tile_model.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/application/playlist_detail_model.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::library {
namespace {

// The lines of facts of a Persian page keep the dot between their facts (a comma there read as a
// different kind of list), and those that may start with a Latin name open with the page's mark.
TEST(PersianFactsLines, JoinWithTheDotAndReadRightToLeft) {
  const auto texts = l10n::lookupAppLocalizations("fa");
  const auto& t = *texts;
  const localization::TimePoint now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 10} + std::chrono::hours(12);
  const MediaItem song({.id = "m1", .title = "Song", .artist = "Googoosh", .fileName = "a.mp3", .sizeBytes = 4'000'000,
                        .durationSeconds = 200, .copies = 2});
  DownloadsRecord record;
  record.items = {song};
  record.usedBytes = 4'000'000;
  const playlists::Playlist mine({.id = "p", .name = "Mine"});
  const playlists::PlaylistItem entry({.id = "e1", .media = song});
  const struct {
    const char* place;
    std::string line;
    bool opensWithTheMark;
  } cases[] = {
      {"media tile", mediaTileSubtitle(song, std::nullopt, 2, t), true},
      {"media details", mediaDetailsText(song, t).technical, true},
      {"downloads usage", downloadsUsageLine(record, t), true},
      {"playlist entry", playlists::playlistEntryRowView(t, entry, {.summary = mine, .now = now}).line, true},
      {"chat row",
       chatRowFacts(t, "fa", telegram_sources::TelegramChatSummary({.kind = telegram_sources::TelegramChatKind::group,
                                                                    .mediaCount = 12}),
                    false, true, now),
       false},
      {"impact summary", t.yourImpactSummary("۳", "۱", "۰"), false},
      {"my requests", t.myRequestsImpact("۲", "۵"), false},
      {"update versions", t.updateVersions("۱.۰.۰", "۱.۲.۰"), false},
  };
  for (const auto& c : cases) {
    EXPECT_NE(c.line.find(" \u00b7 "), std::string::npos) << c.place << ": " << c.line;
    EXPECT_EQ(c.line.find("\u060c"), std::string::npos) << c.place << ": " << c.line;
    EXPECT_EQ(c.line.rfind("\u200F", 0) == 0, c.opensWithTheMark) << c.place << ": " << c.line;
  }
}

}  // namespace
}  // namespace corvanta::library
