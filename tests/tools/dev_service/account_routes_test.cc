#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/config/remote_config.h"
#include "core/json/json_reader.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::dev {
namespace {

class DevAccountRoutesTest : public ::testing::Test {
 protected:
  // With `authorised` false the token is empty, and the host then sends no authorization header.
  test::DevReply send(std::string method, std::string path, std::string body = {}, bool authorised = true) {
    return host_.send(std::move(method), path, authorised ? token_ : "", std::move(body));
  }

  test::DevServiceHost host_;
  // Signs in through host_, so it must stay declared after it.
  std::string token_ = host_.signIn();
};

TEST_F(DevAccountRoutesTest, TheClientConfigurationReadsAsAConfigurationWithAnIssueOfThisVersion) {
  auto reply = send("GET", "/client-config", {}, /*authorised=*/false);
  ASSERT_EQ(reply.status, 200);
  auto document = json::JsonDocument::parse(reply.body);
  auto config = config::RemoteConfig::fromJson(document.root().asObject(), "fa");
  EXPECT_TRUE(config.comments);
  EXPECT_FALSE(config.isDisabled(config::RemoteFeature::prefetch));
  ASSERT_EQ(config.issuesFor("1.0.0").size(), 1u);
  // The Persian text matches the "fa" given to fromJson above.
  EXPECT_EQ(config.issuesFor("1.0.0")[0].message, "نمایش تصویر گفت‌وگوهای تازه ممکن است چند دقیقه طول بکشد.");
}

TEST_F(DevAccountRoutesTest, TheAccountSettingsTakeKnownKeysOfTheRightTypeOnly) {
  EXPECT_EQ(send("GET", "/account/settings", {}, /*authorised=*/false).status, 401);
  // First a known key with a wrong value, then an unknown key; both get 422.
  EXPECT_EQ(send("PATCH", "/account/settings", R"({"playback_repeat":"sometimes"})").status, 422);
  EXPECT_EQ(send("PATCH", "/account/settings", R"({"volume":3})").status, 422);
  auto patched = send("PATCH", "/account/settings", R"({"playback_shuffle":true,"locale":"fa"})");
  ASSERT_EQ(patched.status, 200);
  // A separate GET shows that the change was stored and not merely echoed.
  auto read = nlohmann::json::parse(send("GET", "/account/settings").body);
  EXPECT_EQ(read["playback_shuffle"], true);
  EXPECT_EQ(read["locale"], "fa");
  // Never patched, so it shows that a patch leaves the other settings in place.
  EXPECT_EQ(read["discoverable_by_contacts"], true);
}

}  // namespace
}  // namespace corvanta::dev
