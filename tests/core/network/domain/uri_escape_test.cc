/*
 * Pins down percent-encoding for query text and path segments, and how a query is joined to a URL.
 */
#include "core/network/domain/uri_escape.h"

#include <gtest/gtest.h>

namespace corvanta::network {

TEST(UriEscape, EncodesEverythingOutsideTheUnreservedSet) {
  struct Case {
    std::string_view text;
    std::string query;
    std::string segment;
  };
  // Dots are unreserved, so they pass through, except when a whole segment is one or two dots,
  // which URL parsers resolve as a path step.
  const Case cases[] = {
      {"Az09-._~", "Az09-._~", "Az09-._~"},
      {"a/../b c?x#y%&=+", "a%2F..%2Fb%20c%3Fx%23y%25%26%3D%2B", "a%2F..%2Fb%20c%3Fx%23y%25%26%3D%2B"},
      {"\xD8\xB3", "%D8%B3", "%D8%B3"},  // UTF-8 bytes, upper-case hex
      {".", ".", "%2E"},
      {"..", "..", "%2E%2E"},
      {"...", "...", "..."},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percentEncode(c.text), c.query) << c.text;
    EXPECT_EQ(encodePathSegment(c.text), c.segment) << c.text;
  }
}

TEST(UriEscape, AQueryKeepsItsOrderAndEncodesNamesAndValues) {
  EXPECT_EQ(withQuery("https://h/p", {}), "https://h/p");
  // Pairs are neither merged nor sorted: both q entries stay, and the empty value keeps its equals
  // sign.
  EXPECT_EQ(withQuery("https://h/p", {{"q", "a&b=c"}, {"a b", ""}, {"q", "2"}}), "https://h/p?q=a%26b%3Dc&a%20b=&q=2");
}

}  // namespace corvanta::network
