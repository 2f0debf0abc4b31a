/*
 * Pins how a downloads record becomes headings and rows for one media kind, and how its usage
 * reads against a limit. The split results hold indices into the record's items, so they must be
 * read together with the record they were made from. One four-item record feeds most checks, with
 * the used and allowed bytes varied where the usage line is tested.
 */
#include "features/library/application/downloads_overview_model.h"

#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::library {
namespace {

DownloadsRecord downloadsRecordOf(std::int64_t used, std::int64_t limit) {
  DownloadsRecord record;
  record.usedBytes = used;
  record.maxBytes = limit;
  // Order matters here: indices 0, 2 and 3 are audio and index 1 is video, and the index lists
  // expected below rest on that.
  for (const char* id : {"a1", "v1", "a2", "a3"}) {
    record.items.push_back(MediaItem({.id = id, .kind = id[0] == 'v' ? MediaKind::video : MediaKind::audio}));
  }
  // The pins are not in store order, and "gone" matches no item, so a stale pin must add no row.
  record.pinned = {"a2", "v1", "gone"};
  return record;
}

TEST(DownloadsOverviewModelTest, SectionsOfTheKindShownKeptFirstEachUnderItsHeading) {
  const auto record = downloadsRecordOf(0, 0);
  const auto audio = splitDownloads(record, MediaKind::audio);
  // Kept heading, a2, cached heading, a1, a3.
  ASSERT_EQ(audio.entries.size(), 5u);
  EXPECT_EQ(audio.entries[0].kind, DownloadsEntry::Kind::heading);
  EXPECT_TRUE(audio.entries[0].kept);
  EXPECT_EQ(record.items[audio.entries[1].item].id(), "a2");
  EXPECT_FALSE(audio.entries[2].kept);
  EXPECT_EQ(audio.entries[2].kind, DownloadsEntry::Kind::heading);
  EXPECT_EQ(record.items[audio.entries[3].item].id(), "a1");
  EXPECT_EQ(record.items[audio.entries[4].item].id(), "a3");
  EXPECT_EQ(audio.shown, (std::vector<std::size_t>{0, 2, 3}));
  // The sections' play lists, in the store's order.
  std::vector<std::string> cachedIds;
  for (const auto& item : downloadsItemsAt(record, audio.cached)) cachedIds.push_back(item.id());
  EXPECT_EQ(cachedIds, (std::vector<std::string>{"a1", "a3"}));
  EXPECT_EQ(audio.kept, (std::vector<std::size_t>{2}));
  // Only kept items: no cached heading.
  const auto video = splitDownloads(record, MediaKind::video);
  ASSERT_EQ(video.entries.size(), 2u);
  EXPECT_TRUE(video.cached.empty());
  EXPECT_TRUE(splitDownloads(DownloadsRecord{}, MediaKind::audio).entries.empty());
  // The marks taken at load split the same way as the lookups.
  auto marked = record;
  markDownloads(marked);
  for (MediaKind kind : {MediaKind::audio, MediaKind::video}) {
    const auto a = splitDownloads(record, kind), b = splitDownloads(marked, kind);
    EXPECT_EQ(a.kept, b.kept);
    EXPECT_EQ(a.cached, b.cached);
    EXPECT_EQ(a.entries.size(), b.entries.size());
  }
  // Splitting again into the lists of an earlier split leaves nothing of it.
  DownloadsSections reused;
  splitDownloadsInto(marked, MediaKind::audio, reused);
  // The lists go from three shown audio items to one video, so leftovers of the first split would
  // show in the sizes.
  splitDownloadsInto(marked, MediaKind::video, reused);
  EXPECT_EQ(reused.shown, video.shown);
  EXPECT_EQ(reused.kept, video.kept);
  EXPECT_EQ(reused.cached, video.cached);
  EXPECT_EQ(reused.entries.size(), video.entries.size());
}

TEST(DownloadsOverviewModelTest, UsageLineAndTheOverLimitTest) {
  const auto texts = l10n::lookupAppLocalizations("en");
  EXPECT_EQ(downloadsUsageLine(downloadsRecordOf(2048, 0), *texts),
            "\u2068" + texts->mediaItemCount(4) + "\u2069 · \u2068" + texts->downloadsUsageUnlimited("2 KB") + "\u2069");
  // 5368709120 is 5 x 2^30, hence "5.0 GB". The search is for a part, since the line also carries
  // the item count.
  EXPECT_NE(downloadsUsageLine(downloadsRecordOf(2048, 5368709120LL), *texts).find(texts->downloadsUsage("2 KB", "5.0 GB")),
            std::string::npos);
  EXPECT_FALSE(downloadsOverLimit(downloadsRecordOf(1LL << 40, 0)));  // no limit, any usage
  // Usage equal to the limit is still within it; one byte more is over.
  EXPECT_FALSE(downloadsOverLimit(downloadsRecordOf(100, 100)));
  EXPECT_TRUE(downloadsOverLimit(downloadsRecordOf(101, 100)));
  EXPECT_TRUE(downloadsOverLimit(downloadsRecordOf(1LL << 50, 1)));
}

}  // namespace
}  // namespace corvanta::library
