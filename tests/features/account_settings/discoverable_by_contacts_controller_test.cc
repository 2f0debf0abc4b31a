/*
 * Checks the switch that lets contacts find the user, which, unlike settings that may wait in the
 * pending list, changes on screen only after the service accepts it. The tests put a value or a
 * refusal into the fixture's service, drive the controller through setEnabled() and retry(), and
 * compare the shown value with the requests sent. A refused value is remembered for retry(), which
 * reads the account first and sends a PATCH only if the value still differs.
 */
#include "features/account_settings/application/discoverable_by_contacts_controller.h"

#include "tests/features/account_settings/account_settings_fixture.h"

namespace corvanta::account_settings {
namespace {

using corvanta::test::runUntil;
using corvanta::test::ScriptedResponse;

class DiscoverableTest : public test::AccountSettingsFixture {
 protected:
  const state::AsyncValue<bool>& shown() {
    runUntil([&] { return !container_->read(discoverableByContactsControllerProvider).isLoading(); });
    return container_->read(discoverableByContactsControllerProvider);
  }
  DiscoverableByContactsController& discoverable() {
    return container_->controller(discoverableByContactsControllerProvider);
  }
};

TEST_F(DiscoverableTest, TheAccountsValueIsShownTrueWhenAbsentOrNullAndAnythingElseIsAnError) {
  struct Case {
    nlohmann::json account;
    int status;
    std::optional<bool> value;  // none: an error
  };
  // The last row shows that the status decides before the body: it carries a valid false, yet the
  // 500 makes it an error.
  const std::vector<Case> cases = {
      {nlohmann::json::object(), 200, true},
      {{{"discoverable_by_contacts", nullptr}}, 200, true},
      {{{"discoverable_by_contacts", false}}, 200, false},
      {{{"discoverable_by_contacts", "no"}}, 200, std::nullopt},
      {{{"discoverable_by_contacts", false}}, 500, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account.dump());
    account_ = c.account;
    getStatus_ = c.status;
    // A fresh container for each row; the previous controller would go on showing the value it has
    // already read.
    start();
    const auto& value = shown();
    EXPECT_EQ(value.hasError(), !c.value.has_value());
    if (c.value) {
      EXPECT_EQ(*value.valueOrNull(), *c.value);
    }
  }
}

TEST_F(DiscoverableTest, AChangeShowsOnlyOnceAcceptedAndARefusedOneIsRetriedUnlessTheServiceHasItAlready) {
  account_ = {{"discoverable_by_contacts", true}};
  ASSERT_EQ(*shown().valueOrNull(), true);

  // Refused: the previous value stays and the error reaches the caller.
  patchAnswer_ = ScriptedResponse::json(500, R"({"detail":"busy"})");
  std::optional<async::Outcome<void>> outcome;
  async::TaskScope tasks;
  async::spawn(tasks, discoverable().setEnabled(false), [&](async::Outcome<void> o) { outcome = std::move(o); });
  EXPECT_EQ(*shown().valueOrNull(), true) << "no change before the service answers";
  ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
  EXPECT_FALSE(outcome->ok());
  EXPECT_EQ(*shown().valueOrNull(), true);
  // An optional holding false, which is not the same as an empty one: false is the value to send
  // again, nullopt means there is nothing to retry.
  EXPECT_EQ(discoverable().retryValue(), false);
  EXPECT_EQ(patches().back(), R"({"discoverable_by_contacts":false})");
  EXPECT_TRUE(pending().empty()) << "never recorded as pending";

  // The refused change arrived after all: the retry only reads.
  account_["discoverable_by_contacts"] = false;
  // patchAnswer_ still refuses with 500 here, so a retry that sent a PATCH would fail as well as
  // raise the count.
  const auto patchesBefore = server_.count("PATCH", kPath);
  ASSERT_TRUE(run(discoverable().retry()).ok());
  EXPECT_EQ(*shown().valueOrNull(), false);
  EXPECT_EQ(discoverable().retryValue(), std::nullopt);
  EXPECT_EQ(server_.count("PATCH", kPath), patchesBefore);
  ASSERT_TRUE(run(discoverable().retry()).ok()) << "nothing to retry";

  // Refused again, then retried for real.
  ASSERT_FALSE(run(discoverable().setEnabled(true)).ok());
  patchAnswer_.reset();
  ASSERT_TRUE(run(discoverable().retry()).ok());
  EXPECT_EQ(*shown().valueOrNull(), true);
  EXPECT_EQ(discoverable().retryValue(), std::nullopt);
  EXPECT_EQ(account_["discoverable_by_contacts"], true);
}

}  // namespace
}  // namespace corvanta::account_settings
