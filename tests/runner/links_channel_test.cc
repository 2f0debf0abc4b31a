/*
 * Checks how the runner passes a deep link to the application: a link stored in pending_link is
 * held until the application calls "ready", then goes out once as an "open" call. The fixture
 * plays the application's side, so connectChannels has to come before any call or count.
 */
#include "runner/links_channel.h"

#include <gtest/gtest.h>

#include "tests/runner/app_fixture.h"

namespace corvanta::test {
namespace {

using engine::EncodableValue;
using engine::MethodResponse;

class LinksChannelTest : public RunnerAppTest {
 protected:
  // received_ collects the calls of both channels, so only those named "open" are counted.
  int opens() const {
    int n = 0;
    for (const auto& c : received_) n += c.method == "open";
    return n;
  }
};

TEST_F(LinksChannelTest, APendingLinkWaitsForReadyAndGoesOutOnce) {
  connectChannels();
  app_->pending_link = g_strdup("corvanta://open/library");
  send_pending_link(app_);
  // Draining first lets a link sent too early arrive, so a count of zero means it was held back
  // and not merely still queued.
  drainMainLoop();
  EXPECT_EQ(opens(), 0);

  EXPECT_EQ(call(*appLinks_, "ready").kind, MethodResponse::Kind::success);
  runUntil([&] { return opens() == 1; });
  // A second "ready" must not repeat the link.
  EXPECT_EQ(call(*appLinks_, "ready").kind, MethodResponse::Kind::success);
  drainMainLoop();
  ASSERT_EQ(opens(), 1);
  EXPECT_EQ(received_[0].arguments, EncodableValue("corvanta://open/library"));
  EXPECT_EQ(app_->pending_link, nullptr);

  // After "ready" a new link goes out at once.
  app_->pending_link = g_strdup("corvanta://open/roadmap/4b1a3c1e-0000-4000-8000-000000000000");
  send_pending_link(app_);
  runUntil([&] { return opens() == 2; });
  EXPECT_EQ(received_[1].arguments, EncodableValue("corvanta://open/roadmap/4b1a3c1e-0000-4000-8000-000000000000"));
}

TEST_F(LinksChannelTest, OtherMethodsAreNotImplemented) {
  connectChannels();
  // "open" goes from the runner to the application; the other way it is unknown and must not count
  // as "ready".
  EXPECT_EQ(call(*appLinks_, "open", "corvanta://open/library").kind, MethodResponse::Kind::notImplemented);
  EXPECT_FALSE(app_->links_ready);
}

TEST(DeepLink, OnlyTheProgramsOwnOpenPrefixCounts) {
  EXPECT_TRUE(is_own_deep_link("corvanta://open/library"));
  EXPECT_FALSE(is_own_deep_link("corvanta://settings"));
  EXPECT_FALSE(is_own_deep_link("https://corvanta.app/open/library"));
  EXPECT_FALSE(is_own_deep_link("/home/user/song.mp3"));
  EXPECT_FALSE(is_own_deep_link(nullptr));
}

}  // namespace
}  // namespace corvanta::test
