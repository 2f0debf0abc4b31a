// The stand-in service's hand-offs, driven by the application's own hand-off client from two devices.

#include <gtest/gtest.h>
#include <glib.h>

#include <nlohmann/json.hpp>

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
    // The factory below is stored in the repository and may run after this function has returned,
    // so it captures copies: the shared client, the URL and both tokens.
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

  // Takes the request by value, because the coroutine may be suspended while it is still needed.
  // The body is read to its end here, so that the caller gets status and text together.
  async::Task<std::pair<int, std::string>> sendOffer(network::HttpRequest request) {
    auto response = co_await client_->send(std::move(request));
    std::string body = co_await network::readAll(response.body);
    co_return std::make_pair(response.status, std::move(body));
  }

  test::DevServiceHost host_;
  std::shared_ptr<network::SoupHttpClient> client_ = std::make_shared<network::SoupHttpClient>();
};

// Follows one hand-off from the phone to the desk: pending when sent, offered only to the
// receiver, accepted, then started, after which it is no longer in the inbox.
TEST_F(DevHandoffRoutesTest, AHandoffIsOfferedToTheOtherDeviceAndMovesThroughItsStates) {
  auto phone = device("rt-phone");
  auto desk = device("rt-desk");
  auto sent = corvanta::test::runTask(phone->send(PlaybackHandoffRequest{
                                .destinationId = "rt-desk", .mediaId = "m1", .kind = "audio", .positionMs = 90000,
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

  // The first acceptance returns true and the repeat with the same key returns false, so a caller
  // can tell whether its own call made the change. The same key is then used to report the start.
  EXPECT_TRUE(corvanta::test::runTask(desk->decide(sent.id(), "accept", "k1")).get());
  EXPECT_FALSE(corvanta::test::runTask(desk->decide(sent.id(), "accept", "k1")).get());
  EXPECT_TRUE(corvanta::test::runTask(desk->decide(sent.id(), "started", "k1")).get());
  // Read from the sender's side, which is how the phone learns that playback began on the other
  // device.
  EXPECT_EQ(corvanta::test::runTask(phone->read(sent.id())).get().state(), "started");
  EXPECT_FALSE(corvanta::test::runTask(desk->inbox()).get().has_value());

  // Refusals arrive as failed tasks, so these outcomes are examined with ok() and not unwrapped
  // with get().
  auto unknown = corvanta::test::runTask(phone->read("nope"));
  EXPECT_FALSE(unknown.ok());
  auto bad = corvanta::test::runTask(phone->send(PlaybackHandoffRequest{.destinationId = "desk", .mediaId = "m1",
                                                               .kind = "image", .positionMs = 1, .generation = "g"}));
  EXPECT_FALSE(bad.ok());
}

// The first half sends to the fake device and moves the service's clock to see it respond; the
// second has the fake device make an offer of its own.
TEST_F(DevHandoffRoutesTest, TheFakeDeviceTakesWhatIsSentAndOffersToTheLatestRealDevice) {
  const std::int64_t start = g_get_real_time() / G_USEC_PER_SEC;
  std::int64_t now = start;
  // The service reads its time from the local variable, so the test moves time by assigning to now
  // instead of waiting.
  host_.state.clock = [&now] { return now; };
  auto desk = device("rt-desk");

  // A raw access token is needed for the plain request below, as the repository keeps its own to
  // itself. Signing in with the same refresh token keeps it the same device.
  const std::string access = host_.signIn("+15550000001", "rt-desk");
  auto devices = nlohmann::json::parse(host_.send("GET", "/auth/sessions", access).body);
  bool fakeListed = false;
  for (const auto& d : devices["items"])
    if (d["device_id"] == kFakeDeviceId) fakeListed = d["platform"] == kFakeDevicePlatform;
  EXPECT_TRUE(fakeListed) << devices.dump();

  auto sent = corvanta::test::runTask(desk->send(PlaybackHandoffRequest{.destinationId = kFakeDeviceId,
                                                                        .mediaId = "m1",
                                                                        .kind = "audio",
                                                                        .positionMs = 5000,
                                                                        .generation = "g1"}))
                  .get();
  EXPECT_EQ(corvanta::test::runTask(desk->read(sent.id())).get().state(), "pending");
  // The state follows from the time passed since sending: pending at 0 seconds, accepted at 2 and
  // started at 4. No call from the fake device is involved.
  now = start + 2;
  EXPECT_EQ(corvanta::test::runTask(desk->read(sent.id())).get().state(), "accepted");
  now = start + 4;
  EXPECT_EQ(corvanta::test::runTask(desk->read(sent.id())).get().state(), "started");

  // The offer goes to the device seen last, and only to it.
  auto phone = device("rt-phone");
  network::HttpRequest offerRequest;
  offerRequest.method = "POST";
  // Built from the port, because this address is used as it stands and not through the hand-off
  // client.
  offerRequest.url = "http://127.0.0.1:" + std::to_string(host_.service.port()) + "/dev/handoff-offer";
  auto reply = corvanta::test::runTask(sendOffer(offerRequest)).get();
  ASSERT_EQ(reply.first, 201) << reply.second;
  auto offered = nlohmann::json::parse(reply.second);
  EXPECT_EQ(offered["destination_id"], "rt-phone");
  // The desk belongs to the same account but was not chosen, so its inbox stays empty.
  EXPECT_FALSE(corvanta::test::runTask(desk->inbox()).get().has_value());
  auto offer = corvanta::test::runTask(phone->inbox()).get();
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ(offer->id(), offered["id"].get<std::string>());
  // An offer from the fake device goes through the same two steps as one from a real device.
  EXPECT_TRUE(corvanta::test::runTask(phone->decide(offer->id(), "accept", "k")).get());
  EXPECT_TRUE(corvanta::test::runTask(phone->decide(offer->id(), "started", "k")).get());
}

}  // namespace
}  // namespace corvanta::dev
