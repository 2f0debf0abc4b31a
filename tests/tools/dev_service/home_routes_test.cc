// The stand-in service's Home layout, driven by the application's layout controller.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/features/home/application/home_layout_fixture.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::home::test {
namespace {

// Drives the layout fixture's controller over real requests to a running host. The base SetUp runs
// first, so the address and token assigned after it are the ones left standing when a test body
// begins.
class DevHomeRoutesTest : public HomeLayoutFixture {
 protected:
  void SetUp() override {
    HomeLayoutFixture::SetUp();
    baseUrl_ = host_.service.baseUrl();
    token_ = host_.signIn();
  }
  // As a member of the derived class, the host is destroyed before the base fixture's own members
  // are.
  corvanta::test::DevServiceHost host_;
};

TEST_F(DevHomeRoutesTest, TheLayoutLoadsAndEveryEditRoundTrips) {
  ASSERT_TRUE(loaded().hasValue());
  // A copy, because the edits below change what shown() returns and the later checks compare
  // against this starting point.
  const HomeLayout first = shown();
  EXPECT_EQ(first.maxEnabled, 8);
  // Strictly between 0 and 8: there is a shelf to show, and room for the one that is switched on
  // next.
  EXPECT_GT(first.enabledCount(), 0);
  EXPECT_LT(first.enabledCount(), 8);
  EXPECT_EQ(stored(), host_.send("GET", "/account/home-layout", token_).body);

  ASSERT_TRUE(run(controller().setEnabled("rediscover", true)).ok());
  ASSERT_TRUE(run(controller().reorder(0, 2)).ok());
  ASSERT_TRUE(run(controller().addPlaylistToShelf("p1", "playlist_merge")).ok());
  ASSERT_TRUE(run(controller().setDiscoveryChatIds({5, 6})).ok());
  const HomeLayout now = shown();
  EXPECT_NE(now.version, first.version);
  // Moving index 0 to index 2 must carry the old first shelf there.
  EXPECT_EQ(now.shelves[2].key, first.shelves[0].key);
  EXPECT_EQ(now.playlistIdsFor("playlist_merge"), std::vector<std::string>{"p1"});
  EXPECT_EQ(now.discoveryChatIds, (std::vector<std::int64_t>{5, 6}));
  // Of the four edits only setEnabled may change this count, so a rise of exactly one also shows
  // that "rediscover" started off.
  EXPECT_EQ(now.enabledCount(), first.enabledCount() + 1);

  // Another device changes the layout: the next edit meets a conflict and applies itself again.
  auto theirs = nlohmann::json::parse(*stored());
  const std::string stale = now.version;
  auto body = nlohmann::json{{"version", stale}, {"shelves", theirs["shelves"]}};
  // Flipping the flag makes the outside edit recognisable: the same value must still be on shelf 0
  // after the controller's own edit.
  body["shelves"][0]["enabled"] = !body["shelves"][0]["enabled"].get<bool>();
  ASSERT_EQ(host_.send("PUT", "/account/home-layout", token_, body.dump()).status, 200);
  // The body is identical, but the PUT before it moved the layout past the version it names, so it
  // now conflicts.
  EXPECT_EQ(host_.send("PUT", "/account/home-layout", token_, body.dump()).status, 409);
  ASSERT_TRUE(run(controller().setEnabled("saved", true)).ok());
  EXPECT_EQ(shown().shelves[0].enabled, body["shelves"][0]["enabled"].get<bool>());
  EXPECT_EQ(stored(), host_.send("GET", "/account/home-layout", token_).body);
}

TEST_F(DevHomeRoutesTest, AKnownTagIsAnsweredNotModified) {
  auto tagged = [&](const std::string& etag) {
    network::HttpHeaders headers;
    headers.set("if-none-match", etag);
    return host_.send("GET", "/account/home-layout", token_, {}, headers).status;
  };
  ASSERT_TRUE(loaded().hasValue());
  // The quotes belong to the tag, so they are escaped into the header value. No edit has been made
  // yet, which is why the tag still ends in 1.
  EXPECT_EQ(tagged("\"home-layout-1\""), 304);
  EXPECT_EQ(tagged("\"other\""), 200);
  EXPECT_EQ(host_.send("GET", "/account/home-layout", "").status, 401);
  EXPECT_EQ(host_.send("PUT", "/account/home-layout", token_, R"({"version":"1","shelves":[{"key":1}]})").status, 422);
}

TEST_F(DevHomeRoutesTest, ANewSourceGroupGetsItsShelfOnWhileThereIsRoom) {
  auto layout = [&] { return nlohmann::json::parse(host_.send("GET", "/account/home-layout", token_).body); };
  auto create = [&](const std::string& name) {
    auto answer = host_.send("POST", "/telegram/source-groups", token_, nlohmann::json{{"name", name}}.dump());
    EXPECT_EQ(answer.status, 201);
    return nlohmann::json::parse(answer.body)["id"].get<std::string>();
  };
  auto shelfOf = [](const nlohmann::json& shown, const std::string& key) {
    for (const auto& shelf : shown["shelves"])
      if (shelf["key"] == key) return shelf;
    // A null value for an absent shelf lets the caller's is_object() check fail with the group's
    // id instead of reading a wrong shelf.
    return nlohmann::json();
  };
  const auto before = layout();
  int on = 0;
  for (const auto& shelf : before["shelves"]) on += shelf["enabled"].get<bool>() ? 1 : 0;
  std::vector<std::string> ids;
  // Creates one group more than fits. With 5 shelves on, i runs from 5 to 8 and makes four groups:
  // three bring the count to 8 and the fourth must stay off.
  for (int i = on; i <= 8; ++i) ids.push_back(create("Shelf " + std::to_string(i)));
  const auto after = layout();
  EXPECT_NE(after["version"], before["version"]);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto shelf = shelfOf(after, "custom:" + ids[i]);
    ASSERT_TRUE(shelf.is_object()) << ids[i];
    // The shelves fill the room left; the one past the most allowed stays off.
    EXPECT_EQ(shelf["enabled"].get<bool>(), i + 1 < ids.size()) << ids[i];
  }
  EXPECT_EQ(host_.send("POST", "/telegram/source-groups", token_, "{}").status, 422);
  // A refused creation must not touch the layout, so the version stays the same.
  EXPECT_EQ(layout()["version"], after["version"]);
}

}  // namespace
}  // namespace corvanta::home::test
