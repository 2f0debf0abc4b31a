/*
 * Pins down when two queue entries count as duplicates and which of them survives. Titles are
 * first reduced to their telling words, two titles then get a likeness where 1 means alike, and
 * entries are duplicates when kind, duration and title agree together. filter thins one list and
 * may prefer an entry by its id or its picture quality, while filterAdditions returns what is left
 * of the entries about to join an existing list. Where lists are compared by their joined ids, the
 * order of the survivors is checked along with the choice.
 */
#include "features/playback/domain/queue_duplicates.h"

#include <gtest/gtest.h>

#include "core/localization/case_folding.h"

namespace corvanta::playback {
namespace {

using library::MediaItem;
using library::MediaKind;
using Items = QueueDuplicates::Items;

// Kind defaults to audio, so the video cases have to name theirs. A duration of nullopt is an
// unknown length, which the cases keep apart from a length of zero, though neither lets two items
// match.
MediaItem media(std::string id, std::string title, std::optional<std::int64_t> seconds,
                MediaKind kind = MediaKind::audio) {
  return MediaItem({.id = std::move(id), .title = std::move(title), .kind = kind, .durationSeconds = seconds});
}

// The comma keeps ids of several letters apart, as in "p4k,other". An empty list gives an empty
// string, which is how the cases say that nothing was kept.
std::string ids(const Items& items) {
  std::string out;
  for (const auto& entry : items) out += (out.empty() ? "" : ",") + entry.id();
  return out;
}

TEST(QueueDuplicatesTest, NormalizeTitle) {
  struct Case {
    std::string title, expected;
  };
  const Case cases[] = {
      {"Artist - Song (Official Video) [1080p].mp4", "artist song"},
      {"Track 07 - 2019 remaster", "track remaster"},
      {"\xE2\x80\x8FSong\xE2\x80\x8E.MP3", "song"},           // direction marks, extension in upper case
      {"song.txt", "song txt"},                                // not a media extension
      {".mp3", "mp3"},                                         // a leading dot is no extension
      {"Live 320kbps HQ x265 10bit 2k", "live"},               //
      {"12345 Band", "12345 band"},                            // five digits are no bitrate
      {"\xD8\xA2\xD9\x87\xD9\x86\xDA\xAF \xDB\xB1\xDB\xB3\xDB\xB9\xDB\xB8",  // a Persian year is a number too
       localization::localeAwareLowerCase("\xD8\xA2\xD9\x87\xD9\x86\xDA\xAF")},
      {"Official Lyrics Video 2020", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(QueueDuplicates::normalizeTitle(c.title), c.expected) << c.title;
}

TEST(QueueDuplicatesTest, SimilarityTakesWordOverlapOrEditLikeness) {
  // The titles share no whole word, so the edit likeness decides: two letters added, over the
  // seven of the longer title, leaves 1 - 2/7, about 0.71.
  EXPECT_DOUBLE_EQ(QueueDuplicates::similarity("remix", "remixes"), 1.0 - 2.0 / 7.0);
  // Swapped words would cost many edits, but word overlap ignores order and gives the full 1.0.
  EXPECT_DOUBLE_EQ(QueueDuplicates::similarity("artist song", "song artist"), 1.0);
  EXPECT_DOUBLE_EQ(QueueDuplicates::similarity("", "song"), 0.0);
  // Two of the shorter title's three words are shared, giving 2/3. The edit likeness is lower:
  // three edits in seven characters leave about 0.57, so the larger of the two measures is the
  // answer.
  EXPECT_DOUBLE_EQ(QueueDuplicates::similarity("a b c", "a b x y"), 2.0 / 3.0);
  // One Persian letter is one UTF-16 unit but two UTF-8 bytes.
  EXPECT_DOUBLE_EQ(QueueDuplicates::similarity("\xD8\xA8\xD8\xA8", "\xD8\xA8\xD8\xAA"), 0.5);
}

TEST(QueueDuplicatesTest, DuplicatesNeedKindDurationAndTitle) {
  struct Case {
    const char* name;
    MediaItem a, b;
    bool duplicates;
  };
  // Video lengths may differ by one second either way, audio lengths not at all. A likeness of
  // 0.71, as between "remix" and "remixes", is too low, and titles that reduce to nothing match
  // nothing, not even each other.
  const Case cases[] = {
      {"extension and case", media("a", "Song.mp3", 200), media("b", "song", 200), true},
      {"audio a second apart", media("a", "Song.mp3", 200), media("b", "song", 201), false},
      {"video a second apart", media("a", "Song.mp4", 200, MediaKind::video),
       media("b", "song", 201, MediaKind::video), true},
      {"video a second before", media("a", "Song", 201, MediaKind::video), media("b", "song", 200, MediaKind::video),
       true},
      {"video two seconds apart", media("a", "Song", 200, MediaKind::video),
       media("b", "song", 202, MediaKind::video), false},
      {"other kind", media("a", "Song", 200), media("b", "song", 200, MediaKind::video), false},
      {"no duration", media("a", "Song", std::nullopt), media("b", "Song", std::nullopt), false},
      {"zero duration", media("a", "Song", 0), media("b", "Song", 0), false},
      {"title of noise only", media("a", "Official Video", 200), media("b", "official video", 200), false},
      {"one-word titles by edit likeness", media("a", "remix", 200), media("b", "remixes", 200), false},
      {"reposted with tags", media("a", "Artist - Song (Official Video) [1080p].mp4", 200),
       media("b", "ARTIST — song", 200), true},
  };
  for (const auto& c : cases) {
    const auto kept = QueueDuplicates::filter({c.a, c.b}, "");
    EXPECT_EQ(ids(kept), c.duplicates ? "a" : "a,b") << c.name;
    // Only additions come back, so a duplicate leaves an empty list here, where filter leaves "a".
    const auto added = QueueDuplicates::filterAdditions({c.a}, {c.b});
    EXPECT_EQ(ids(added), c.duplicates ? "" : "b") << c.name;
  }
}

TEST(QueueDuplicatesTest, FilterKeepsTheChosenItemElseTheBestQuality) {
  // The first three reduce to the same title and length and form one group; "other" shares the
  // length but not the title.
  const Items clips = {media("p720", "Clip 720p", 90, MediaKind::video), media("p4k", "Clip 4K", 90, MediaKind::video),
                       media("plain", "Clip", 90, MediaKind::video), media("other", "Another song", 90, MediaKind::video)};
  // The 4K entry wins on quality and takes its group's place ahead of "other". An id given as the
  // second argument outranks quality, but only within the group that holds it.
  EXPECT_EQ(ids(QueueDuplicates::filter(clips, "")), "p4k,other");
  EXPECT_EQ(ids(QueueDuplicates::filter(clips, "plain")), "plain,other");
  EXPECT_EQ(ids(QueueDuplicates::filter(clips, "other")), "p4k,other");
}

TEST(QueueDuplicatesTest, QualityScoreTakesTheFirstTierThatHits) {
  struct Case {
    std::string title;
    int score;
  };
  // UHD and QHD end in the letters that score 3 by themselves, yet they get 6 and 5, so the higher
  // tiers must be tried before plain HD. A title that names no quality scores 0.
  const Case cases[] = {{"Clip UHD", 6},      {"Clip 2160p", 6}, {"Clip 1440p", 5}, {"clip QHD", 5},
                        {"Clip FullHD", 3},   {"clip 1080p", 4}, {"Clip HD", 3},    {"480p", 2},
                        {"Clip 360P", 1},     {"Clip", 0}};
  for (const auto& c : cases) EXPECT_EQ(QueueDuplicates::qualityScore(media("x", c.title, 1)), c.score) << c.title;
}

TEST(QueueDuplicatesTest, LaterItemsMeetOnlyTheFirstMemberOfAGroup) {
  // The third title is alike to the second (3 edits in 29) but not to the first (5 in 29), and only
  // the first member of a group stands for it.
  const Items chain = {media("1", "the quick brown fox jumps", 100), media("2", "the quick brown fox jumped", 100),
                       media("3", "the quick brown fox jumpedxxx", 100)};
  // The second title is 2 edits in 26 from the first, a likeness of about 0.92, and is dropped.
  // The third reaches only about 0.83 against the first and stays.
  EXPECT_EQ(ids(QueueDuplicates::filter(chain, "")), "1,3");
}

TEST(QueueDuplicatesTest, FilterAdditionsKeepsTheFirstOfAlikeAdditions) {
  const Items existing = {media("e", "Old song", 150)};
  // "a3" repeats the existing song and "a2" repeats "a1". Although "a2" names 1080p it loses,
  // because among additions the first one stays whatever its quality.
  const Items additions = {media("a1", "New song", 120), media("a2", "new song 1080p", 120), media("a3", "Old Song.mp3", 150),
                           media("a4", "Other", 120)};
  EXPECT_EQ(ids(QueueDuplicates::filterAdditions(existing, additions)), "a1,a4");
  EXPECT_EQ(ids(QueueDuplicates::filterAdditions(existing, {})), "");
}

TEST(QueueDuplicatesTest, NothingDroppedGivesBackTheSameList) {
  Items items = {media("a", "One", 100), media("b", "Two", 100), media("c", "Three", std::nullopt)};
  // Moving a vector hands over its buffer, so an unchanged data address shows that the same list
  // came back and no entry was copied into a new one.
  const auto* storage = items.data();
  const auto filtered = QueueDuplicates::filter(std::move(items), "");
  EXPECT_EQ(filtered.data(), storage);

  Items additions = {media("d", "Four", 100), media("e", "Five", 100)};
  const auto* additionStorage = additions.data();
  const auto added = QueueDuplicates::filterAdditions(filtered, std::move(additions));
  EXPECT_EQ(added.data(), additionStorage);
}

}  // namespace
}  // namespace corvanta::playback
