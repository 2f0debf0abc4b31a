/*
 * Checks the links built for legal pages and for support contact, including the fallback to the
 * contact page when a user name is missing or malformed.
 */
#include "core/config/legal_uri.h"

#include <gtest/gtest.h>

namespace corvanta::config {
namespace {

TEST(LegalUri, AddsTheLanguagePrefixOnlyWhereItBelongs) {
  struct Case {
    const char* address;
    const char* language;
    const char* expected;
  };
  // Here fa and tr gain a prefix while en and de do not, and a path already under /ru/ is left
  // alone. Query and fragment stay behind the path.
  const Case cases[] = {
      {"https://corvanta.app/terms", "fa", "https://corvanta.app/fa/terms"},
      {"https://corvanta.app/terms", "en", "https://corvanta.app/terms"},
      {"https://corvanta.app/terms", "de", "https://corvanta.app/terms"},
      {"https://corvanta.app/ru/privacy", "fa", "https://corvanta.app/ru/privacy"},
      {"https://corvanta.app/roadmap?x=1#top", "tr", "https://corvanta.app/tr/roadmap?x=1#top"},
  };
  for (const auto& c : cases) EXPECT_EQ(legalUri(c.address, c.language), c.expected) << c.address << " " << c.language;
}

TEST(SupportContactUri, TakesOnlyValidUserNames) {
  const std::string contactFa = legalUri(sitePage("/contact"), "fa");
  EXPECT_EQ(supportContactUri(std::string("abc"), "fa"), "https://t.me/abc");
  EXPECT_EQ(supportContactUri(std::string(32, 'a'), "fa"), "https://t.me/" + std::string(32, 'a'));
  // Lengths 2 and 33 lie just outside the accepted 3 and 32. The newline case catches a check that
  // ignores a trailing line break.
  for (const std::string& bad : {std::string("ab"), std::string(33, 'a'), std::string("a-bc"), std::string("a.bc"), std::string("abc\n")})
    EXPECT_EQ(supportContactUri(bad, "fa"), contactFa) << bad;
  EXPECT_EQ(supportContactUri(std::nullopt, "fa"), contactFa);
  EXPECT_NE(contactFa.find("/fa/contact"), std::string::npos);
}

}  // namespace
}  // namespace corvanta::config
