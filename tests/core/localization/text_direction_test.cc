#include "core/localization/text_direction.h"

#include <gtest/gtest.h>

namespace corvanta::localization {
namespace {

TEST(BidiIsolate, WrapsNonEmptyTextsOnly) {
  EXPECT_EQ(bidiIsolate(""), "");
  EXPECT_EQ(bidiIsolate("abc"), "\u2068abc\u2069");
  EXPECT_EQ(bidiIsolateJoin({"Ali", "", "\u0633\u0627\u0631\u0627"}, ", "),
            "\u2068Ali\u2069, , \u2068\u0633\u0627\u0631\u0627\u2069");
  EXPECT_EQ(bidiIsolateJoin({}, ", "), "");
}

TEST(DetectTextDirection, CountsTheWordsThatCarryADirection) {
  constexpr auto ltr = TextDirection::ltr;
  constexpr auto rtl = TextDirection::rtl;
  const struct {
    const char* text;
    TextDirection expected;
  } cases[] = {
      {"", ltr},
      {"   ", ltr},
      {"123 !?", ltr},  // nothing decides
      {"\u0633\u0644\u0627\u0645 \u062F\u0646\u06CC\u0627 Hello", rtl},  // two Persian words, one Latin
      {"Hello \u0633\u0644\u0627\u0645 world", ltr},                      // one Persian, two Latin: 33 %
      {"\u0634\u0628 1402 2024", rtl},                                   // numbers count for neither side
      {"\u05E9\u05DC\u05D5\u05DD", rtl},                                 // Hebrew
      {"\uFEB3\uFEE0\uFEE1", rtl},                                       // Arabic presentation forms
      // A word is decided by its first strongly directed character.
      {"(\u0645\u062A\u0646)abc", rtl},
      {"abc\u0645\u062A\u0646", ltr},
      // A plain-http address counts for neither: one Persian word against none.
      {"http://example.com hi \u0633\u0644\u0627\u0645", rtl},   // one of two words
      {"https://example.com hi \u0633\u0644\u0627\u0645", ltr},  // one of three
      // Two of five is exactly 40 %, not more.
      {"\u0627 \u0628 c d e", ltr},
      {"\u0627 \u0628 \u067E c d e f", rtl},    // three of seven
      {"\u0627 \u0628 \u067E c d e f g", ltr},  // three of eight
      {"\u0627 \u0628 \u067E c d", rtl},
      {"\u0627\t\u0628\u00A0c", rtl},  // any white space separates words
  };
  for (const auto& c : cases) EXPECT_EQ(detectTextDirection(c.text), c.expected) << c.text;
}

// Facts are joined with a dot where digits are Latin (Arabic pages write them too) and with the
// Arabic comma beside Persian digits; a right-to-left language opens a line of more than one fact
// with its mark, so a Latin first fact does not turn the line around.
TEST(JoinFacts, TheSeparatorOfTheLanguagesDigitsAndTheMarkOfARightToLeftOne) {
  const struct {
    const char* locale;
    std::vector<std::string> facts;
    std::string expected;
  } cases[] = {
      {"en", {"Ava", "4:07"}, "\u2068Ava\u2069 \u00b7 \u20684:07\u2069"},
      {"ru", {"Ava", "4:07"}, "\u2068Ava\u2069 \u00b7 \u20684:07\u2069"},
      {"fa", {"Ava", "\u06f4:\u06f0\u06f7"}, "\u200F\u2068Ava\u2069\u060c \u2068\u06f4:\u06f0\u06f7\u2069"},
      {"fa_AF", {"\u06f1\u06f0", "\u0622\u0630\u0631"}, "\u200F\u2068\u06f1\u06f0\u2069\u060c \u2068\u0622\u0630\u0631\u2069"},
      {"ar_EG", {"Ava", "4:07"}, "\u200F\u2068Ava\u2069 \u00b7 \u20684:07\u2069"},
      {"fa", {"Ava"}, "\u2068Ava\u2069"},
      {"fa", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(joinFacts(c.facts, c.locale), c.expected) << c.locale << " " << c.facts.size();
}

}  // namespace
}  // namespace corvanta::localization
