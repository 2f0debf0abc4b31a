/*
 * Tests finding, among a list of titles, those that contain a given text. Hits are indexes in the
 * order the titles were added, one per title. A helper gathers the callback's hits into a vector,
 * so each case compares a whole result.
 */
#include "features/search/application/folded_titles.h"

#include <gtest/gtest.h>

namespace corvanta::search {
namespace {

std::vector<std::size_t> foldedTitlesHolding(const FoldedTitles& titles, std::string_view needle,
                                             std::size_t stopAfter = 100) {
  std::vector<std::size_t> hits;
  titles.forEachContaining(needle, [&](std::size_t i) {
    hits.push_back(i);
    // Returning false ends the walk: with a limit of 2, "jaz" gives 0 and 2 and leaves out title
    // 6.
    return hits.size() < stopAfter;
  });
  return hits;
}

TEST(FoldedTitlesTest, FindsEachHoldingTitleOnceInOrderAndNeverAcrossTwo) {
  FoldedTitles titles;
  for (std::string_view t : {"jazz", "", "azz jazz", "xa", "bx", "موسیقی", "jaz"}) titles.add(t);
  ASSERT_EQ(titles.size(), 7u);
  EXPECT_EQ(titles.at(2), "azz jazz");
  EXPECT_EQ(titles.at(1), "");
  struct Case {
    std::string_view needle;
    std::vector<std::size_t> hits;
  };
  // The last needle needs its explicit length: cut at the NUL it would be "z", which titles 0, 2
  // and 6 hold.
  for (const Case& c : {Case{"azz", {0, 2}},            // two hits in one title count once
                        Case{"ab", {}},                 // "xa" then "bx" do not join
                        Case{"jaz", {0, 2, 6}},         // the last title, up to the buffer's end
                        Case{"سیق", {5}},
                        Case{"", {0, 1, 2, 3, 4, 5, 6}},
                        Case{std::string_view("z\0j", 3), {}}}) {
    EXPECT_EQ(foldedTitlesHolding(titles, c.needle), c.hits) << c.needle;
  }
  EXPECT_EQ(foldedTitlesHolding(titles, "jaz", 2), (std::vector<std::size_t>{0, 2}));
  titles.clear();
  EXPECT_TRUE(foldedTitlesHolding(titles, "").empty());
}

}  // namespace
}  // namespace corvanta::search
