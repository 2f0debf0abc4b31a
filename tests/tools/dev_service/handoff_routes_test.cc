// The stand-in service's hand-offs, driven by the application's own hand-off client from two devices.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/network/soup_http_client.h"
#include "features/playback/data/playback_handoff.h"
#include "tests/core/async/run_task.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::dev {
namespace {

using playback::HttpPlaybackHandoffRepository;
using playback::PlaybackHandoffRequest;

class DevHandoffRoutesTest : public ::testing::Test {
 protected:
  // One device of the demo account, told apart by `refreshToken`.
  std::unique_ptr<HttpPlaybackHandoffRepository> device(std::string refreshToken) {
    auto client = client_;
    std::string base = host_.service.baseUrl();
    std::string access = host_.signIn("+15550000001", refreshToken);
    return std::make_unique<HttpPlaybackHandoffRepository>([client, base, refreshToken, access] {
      HttpPlaybackHandoffRepository::Services services;
      services.tokens =
          std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{access});
      services.deviceToken = [refreshToken]() -> std::optional<std::string> { return refreshToken; };
      services.client = client;
      services.baseUrl = base;
      return services;
    });
  }

  test::DevServiceHost host_;
  std::shared_ptr<network::SoupHttpClient> client_ = std::make_shared<network::SoupHttpClient>();
};

TEST_F(DevHandoffRoutesTest, AHandoffIsOfferedToTheOtherDeviceAndMovesThroughItsStates) {
  auto phone = device("rt-phone");
  auto desk = device("rt-desk");
  auto sent = corvanta::test::runTask(phone->send(PlaybackHandoffRequest{
                                .destinationId = "desk", .mediaId = "m1", .kind = "audio", .positionMs = 90000,
                                .generation = "9b4c8f3e-0d6a-4c1e-8f7b-2a5d3c6e1f00"}))
                  .get();
  EXPECT_EQ(sent.state(), "pending");
  EXPECT_EQ(sent.position(), std::chrono::milliseconds(90000));
  EXPECT_FALSE(sent.expired(std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now())));

  // The sender is not offered its own hand-off.
  EXPECT_FALSE(corvanta::test::runTask(phone->inbox()).get().has_value());
  auto offer = corvanta::test::runTask(desk->inbox()).get();
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ(offer->id(), sent.id());

  EXPECT_TRUE(corvanta::test::runTask(desk->decide(sent.id(), "accept", "k1")).get());
  EXPECT_FALSE(corvanta::test::runTask(desk->decide(sent.id(), "accept", "k1")).get());
  EXPECT_TRUE(corvanta::test::runTask(desk->decide(sent.id(), "started", "k1")).get());
  EXPECT_EQ(corvanta::test::runTask(phone->read(sent.id())).get().state(), "started");
  EXPECT_FALSE(corvanta::test::runTask(desk->inbox()).get().has_value());

  auto unknown = corvanta::test::runTask(phone->read("nope"));
  EXPECT_FALSE(unknown.ok());
  auto bad = corvanta::test::runTask(phone->send(PlaybackHandoffRequest{.destinationId = "desk", .mediaId = "m1",
                                                               .kind = "image", .positionMs = 1, .generation = "g"}));
  EXPECT_FALSE(bad.ok());
}

}  // namespace
}  // namespace corvanta::dev
