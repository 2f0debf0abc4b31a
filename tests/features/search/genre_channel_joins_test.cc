/*
 * Drives channel joining through three callbacks: ask for consent, fetch a token, send the join.
 * Consent is answered either at once or through a completion the test holds, which makes the state
 * between tap and answer visible. Draining the main loop lets the tasks finish before the joining
 * and joined states are checked.
 */
#include "features/search/application/genre_channel_joins.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "core/async/awaiters.h"

#include "tests/support/main_loop.h"

namespace corvanta::search {
namespace {

async::Task<bool> genreJoinConsentOf(bool granted) { co_return granted; }
// Parks the completion in the caller's optional, so the task stays suspended until the test
// resolves it.
async::Task<bool> genreJoinConsentLater(std::optional<async::Completion<bool>>* answer) {
  auto start = [answer](async::Completion<bool> c) { answer->emplace(std::move(c)); };
  co_return co_await async::fromCallback<bool>(start);
}
async::Task<std::string> genreJoinToken() { co_return "t"; }
async::Task<void> genreJoinReply(bool fails) {
  if (fails) throw std::runtime_error("refused");
  co_return;
}

TEST(GenreChannelJoinsTest, ATapWhileJoiningStartsNothing) {
  int asked = 0;
  std::optional<async::Completion<bool>> answer;
  // Token and send callbacks can stay empty because consent is refused here, so the join ends
  // before either is needed.
  GenreChannelJoins joins({[&] {
                             ++asked;
                             return genreJoinConsentLater(&answer);
                           },
                           {},
                           {}});
  joins.join("e1");
  joins.join("e1");
  EXPECT_TRUE(joins.joining("e1"));
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(answer);
  // A refusal has to clear the joining mark without setting the joined one.
  answer->resolve(false);
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(joins.joining("e1"));
  EXPECT_FALSE(joins.joinedHere("e1"));
}

TEST(GenreChannelJoinsTest, ConsentGatesTheJoinAndAFailureCanBeTriedAgain) {
  struct Case {
    bool consent;
    bool fails;
    bool joined;
    int sent;
  };
  for (const Case& c : {Case{false, false, false, 0}, Case{true, true, false, 1}, Case{true, false, true, 1}}) {
    int sent = 0;
    GenreChannelJoins joins({[&] { return genreJoinConsentOf(c.consent); }, [] { return genreJoinToken(); },
                             [&](std::string token, std::string id) {
                               EXPECT_EQ(token, "t");
                               EXPECT_EQ(id, "e1");
                               ++sent;
                               return genreJoinReply(c.fails);
                             }});
    joins.join("e1");
    corvanta::test::drainMainLoop();
    EXPECT_FALSE(joins.joining("e1"));
    EXPECT_EQ(joins.joinedHere("e1"), c.joined);
    EXPECT_EQ(sent, c.sent);
    // The second tap doubles the sends unless the first one joined: refused consent gives 2 * 0 =
    // 0, a failed send 2 * 1 = 2, and a successful one stays at 1.
    joins.join("e1");
    corvanta::test::drainMainLoop();
    EXPECT_EQ(sent, c.joined ? c.sent : 2 * c.sent) << "joined listings are not joined again";
  }
}

}  // namespace
}  // namespace corvanta::search
