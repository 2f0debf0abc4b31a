/*
 * Drives the consent routes through the application's own consent repository, and the telemetry
 * and crash report routes through plain posts. Both use the token of one sign-in, and the consent
 * steps build on each other: a grant must show in the next read, and a withdrawal must undo it.
 */
#include <gtest/gtest.h>

#include "core/network/soup_http_client.h"
#include "features/consent/data/forward_consent_repository.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::dev {
namespace {

using consent::ForwardConsent;
using consent::ForwardConsentScope;

class DevDiagnosticsRoutesTest : public ::testing::Test {
 protected:
  int post(const std::string& path, const std::string& body) { return host_.send("POST", path, token_, body).status; }

  test::DevServiceHost host_;
  // Has to be declared after host_, since members are initialised in order of declaration and this
  // one signs in through the host.
  const std::string token_ = host_.signIn();
};

TEST_F(DevDiagnosticsRoutesTest, KeepsConsentsAndAcceptsReportsAndEvents) {
  consent::HttpForwardConsentRepository repository(host_.service.baseUrl(), std::make_shared<network::SoupHttpClient>());
  EXPECT_EQ(corvanta::test::runTask(repository.read(token_, ForwardConsentScope::analytics)).get(), (ForwardConsent{false, 1}));
  EXPECT_EQ(corvanta::test::runTask(repository.grant(token_, ForwardConsentScope::analytics, 1)).get(), (ForwardConsent{true, 1}));
  EXPECT_TRUE(corvanta::test::runTask(repository.read(token_, ForwardConsentScope::analytics)).get().granted);
  // Granting one scope must leave the others as they were.
  EXPECT_FALSE(corvanta::test::runTask(repository.read(token_, ForwardConsentScope::crashReports)).get().granted);
  EXPECT_THROW(corvanta::test::runTask(repository.grant(token_, ForwardConsentScope::terms, 2)).get(), consent::ForwardConsentException);
  EXPECT_FALSE(corvanta::test::runTask(repository.withdraw(token_, ForwardConsentScope::analytics)).get().granted);

  EXPECT_EQ(post("/telemetry/events", R"({"events":[]})"), 202);
  EXPECT_EQ(post("/crash-reports", R"({"reports":[]})"), 202);
  // The body is valid JSON but has "events" where this route expects "reports", so it is refused
  // with 422 instead of being accepted unread.
  EXPECT_EQ(post("/crash-reports", R"({"events":[]})"), 422);
}

}  // namespace
}  // namespace corvanta::dev
