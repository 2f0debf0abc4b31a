/*
 * Checks the texts and marks a media tile shows: the subtitle line of facts, the resume bar, the
 * offline mark and the title. These are plain functions of the item, some playback or download
 * state and the localized texts. A fact that is zero or unknown is left out rather than shown as
 * 0.
 */
#include "features/library/application/media_tile_model.h"

#include <gtest/gtest.h>

#include "core/localization/text_direction.h"
#include "features/library/domain/media_item.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::library {
namespace {

using offline_media::OfflineMediaStatus;
using offline_media::OfflineMediaStatusInfo;

// The static local loads the texts once and keeps them alive, so the returned reference stays
// valid in all the tests.
const l10n::AppLocalizations& tileTexts() {
  static const auto texts = l10n::lookupAppLocalizations("en");
  return *texts;
}

std::string tileJoin(const std::vector<std::string>& parts) { return localization::bidiIsolateJoin(parts, " · "); }

TEST(MediaTileModelTest, FactsLineFromArtistResumeDurationPlaylistsAndCopies) {
  const auto& t = tileTexts();
  // The left-to-right mark goes before clock times, so that "4:07" keeps its order inside
  // right-to-left text.
  const std::string lrm = "\u200E";
  struct Case {
    const char* name;
    MediaItem::Fields fields;
    std::optional<std::int64_t> resumeMs;
    std::optional<std::int64_t> playlists;
    std::string expected;
  };
  // Times are cut to whole seconds: 247 s is 4:07, and 90500 ms becomes 90 s, or 1:30. A resume
  // position takes the place of the duration and does not need one. One copy means no duplicates,
  // so the count appears in the line with 3 but not with 1.
  const std::vector<Case> cases = {
      {"nothing to say", {.id = "a"}, std::nullopt, std::nullopt, ""},
      {"zero playlists and one copy", {.id = "a", .copies = 1}, std::nullopt, 0, ""},
      {"artist and duration", {.id = "a", .artist = "Ava", .durationSeconds = 247}, std::nullopt, std::nullopt,
       tileJoin({"Ava", lrm + "4:07"})},
      {"a duration of 0 is left out", {.id = "a", .artist = "Ava", .durationSeconds = 0}, std::nullopt, std::nullopt,
       tileJoin({"Ava"})},
      {"the resume position replaces the duration", {.id = "a", .durationSeconds = 181}, 90500, std::nullopt,
       tileJoin({t.playbackContinueAt(lrm + "1:30")})},
      {"resume without a duration", {.id = "a"}, 90500, std::nullopt, tileJoin({t.playbackContinueAt(lrm + "1:30")})},
      {"playlists and copies", {.id = "a", .artist = "Ava", .copies = 3}, std::nullopt, 2,
       tileJoin({"Ava", t.mediaInPlaylists(2), t.mediaInChats(3)})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mediaTileSubtitle(MediaItem(c.fields), c.resumeMs, c.playlists, t), c.expected) << c.name;
  }
}

TEST(MediaTileModelTest, ResumeBarFillsWholeSecondsOverTheDuration) {
  const MediaItem item({.id = "v", .kind = MediaKind::video, .durationSeconds = 181});
  ASSERT_TRUE(mediaTileResumeFraction(item, 90500).has_value());
  // The position is cut to whole seconds before dividing, so 90500 ms counts as 90 and not 90.5,
  // in step with the time in the subtitle.
  EXPECT_DOUBLE_EQ(*mediaTileResumeFraction(item, 90500), 90.0 / 181.0);
  // 500 s is past the end of a 181 s item, and the fraction stops at 1.0.
  EXPECT_DOUBLE_EQ(*mediaTileResumeFraction(item, 500000), 1.0);
  EXPECT_FALSE(mediaTileResumeFraction(item, std::nullopt).has_value());
  // A duration of 0 or none gives no bar, which also avoids dividing by zero.
  EXPECT_FALSE(mediaTileResumeFraction(MediaItem({.id = "v", .durationSeconds = 0}), 90500).has_value());
  EXPECT_FALSE(mediaTileResumeFraction(MediaItem({.id = "v"}), 90500).has_value());
}

TEST(MediaTileModelTest, OfflineMarkOfEveryStatus) {
  const auto& t = tileTexts();
  struct Case {
    OfflineMediaStatusInfo info;
    std::optional<std::string> text;
    MediaTileTint tint;
  };
  // The percentage is rounded: 333 of 1000 is 33, while 995 of 1000 is 99.5 and becomes 100. A
  // total that is unknown or 0 falls back to the plain downloading text, since no share can be
  // computed.
  const std::vector<Case> cases = {
      {{OfflineMediaStatus::notDownloaded, 0, std::nullopt}, std::nullopt, MediaTileTint::textMuted},
      {{OfflineMediaStatus::downloading, 10, std::nullopt}, t.downloading(), MediaTileTint::textMuted},
      {{OfflineMediaStatus::downloading, 10, 0}, t.downloading(), MediaTileTint::textMuted},
      {{OfflineMediaStatus::downloading, 333, 1000}, t.downloadProgress(33), MediaTileTint::textMuted},
      {{OfflineMediaStatus::downloading, 995, 1000}, t.downloadProgress(100), MediaTileTint::textMuted},
      // More bytes than announced stops at 100 %.
      {{OfflineMediaStatus::downloading, 5000, 1000}, t.downloadProgress(100), MediaTileTint::textMuted},
      {{OfflineMediaStatus::downloaded, 0, std::nullopt}, t.downloaded(), MediaTileTint::success},
      {{OfflineMediaStatus::failed, 0, std::nullopt}, t.downloadFailed(), MediaTileTint::danger},
      {{OfflineMediaStatus::gone, 0, std::nullopt}, t.downloadGone(), MediaTileTint::danger},
      {{OfflineMediaStatus::waitingForWifi, 0, std::nullopt}, t.downloadWaitingForWifi(), MediaTileTint::textMuted},
  };
  for (const auto& c : cases) {
    const auto mark = mediaTileOfflineMark(c.info, t);
    ASSERT_EQ(mark.has_value(), c.text.has_value()) << offline_media::offlineMediaStatusText(c.info.status);
    // An item that is not downloaded has no mark, so the tint in its case is not compared.
    if (!mark) continue;
    EXPECT_EQ(mark->text, *c.text);
    EXPECT_EQ(mark->tint, c.tint);
    EXPECT_FALSE(mark->icon.empty());
  }
}

TEST(MediaTileModelTest, TitleFallsBackToTheKindWordAndIsIsolated) {
  const auto& t = tileTexts();
  EXPECT_EQ(mediaTileTitle(MediaItem({.id = "a", .title = "Song"}), t), localization::bidiIsolate("Song"));
  // Without a title the word for the media kind is shown, isolated in the same way as a real
  // title.
  EXPECT_EQ(mediaTileTitle(MediaItem({.id = "a", .kind = MediaKind::video}), t), localization::bidiIsolate(t.video()));
}

}  // namespace
}  // namespace corvanta::library
