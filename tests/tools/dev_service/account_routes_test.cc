#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/config/remote_config.h"
#include "core/json/json_reader.h"
#include "core/network/soup_http_client.h"
#include "tests/core/async/run_task.h"
#include "tools/dev_service/dev_service.h"

namespace corvanta::dev {
namespace {

struct Reply {
  int status = 0;
  std::string body;
};

async::Task<Reply> call(network::HttpClient* client, network::HttpRequest request) {
  auto response = co_await client->send(std::move(request));
  std::string body = co_await network::readAll(response.body);
  co_return Reply{response.status, std::move(body)};
}

class DevAccountRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerDefaultRoutes(service_);
    std::string error;
    ASSERT_TRUE(service_.listen(0, &error)) << error;
  }
  Reply send(std::string method, std::string path, std::string body = {}, bool authorised = true) {
    network::HttpRequest request;
    request.method = std::move(method);
    request.url = service_.baseUrl() + path;
    request.body = std::move(body);
    if (authorised) request.headers.set("authorization", "Bearer demo-token");
    return corvanta::test::runTask(call(&client_, std::move(request))).get();
  }

  DevService service_;
  network::SoupHttpClient client_;
};

TEST_F(DevAccountRoutesTest, TheClientConfigurationReadsAsAConfigurationWithAnIssueOfThisVersion) {
  auto reply = send("GET", "/client-config", {}, /*authorised=*/false);
  ASSERT_EQ(reply.status, 200);
  auto document = json::JsonDocument::parse(reply.body);
  auto config = config::RemoteConfig::fromJson(document.root().asObject(), "fa");
  EXPECT_TRUE(config.comments);
  EXPECT_FALSE(config.isDisabled(config::RemoteFeature::prefetch));
  ASSERT_EQ(config.issuesFor("1.0.0").size(), 1u);
  EXPECT_EQ(config.issuesFor("1.0.0")[0].message, "نمایش تصویر گفت‌وگوهای تازه ممکن است چند دقیقه طول بکشد.");
}

TEST_F(DevAccountRoutesTest, TheAccountSettingsTakeKnownKeysOfTheRightTypeOnly) {
  EXPECT_EQ(send("GET", "/account/settings", {}, /*authorised=*/false).status, 401);
  EXPECT_EQ(send("PATCH", "/account/settings", R"({"playback_repeat":"sometimes"})").status, 422);
  EXPECT_EQ(send("PATCH", "/account/settings", R"({"volume":3})").status, 422);
  auto patched = send("PATCH", "/account/settings", R"({"playback_shuffle":true,"locale":"fa"})");
  ASSERT_EQ(patched.status, 200);
  auto read = nlohmann::json::parse(send("GET", "/account/settings").body);
  EXPECT_EQ(read["playback_shuffle"], true);
  EXPECT_EQ(read["locale"], "fa");
  EXPECT_EQ(read["discoverable_by_contacts"], true);
}

}  // namespace
}  // namespace corvanta::dev
