#include <gtest/gtest.h>

#include "core/network/soup_http_client.h"
#include "features/consent/data/forward_consent_repository.h"
#include "tests/core/async/run_task.h"
#include "tools/dev_service/dev_service.h"

namespace corvanta::dev {
namespace {

using consent::ForwardConsent;
using consent::ForwardConsentScope;

class DevDiagnosticsRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerDefaultRoutes(service_);
    std::string error;
    ASSERT_TRUE(service_.listen(0, &error)) << error;
  }
  int post(const std::string& path, const std::string& body) {
    auto client = std::make_shared<network::SoupHttpClient>();
    network::HttpHeaders headers{{"authorization", "Bearer t"}, {"content-type", "application/json"}};
    return corvanta::test::runTask(client->post(service_.baseUrl() + path, headers, body)).get().status;
  }
  DevService service_;
};

TEST_F(DevDiagnosticsRoutesTest, KeepsConsentsAndAcceptsReportsAndEvents) {
  consent::HttpForwardConsentRepository repository(service_.baseUrl(), std::make_shared<network::SoupHttpClient>());
  EXPECT_EQ(corvanta::test::runTask(repository.read("t", ForwardConsentScope::analytics)).get(), (ForwardConsent{false, 1}));
  EXPECT_EQ(corvanta::test::runTask(repository.grant("t", ForwardConsentScope::analytics, 1)).get(), (ForwardConsent{true, 1}));
  EXPECT_TRUE(corvanta::test::runTask(repository.read("t", ForwardConsentScope::analytics)).get().granted);
  EXPECT_FALSE(corvanta::test::runTask(repository.read("t", ForwardConsentScope::crashReports)).get().granted);
  EXPECT_THROW(corvanta::test::runTask(repository.grant("t", ForwardConsentScope::terms, 2)).get(), consent::ForwardConsentException);
  EXPECT_FALSE(corvanta::test::runTask(repository.withdraw("t", ForwardConsentScope::analytics)).get().granted);

  EXPECT_EQ(post("/telemetry/events", R"({"events":[]})"), 202);
  EXPECT_EQ(post("/crash-reports", R"({"reports":[]})"), 202);
  EXPECT_EQ(post("/crash-reports", R"({"events":[]})"), 422);
}

}  // namespace
}  // namespace corvanta::dev
