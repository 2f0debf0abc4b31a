/*
 * Checks how links from outside are turned into a destination with an id, and back into a URI.
 * Parsing takes the whole string and yields nothing at the smallest deviation, while a separate
 * search picks a message link out of free text. The tables pair accepted forms with near misses,
 * so that loosening a rule shows up as a failure. The last test ties both directions together.
 */
#include "core/navigation/domain/incoming_link.h"

#include <gtest/gtest.h>

namespace corvanta::navigation {
namespace {

using D = LinkDestination;
// Lower-case form of the id; the test below has the same one in capitals.
constexpr const char* kUuid = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";

// Returns a new string by value, so a case can append more to it without touching the other cases.
std::string withUuid(const char* prefix) {
  std::string s(prefix);
  s.append(kUuid);
  return s;
}

TEST(IncomingLink, ParsesOwnLinksStrictly) {
  struct Case {
    std::string uri;
    std::optional<IncomingLink> expected;
  };
  // Capitals are accepted in an id and kept as received, while /Library with a capital is refused:
  // path words are compared exactly, ids are not normalised.
  const std::string upper = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
  const Case cases[] = {
      {"corvanta://open/library", IncomingLink{D::library, {}}},
      {"corvanta://open/sign-in", IncomingLink{D::signIn, {}}},
      {"corvanta://open/interest/ios", IncomingLink{D::platformInterest, "ios"}},
      {"corvanta://open/interest/windows", IncomingLink{D::platformInterest, "windows"}},
      {withUuid("corvanta://open/playlist/"), IncomingLink{D::playlist, kUuid}},
      {std::string("corvanta://open/media/").append(upper), IncomingLink{D::media, upper}},
      {withUuid("corvanta://open/roadmap/"), IncomingLink{D::roadmap, kUuid}},
      {"corvanta://open/library/", std::nullopt},
      {"corvanta://open/library?x=1", std::nullopt},
      {"corvanta://open/library#top", std::nullopt},
      {"corvanta://open/Library", std::nullopt},
      {"corvanta://open/signIn", std::nullopt},
      {"corvanta://open/interest/android", std::nullopt},
      {"corvanta://open/playlist/3f2504e04f89-11d3-9a0c-0305e82c3301", std::nullopt},
      {withUuid("corvanta://open/album/"), std::nullopt},
      {withUuid("corvanta://open/media/").append("/x"), std::nullopt},
      {"corvanta://user@open/library", std::nullopt},
      {"corvanta://open:1/library", std::nullopt},
      {"https://open/library", std::nullopt},
      {"", std::nullopt},
  };
  // Comparing whole optionals checks the destination and the id at once, and an expected nullopt
  // matches nothing but a refusal.
  for (const auto& c : cases) EXPECT_EQ(IncomingLink::parse(c.uri), c.expected) << c.uri;
}

TEST(IncomingLink, FindsExactlyOneTelegramMessageLink) {
  struct Case {
    std::string text;
    bool found;
  };
  // The message number ends at 2147483647, the largest signed 32-bit value, and one more is
  // refused. Leading zeros are refused in both the channel and the message number. A second web
  // address makes the choice ambiguous, so nothing is found even though the first one would do.
  const Case cases[] = {
      {"https://t.me/durov/2147483647", true},
      {"https://t.me/durov/2147483648", false},
      {"https://t.me/c/1234567890123/5", true},
      {"https://t.me/c/0123/5", false},
      {"https://t.me/durov/05", false},
      {"https://t.me/abc/5", false},                                   // user name of 3
      {std::string("https://t.me/").append(32, 'a').append("/5"), true},           // user name of 32
      {"https://t.me/1abc/5", false},                                  // starts with a digit
      {"see https://t.me/durov/12 here", true},
      {"https://t.me/durov/12 and https://example.com", false},       // two web addresses
      {"http://t.me/durov/12", false},
      {"https://t.me/durov/12/", false},
      {"https://t.me/durov/12?single", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IncomingLink::messageFromText(c.text).has_value(), c.found) << c.text;
  // The surrounding words are dropped and the bare link is returned.
  EXPECT_EQ(IncomingLink::messageFromText("look: https://t.me/durov/12 ok"), "https://t.me/durov/12");
  auto message = IncomingLink::parse("https://t.me/durov/12");
  // Stops the test here, because the next lines dereference the optional.
  ASSERT_TRUE(message);
  EXPECT_EQ(message->destination, D::message);
  EXPECT_EQ(message->id, "https://t.me/durov/12");
  // One leading space is enough for a refusal: parse() does not search or trim as
  // messageFromText() does.
  EXPECT_FALSE(IncomingLink::parse(" https://t.me/durov/12"));
}

TEST(IncomingLink, WritesBackWhatItReads) {
  for (std::string uri : {std::string("corvanta://open/library"), std::string("corvanta://open/sign-in"),
                          std::string("corvanta://open/interest/ios"), withUuid("corvanta://open/playlist/"),
                          withUuid("corvanta://open/media/"), withUuid("corvanta://open/roadmap/"),
                          std::string("https://t.me/c/42/7")}) {
    auto link = IncomingLink::parse(uri);
    ASSERT_TRUE(link) << uri;
    // Exact equality means that reading and writing must change together. A new destination needs
    // a line in this list as well.
    EXPECT_EQ(link->toUri(), uri);
  }
}

}  // namespace
}  // namespace corvanta::navigation
