#include "core/localization/unicode_text.h"

#include <gtest/gtest.h>

namespace corvanta::localization {
namespace {

TEST(Graphemes, FirstAndCountKeepClustersWhole) {
  const struct {
    const char* text;
    const char* first;
    std::size_t count;
  } cases[] = {
      {"", "", 0},
      {"Ali", "A", 3},
      {"\u0639\u0644\u06CC", "\u0639", 3},                    // Persian letters
      {"e\u0301cole", "e\u0301", 5},                          // a letter with its combining accent
      {"\U0001F1EE\U0001F1F7 Iran", "\U0001F1EE\U0001F1F7", 6},  // a flag is two code points
      // A joined family (man, woman, girl, boy with zero-width joiners) is one character.
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 home",
       "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 6},
      {"\U0001F44D\U0001F3FD!", "\U0001F44D\U0001F3FD", 2},  // a skin tone stays with its emoji
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(firstGrapheme(c.text), c.first);
    EXPECT_EQ(graphemeCount(c.text), c.count);
  }
}

}  // namespace
}  // namespace corvanta::localization
