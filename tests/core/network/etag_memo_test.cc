/*
 * Stores answers in an EtagMemo until its byte budget overflows, and checks which key is dropped
 * and how many bytes stay counted. The answer stored longest ago goes first, and storing a key
 * again makes it the newest. Two shorter tests cover the header map, where names match in any
 * letter case, and the rules that turn a list of transports into link and metered flags.
 */
#include "core/network/etag_memo.h"

#include <gtest/gtest.h>

#include "core/network/http_headers.h"
#include "core/network/link_transports.h"

namespace corvanta::network {
namespace {

EtagMemo::Answer answerOf(size_t bytes, std::string tag = "\"t\"") { return {std::move(tag), std::string(bytes, 'x'), {}}; }

TEST(EtagMemo, EightFullAnswersFitAndANinthEvictsTheFirstStored) {
  EtagMemo memo;
  // An answer of exactly kPerAnswerLimit bytes is still accepted, and eight of them fill the
  // default budget to the last byte.
  for (int i = 0; i < 8; ++i) memo.remember("k" + std::to_string(i), answerOf(EtagMemo::kPerAnswerLimit));
  EXPECT_EQ(memo.size(), 8u);
  EXPECT_EQ(memo.bytesHeld(), EtagMemo::kDefaultBudget);
  memo.remember("k8", answerOf(EtagMemo::kPerAnswerLimit));
  EXPECT_EQ(memo.find("k0"), nullptr);
  EXPECT_NE(memo.find("k1"), nullptr);
  EXPECT_NE(memo.find("k8"), nullptr);
  EXPECT_EQ(memo.bytesHeld(), EtagMemo::kDefaultBudget);
}

TEST(EtagMemo, StoringAgainMovesToTheEndAndForgetReleasesBytes) {
  EtagMemo memo(300);
  memo.remember("a", answerOf(100));
  memo.remember("b", answerOf(100));
  memo.remember("a", answerOf(100, "\"new\""));  // now newest
  // 100 + 100 + 150 is 350, over the budget of 300; dropping b leaves 250.
  memo.remember("c", answerOf(150));             // evicts b, the oldest
  EXPECT_EQ(memo.find("b"), nullptr);
  EXPECT_EQ(memo.find("a")->etag, "\"new\"");
  memo.forget("a");
  // Body bytes are what counts: c's tag adds nothing to its 150.
  EXPECT_EQ(memo.bytesHeld(), 150u);
  memo.clear();
  EXPECT_EQ(memo.size(), 0u);
  EXPECT_EQ(memo.bytesHeld(), 0u);
}

TEST(EtagMemo, KeysSeparateAccounts) {
  EXPECT_NE(EtagMemo::keyFor("https://s/api/v1/x", "Bearer a"), EtagMemo::keyFor("https://s/api/v1/x", "Bearer b"));
  // Both pairs join to "uab", so a key made by plain concatenation would mix them up.
  EXPECT_NE(EtagMemo::keyFor("u", "ab"), EtagMemo::keyFor("ua", "b"));
}

TEST(HttpHeaders, NamesCompareWithoutLetterCase) {
  HttpHeaders h{{"X-Client-Version", "9"}};
  h.setIfAbsent("x-client-version", "1.0.0");
  h.setIfAbsent("X-Client-Platform", "linux");
  EXPECT_EQ(h.get("X-CLIENT-VERSION"), "9");
  EXPECT_EQ(h.fields().size(), 2u);
  h.set("x-client-version", "2");
  EXPECT_EQ(h.fields().size(), 2u);
  EXPECT_EQ(h.getOr("X-Client-Version"), "2");
  h.remove("X-CLIENT-PLATFORM");
  EXPECT_FALSE(h.has("x-client-platform"));
}

TEST(LinkTransports, LinkAndMeteredRules) {
  using T = LinkTransport;
  struct Case {
    std::vector<T> transports;
    bool link, metered;
  };
  // Wifi makes a list unmetered even beside mobile; vpn or bluetooth alone is a link but metered,
  // and an empty list is treated like none.
  const Case cases[] = {
      {{T::wifi, T::mobile}, true, false}, {{T::mobile}, true, true}, {{T::ethernet}, true, false},
      {{T::vpn}, true, true},              {{T::bluetooth}, true, true}, {{T::none}, false, true},
      {{}, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hasLink(c.transports), c.link);
    EXPECT_EQ(isMeteredTransport(c.transports), c.metered);
  }
}

}  // namespace
}  // namespace corvanta::network
