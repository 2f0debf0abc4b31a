/*
 * Checks how a media caption becomes a timeline, first line by line and then as a whole. Two line
 * readers split a line into an optional time and the remaining text, and their tables pin down
 * which stamps are accepted. The parse tests show how the stamped lines together decide between
 * lyrics, chapters and plain text, and the last test looks up the line for a playback position.
 */
#include "features/playback/domain/caption_timeline.h"

#include <gtest/gtest.h>

namespace corvanta::playback {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Zero acts as an unknown length: a stamp such as [00:04] is still accepted with it, so times are
// not held against an end.
constexpr microseconds kNoDuration{0};

TEST(CaptionTimelineTest, LrcLines) {
  struct Case {
    std::string line;
    std::optional<microseconds> time;
    std::string text;
  };
  // Digits after the seconds are a decimal fraction whether a dot or a colon leads them: .5 adds
  // 500 ms to 62 s, while :05 adds 50 ms. A line whose stamp is refused keeps its whole text,
  // brackets included.
  const Case cases[] = {
      {"[01:02.5] word", milliseconds(62'500), "word"},
      {"[1:02:05]", milliseconds(62'050), ""},
      {"[3:07]", seconds(187), ""},
      {"[00:10]", seconds(10), ""},
      {"[00:10.123]  two  spaces", milliseconds(10'123), "two  spaces"},
      {"[00:10]\xC2\xA0no-break", seconds(10), "no-break"},
      {"[001:10] x", std::nullopt, "[001:10] x"},       // three minute digits
      {"[00:1] x", std::nullopt, "[00:1] x"},           // one second digit
      {"[00:10.1234] x", std::nullopt, "[00:10.1234] x"},
      {"[00:10] a\rb", std::nullopt, "[00:10] a\rb"},   // a lone carriage return ends the match
      {"[\xDB\xB0\xDB\xB0:10] x", std::nullopt, "[\xDB\xB0\xDB\xB0:10] x"},  // only ASCII digits
  };
  for (const auto& c : cases) {
    const auto line = CaptionTimeline::lrcLine(c.line);
    EXPECT_EQ(line.time, c.time) << c.line;
    EXPECT_EQ(line.text, c.text) << c.line;
  }
}

TEST(CaptionTimelineTest, ChapterLines) {
  struct Case {
    std::string line;
    std::optional<microseconds> time;
    std::string text;
  };
  // Unlike in the bracketed form, a third number here turns the first into hours: 1:02:03 is 3600
  // + 120 + 3 = 3723 s. A separator is dropped only when space follows it, and a time that runs
  // straight into a letter is no time.
  const Case cases[] = {
      {"1:02:03 - Part two", seconds(3723), "Part two"},
      {"04:30) Outro", seconds(270), "Outro"},
      {"10:00 Intro", seconds(600), "Intro"},
      {"10:00Intro", std::nullopt, "10:00Intro"},
      {"10:00 \xE2\x80\x94 Dash", seconds(600), "Dash"},          // em dash
      {"0:05\xE2\x80\x93 En", seconds(5), "En"},                  // en dash right after the time
      {"0:05 | Bar", seconds(5), "Bar"},
      {"0:05: Colon", seconds(5), "Colon"},
      {"0:05 -Tight", seconds(5), "-Tight"},                      // the separator needs space after it
      {"0:05 -", seconds(5), "-"},                                // alone it is the text
      {"0:05 x", seconds(5), "x"},
      {"0:5 x", std::nullopt, "0:5 x"},
      {"100:05 x", std::nullopt, "100:05 x"},
      {"1:02:03x y", std::nullopt, "1:02:03x y"},
      {"1:02: after two numbers", seconds(62), "after two numbers"},
  };
  for (const auto& c : cases) {
    const auto line = CaptionTimeline::chapterLine(c.line);
    EXPECT_EQ(line.time, c.time) << c.line;
    EXPECT_EQ(line.text, c.text) << c.line;
  }
}

TEST(CaptionTimelineTest, KindDecision) {
  struct Case {
    const char* name;
    std::string caption;
    microseconds duration;
    CaptionKind kind;
    std::size_t lines;
  };
  // One stamp is not enough for a timed kind, times must strictly rise, and enough of the
  // non-blank lines must carry one: three of seven fail, four pass. A last time of 10 s is refused
  // for a 10 s item but accepted for an 11 s one.
  const Case cases[] = {
      {"empty", "", kNoDuration, CaptionKind::text, 0},
      {"blank lines", " \n\r\n\t\n", kNoDuration, CaptionKind::text, 0},
      {"one stamp", "[00:01] a\nb", kNoDuration, CaptionKind::text, 2},
      {"three of seven", "[00:01] a\n[00:02] b\n[00:03] c\nd\ne\nf\ng", kNoDuration, CaptionKind::text, 7},
      {"four of seven", "[00:01] a\n[00:02] b\n[00:03] c\n[00:04] d\ne\nf\ng", kNoDuration, CaptionKind::lyrics, 7},
      {"backwards lyrics", "[00:05] a\n[00:02] b", kNoDuration, CaptionKind::text, 2},
      {"equal times", "[00:05] a\n[00:05] b", kNoDuration, CaptionKind::text, 2},
      {"last at the duration", "[00:01] a\n[00:10] b", seconds(10), CaptionKind::text, 2},
      {"last before the duration", "[00:01] a\n[00:10] b", seconds(11), CaptionKind::lyrics, 2},
      {"chapters with CRLF", "Tracklist\r\n0:00 Intro\r\n3:10 - Song\r\n1:02:03 Outro", seconds(4000),
       CaptionKind::chapters, 4},
      {"chapters after the end", "0:00 Intro\n3:10 Song", seconds(100), CaptionKind::text, 2},
  };
  for (const auto& c : cases) {
    const auto timeline = CaptionTimeline::parse(c.caption, c.duration);
    EXPECT_EQ(timeline.kind(), c.kind) << c.name;
    EXPECT_EQ(timeline.lines().size(), c.lines) << c.name;
  }
}

TEST(CaptionTimelineTest, BackwardsLrcTimesAreTriedAsChapters) {
  // As lyrics the stamps go backwards; as chapters the second line's "0:01" is past the first.
  const auto timeline = CaptionTimeline::parse("[00:05] a\n0:01 b\n0:02 c\n[00:03] d", kNoDuration);
  EXPECT_EQ(timeline.kind(), CaptionKind::chapters);
  ASSERT_EQ(timeline.lines().size(), 4u);
  // A bracketed stamp is no chapter time, so this line stays untimed with its brackets in the
  // text. Two timed lines out of four are still enough for chapters.
  EXPECT_FALSE(timeline.lines()[0].time.has_value());
  EXPECT_EQ(timeline.lines()[0].text, "[00:05] a");
  EXPECT_EQ(timeline.lines()[1].text, "b");
}

TEST(CaptionTimelineTest, UntimedLinesKeepTheirPlacesAndCurrentIndexSkipsThem) {
  // The untimed lines hold indices 0 and 3, which puts the timed ones at 1, 2 and 4.
  const auto timeline = CaptionTimeline::parse("  intro words  \n[00:10] one\n[00:20] two\nchorus\n[00:40] four", kNoDuration);
  ASSERT_EQ(timeline.kind(), CaptionKind::lyrics);
  ASSERT_EQ(timeline.lines().size(), 5u);
  EXPECT_EQ(timeline.lines()[0].text, "intro words");
  EXPECT_FALSE(timeline.lines()[3].time.has_value());

  EXPECT_EQ(timeline.currentIndex(seconds(5)), std::nullopt);
  EXPECT_EQ(timeline.currentIndex(seconds(10)), 1u);
  // The latest line to have started by 30 s is the one at 20 s; "chorus" comes after it but has no
  // time to start at.
  EXPECT_EQ(timeline.currentIndex(seconds(30)), 2u);
  EXPECT_EQ(timeline.currentIndex(seconds(40)), 4u);
  EXPECT_EQ(timeline.currentIndex(seconds(999)), 4u);

  // A plain text caption has no current line, even though one of its lines starts with a stamp
  // that 5 s is already past.
  const auto text = CaptionTimeline::parse("just words\n[00:01] x", kNoDuration);
  EXPECT_EQ(text.kind(), CaptionKind::text);
  EXPECT_EQ(text.currentIndex(seconds(5)), std::nullopt);
}

}  // namespace
}  // namespace corvanta::playback
