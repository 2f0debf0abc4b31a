/*
 * Covers the details view of a media item: whether there is anything to show, how the known facts
 * become caption, technical and date texts, and how edited values are trimmed before saving.
 * hasMediaDetails and mediaDetailsText read the same item fields and must agree on what counts as
 * empty, such as a size of 0 bytes.
 */
#include "features/library/application/media_details.h"

#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::library {
namespace {

// Id and title are overwritten, so no case can vary them, and details must come from the other
// fields.
MediaItem detailsItem(MediaItem::Fields f) {
  f.id = "d1";
  f.title = "Song";
  return MediaItem(std::move(f));
}

TEST(MediaDetailsTest, WhichItemsHaveDetails) {
  const time::DateTime when = time::DateTime::utc(time::Instant(std::chrono::seconds(1765000000)));
  struct Case {
    const char* name;
    MediaItem::Fields fields;
    bool expected;
  };
  // The cases sit in pairs around each limit: 0 against 1 for size and views, blanks against words
  // for the caption. A last play without a count does not qualify, nor does a file name without an
  // extension, as it yields no format.
  const std::vector<Case> cases = {
      {"nothing", {}, false},
      {"a caption of blanks", {.caption = " \n\t "}, false},
      {"a caption", {.caption = " words "}, true},
      {"published", {.publishedAt = when}, true},
      {"edited", {.editedAt = when}, true},
      {"played without a count", {.lastPlayedAt = when}, false},
      {"played", {.playCount = 2, .lastPlayedAt = when}, true},
      {"size 0", {.sizeBytes = 0}, false},
      {"size 1", {.sizeBytes = 1}, true},
      {"a file name without extension", {.fileName = "track"}, false},
      {"a file name with one", {.fileName = "track.flac"}, true},
      {"no views", {.views = 0}, false},
      {"a view", {.views = 1}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(hasMediaDetails(detailsItem(c.fields)), c.expected) << c.name;
}

TEST(MediaDetailsTest, TextsJoinTheKnownFactsOnly) {
  auto texts = l10n::lookupAppLocalizations("en");
  MediaDetailsText zero = mediaDetailsText(detailsItem({.sizeBytes = 0}), *texts);
  EXPECT_TRUE(zero.empty()) << "a size of 0 bytes shows no technical line";

  // The bitrate is derived: 4,000,000 bytes * 8 / 200 s = 160,000 bit/s, shown as 160. The size
  // divides by 1024 twice, giving 3.8 MB.
  MediaDetailsText full = mediaDetailsText(
      detailsItem({.fileName = "a.mp3", .sizeBytes = 4'000'000, .durationSeconds = 200, .caption = "  hi  ", .views = 1234}),
      *texts);
  EXPECT_EQ(full.caption, "hi");
  // Each fact is wrapped in U+2068 and U+2069, so right-to-left text in one cannot reorder its
  // neighbours.
  EXPECT_EQ(full.technical, "\u2068MP3\u2069 · \u2068" + std::string("3.8 MB") + "\u2069 · \u2068" + texts->mediaBitrate(160) +
                                "\u2069 · \u2068" + texts->mediaViews("1,234") + "\u2069");
  EXPECT_EQ(full.technicalLabel, "\u2068" + texts->fileSize() + "\u2069 · \u2068" + texts->fileName() + ": a.mp3\u2069");
  EXPECT_TRUE(full.dates.empty());

  // The play line names the last play; a count whose last play is unknown shows none.
  const time::DateTime when = time::DateTime::utc(time::Instant(std::chrono::seconds(1765000000)));
  EXPECT_TRUE(mediaDetailsText(detailsItem({.playCount = 3}), *texts).dates.empty());
  const auto played = mediaDetailsText(detailsItem({.playCount = 3, .lastPlayedAt = when}), *texts).dates;
  ASSERT_EQ(played.size(), 1u);
  // An empty date gives the fixed beginning of the line, which lets the check avoid the exact date
  // format.
  const std::string bare = texts->mediaPlayCount(3, "");
  EXPECT_EQ(played[0].rfind(bare, 0), 0u) << played[0];
  EXPECT_GT(played[0].size(), bare.size() + 4) << "the date follows \"last\"";
}

TEST(MediaDetailsTest, SavingTrims) {
  // The title is passed first but sits in the second field of the result. Blank text is saved as
  // an empty value.
  EXPECT_EQ(savedMediaDetails("  Title ", " \t"), (EditedMediaDetails{"", "Title"}));
  EXPECT_EQ(savedMediaDetails("  ", "  "), (EditedMediaDetails{}));
}

}  // namespace
}  // namespace corvanta::library
