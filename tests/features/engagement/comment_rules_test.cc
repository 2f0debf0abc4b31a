// The comment thread's rules: shortest comment, author name and the report address.

#include <gtest/gtest.h>

#include "core/config/legal_uri.h"
#include "features/engagement/application/comment_rules.h"

namespace corvanta::engagement {
namespace {

// Trimming comes before the length check: "  a \n" is down to one character and gives nullopt,
// while "  ab  " is posted as "ab". The last case is two characters in four UTF-8 bytes and must
// come back unchanged.
TEST(CommentRulesTest, ShortestCommentIsTwoCharactersAfterTrimming) {
  struct Case {
    std::string text;
    std::optional<std::string> posted;
  } cases[] = {{"a", std::nullopt}, {"  a \n", std::nullopt}, {"", std::nullopt}, {"ab", "ab"}, {"  ab  ", "ab"},
               {"\u0628\u0647", "\u0628\u0647"}};
  for (const auto& c : cases) EXPECT_EQ(sendableComment(c.text), c.posted) << c.text;
}

// An empty last name counts as a missing one, so neither leaves a stray space beside the first
// name.
TEST(CommentRulesTest, AuthorNameLeavesOutEmptyParts) {
  EXPECT_EQ(commentAuthorName("Sara", std::string("Karimi")), "Sara Karimi");
  EXPECT_EQ(commentAuthorName("Sara", std::nullopt), "Sara");
  EXPECT_EQ(commentAuthorName("Sara", std::string("")), "Sara");
  EXPECT_EQ(commentAuthorName("", std::string("Karimi")), "Karimi");
  EXPECT_EQ(commentAuthorName("", std::nullopt), "");
}

TEST(CommentRulesTest, ReportAddressAddsEncodedParametersInThePageLanguage) {
  // The id holds a space, & and =, which become %20, %26 and %3D; left raw, the & would start a
  // second parameter named x.
  const std::string english = commentReportUri("en", "c 1&x=2");
  EXPECT_EQ(english, config::sitePage("/report") + "?reason=comment&entry=c%201%26x%3D2");
  const std::string persian = commentReportUri("fa", "c9");
  EXPECT_NE(persian.find("/fa/report?"), std::string::npos) << persian;
  EXPECT_NE(persian.find("reason=comment&entry=c9"), std::string::npos) << persian;
}

}  // namespace
}  // namespace corvanta::engagement
