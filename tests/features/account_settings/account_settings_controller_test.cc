/*
 * Checks how settings travel between the device's own stores and the account. A push records its
 * key as pending, sends a PATCH and forgets the key once the answer is accepted; building the
 * controller sends what is pending, then reads the account and adopts its values. Most tests bring
 * the controller up with built(), clear the recorded requests, act, and compare the PATCH bodies
 * and pending keys. start() is called again for a fresh controller, with the scripted answers and
 * account set beforehand, because the build uses them.
 */
#include "features/account_settings/application/account_settings_controller.h"

#include "core/refresh/stale_refresh.h"
#include "features/playback/application/playback_preference_controllers.h"
#include "tests/features/account_settings/account_settings_fixture.h"

namespace corvanta::account_settings {
namespace {

using corvanta::test::runUntil;
using corvanta::test::ScriptedResponse;
using Strings = std::vector<std::string>;

// Both users sit at namespace scope, so lambdas without a capture can take their addresses. An
// empty optional means that nobody is signed in.
const std::optional<std::string> kNobody;
const std::optional<std::string> kUser42 = "42";

class AccountSettingsTest : public test::AccountSettingsFixture {
 protected:
  // Looked up on each call, so after the container is replaced it gives the new one's preferences.
  std::shared_ptr<playback::PlaybackPreferences> playback() {
    return container_->read(playback::playbackPreferencesProvider);
  }
  // Runs a read to its end and unwraps the outcome, so it is meant for tasks that are expected to
  // succeed.
  template <typename T>
  T value(async::Task<T> task) {
    return run(std::move(task)).get();
  }
};

TEST_F(AccountSettingsTest, EveryOwnersChangeIsPushedInItsOwnWordsAndForgottenOnceAccepted) {
  ASSERT_TRUE(built().hasValue());
  // Drops the requests made while building, so the first one recorded from here on is a PATCH.
  server_.clearRequests();

  ASSERT_TRUE(run(container_->controller(playback::skipDuplicatesControllerProvider).setEnabled(false)).ok());
  // No minimum is sent as an explicit null, because leaving the key out would mean that it has not
  // changed.
  ASSERT_TRUE(run(container_->controller(playback::minimumDurationControllerProvider).setSeconds(std::nullopt)).ok());
  ASSERT_TRUE(run(container_->controller(playback::downloadsWifiOnlyControllerProvider).setEnabled(false)).ok());
  auto& appearance = container_->controller(appearance::appearanceControllerProvider);
  ASSERT_TRUE(run(appearance.setLocale(appearance::Locale{"fa", ""})).ok());
  ASSERT_TRUE(run(appearance.setLocale(std::nullopt)).ok());
  // With sync off the change stays on the device, so no body with "ru" appears in the list below.
  ASSERT_TRUE(run(appearance.setLocale(appearance::Locale{"ru", ""}, /*sync=*/false)).ok());
  AccountSettingsPush all;
  // The field is an optional inside an optional: the outer one says that the locale is part of the
  // push, the inner empty one that it is null. Assigning std::nullopt directly would clear the
  // outer one and leave the key out.
  all.locale = std::optional<std::string>();
  all.skipDuplicates = true;
  // Zero seconds and no minimum are the same to the account: both are sent as null.
  all.minimumDurationSeconds = std::optional<std::int64_t>(0);
  all.shuffle = false;
  all.repeatMode = "all";
  all.homeNewSeenAt = "2026-01-01T00:00:00.000Z";
  all.downloadsWifiOnly = true;
  ASSERT_TRUE(run(controller().push(all)).ok());
  ASSERT_TRUE(run(controller().push(AccountSettingsPush{})).ok()) << "an empty push sends nothing";

  // Eight calls make six bodies: the unsynced locale and the empty push send nothing. The full
  // push goes out as one PATCH, with its keys in a fixed order.
  EXPECT_EQ(patches(), (Strings{
                           R"({"playback_skip_duplicates":false})",
                           R"({"playback_minimum_duration_seconds":null})",
                           R"({"downloads_wifi_only":false})",
                           R"({"locale":"fa"})",
                           R"({"locale":null})",
                           R"({"locale":null,"playback_skip_duplicates":true,"playback_minimum_duration_seconds":null,)"
                           R"("playback_shuffle":false,"playback_repeat":"all","home_new_seen_at":"2026-01-01T00:00:00.000Z",)"
                           R"("downloads_wifi_only":true})",
                       }));
  const auto& first = server_.requests().front();
  EXPECT_EQ(first.path, kPath) << "one trailing slash of the base URL is dropped";
  EXPECT_EQ(first.header("authorization"), "Bearer tok");
  EXPECT_EQ(first.header("content-type"), "application/json");
  EXPECT_EQ(store_->getStringList("account_settings_pending_v1_42"), Strings{}) << "stays stored, empty";
}

TEST_F(AccountSettingsTest, WithNobodySignedInNothingIsRecordedOrSent) {
  // Signed out before start(), so the controller is built without a user from the outset.
  user_.reset();
  start();
  EXPECT_TRUE(built().hasValue());
  // The local change still succeeds; only the pending list and the request are left out.
  ASSERT_TRUE(run(container_->controller(playback::skipDuplicatesControllerProvider).setEnabled(false)).ok());
  AccountSettingsPush change;
  change.shuffle = true;
  ASSERT_TRUE(run(controller().push(change)).ok());
  EXPECT_TRUE(server_.requests().empty());
  // Searched by prefix, so a list filed under some other or empty user id would be noticed too.
  EXPECT_TRUE(store_->keysWithPrefix("account_settings_pending_v1_").empty());
}

TEST_F(AccountSettingsTest, RefusedChangesStayPendingAcrossARestartAndGoFirstWithTheOwnersCurrentValues) {
  ASSERT_TRUE(built().hasValue());
  // A success status is not enough: an empty 200, a 204 and a 200 holding an array leave the key
  // pending just as the 503 does. Only an answer with a JSON object is taken as accepted.
  for (const auto& refusal : {ScriptedResponse::json(503, R"({"detail":"busy"})"), ScriptedResponse::json(200, ""),
                              ScriptedResponse::json(204, ""), ScriptedResponse::json(200, "[1]")}) {
    SCOPED_TRACE(refusal.status);
    patchAnswer_ = refusal;
    AccountSettingsPush change;
    change.shuffle = true;  // never stored locally
    ASSERT_TRUE(run(controller().push(change)).ok()) << "a failed send is no failure of the push";
    // Four pushes of the same setting leave a single entry, so the list does not grow with
    // repeated failures.
    EXPECT_EQ(pending(), Strings{"playback_shuffle"});
  }
  // The last refusal is still scripted, so these two changes stay pending as well.
  ASSERT_TRUE(run(container_->controller(playback::skipDuplicatesControllerProvider).setEnabled(false)).ok());
  ASSERT_TRUE(run(container_->controller(playback::minimumDurationControllerProvider).setSeconds(90)).ok());
  // Put straight into the store: "volume" is a name that no owner here supplies a value for, and
  // the locale has no local value.
  ASSERT_TRUE(run(container_->read(pendingSettingsStoreProvider)->add("42", "volume")).ok());
  ASSERT_TRUE(run(container_->read(pendingSettingsStoreProvider)->add("42", "locale")).ok());
  EXPECT_EQ(pending(), (Strings{"playback_shuffle", "playback_skip_duplicates", "playback_minimum_duration_seconds",
                                "volume", "locale"}));
  // The pending list holds keys without values. This write goes past the controller, so the resend
  // must carry true, the value now stored, and not the false that was refused.
  ASSERT_TRUE(run(playback()->writeSkipDuplicates(true)).ok());  // changed again, locally only

  patchAnswer_.reset();
  // The account disagrees on two settings that are pending, which shows below that neither is
  // overwritten.
  account_ = {{"playback_shuffle", false}, {"playback_minimum_duration_seconds", 30}};
  server_.clearRequests();
  start();
  ASSERT_TRUE(built().hasValue());
  EXPECT_EQ(methods(), (Strings{"PATCH", "GET"})) << "pending changes go before the account is read";
  // Pending keys go in one PATCH. A missing locale has a meaning of its own and is sent as null,
  // while a missing shuffle has no value to send and is left out.
  EXPECT_EQ(patches(),
            Strings{R"({"playback_skip_duplicates":true,"playback_minimum_duration_seconds":90,"locale":null})"});
  EXPECT_EQ(pending(), (Strings{"playback_shuffle", "volume"})) << "no local value, or unknown: kept, unsent";
  EXPECT_EQ(value(playback()->readShuffle()), std::nullopt) << "a pending key is not adopted";
  // The local 90 stays, although the account was given 30.
  EXPECT_EQ(value(playback()->readMinimumDurationSeconds()), 90);
}

TEST_F(AccountSettingsTest, TheAccountsValuesAreWrittenIntoTheOwnersStoresWithoutBeingPushedBack) {
  // 120.7 is a number but not a whole one; the fraction is dropped and 120 is stored.
  account_ = {{"playback_skip_duplicates", false}, {"playback_minimum_duration_seconds", 120.7},
              {"playback_shuffle", true},          {"playback_repeat", "all"},
              {"downloads_wifi_only", false},      {"locale", "fa"}};
  ASSERT_TRUE(built().hasValue());
  EXPECT_EQ(value(playback()->readSkipDuplicates()), false);
  EXPECT_EQ(value(playback()->readMinimumDurationSeconds()), 120);
  EXPECT_EQ(value(playback()->readShuffle()), true);
  EXPECT_EQ(value(playback()->readRepeatMode()), "all");
  EXPECT_EQ(value(container_->read(playback::downloadSettingsProvider)->readWifiOnly()), false);
  EXPECT_EQ(store_->getString("appearance.locale.42"), "fa");
  // The controllers behind the screens pick the value up after the stores were written, so this is
  // awaited, unlike the store reads above.
  EXPECT_TRUE(runUntil([&] {
    const auto* shown = container_->read(appearance::appearanceControllerProvider).valueOrNull();
    return shown && shown->locale == appearance::Locale{"fa", ""};
  }));
  EXPECT_TRUE(runUntil([&] {
    const auto* skip = container_->read(playback::skipDuplicatesControllerProvider).valueOrNull();
    return skip && !*skip;
  })) << "the screens' holders read the adopted value";
  // Adopting writes to the same stores that a user's change does, so this shows that such writes
  // do not come back as pushes.
  EXPECT_TRUE(patches().empty());
}

TEST_F(AccountSettingsTest, ValuesOfTheWrongTypeOrOutsideTheFiveLanguagesChangeNothing) {
  struct Case {
    // For nlohmann::json a braced list of name and value pairs makes an object, hence the extra
    // level of braces in the cases.
    nlohmann::json account;
    std::optional<std::string> locale;
    std::optional<bool> shuffle;
    std::optional<std::int64_t> minimum;
  };
  // A wrong type counts as no value: the text "true", the text "60" and the number 1 are ignored,
  // not converted. Language codes are compared with their case, so "FA" is refused like "de". Null
  // depends on the setting: for the minimum it is a value and stores 0, for the locale it leaves
  // "ru" alone.
  const std::vector<Case> cases = {
      {{{"playback_shuffle", "true"}}, "ru", std::nullopt, 45},
      {{{"locale", "de"}, {"playback_minimum_duration_seconds", "60"}}, "ru", std::nullopt, 45},
      {{{"locale", nullptr}, {"playback_minimum_duration_seconds", nullptr}}, "ru", std::nullopt, 0},
      {{{"locale", "FA"}, {"playback_shuffle", 1}}, "ru", std::nullopt, 45},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // The stores are put back in each round, since the third case turns the minimum into 0 and the
    // fourth expects 45 again.
    store_->setString("appearance.locale.42", "ru");
    store_->setInt("playback.minimum_duration.42", 45);
    // Removed, not set to false, so a wrongly adopted value would differ from "nothing stored".
    store_->remove("playback.shuffle.42");
    account_ = cases[i].account;
    start();
    ASSERT_TRUE(built().hasValue());
    EXPECT_EQ(store_->getString("appearance.locale.42"), cases[i].locale);
    EXPECT_EQ(value(playback()->readShuffle()), cases[i].shuffle);
    EXPECT_EQ(value(playback()->readMinimumDurationSeconds()), cases[i].minimum);
  }
}

TEST_F(AccountSettingsTest, AKeyPushedWhileTheAccountIsReadKeepsItsLocalValue) {
  account_ = {{"playback_shuffle", true}, {"downloads_wifi_only", false}};
  // The 53 bytes of this answer go out in seven chunks of at most 8, which leaves time to push
  // while the read is under way.
  server_.onHandler("GET", kPath, [this](const corvanta::test::RecordedRequest&) {
    auto slow = ScriptedResponse::json(200, account_.dump());
    slow.mode = ScriptedResponse::Mode::slow;
    slow.chunkSize = 8;
    slow.chunkDelay = std::chrono::milliseconds(15);
    return slow;
  });
  // Reading the provider starts the build; the result is not awaited, because the push has to fall
  // inside it.
  container_->read(accountSettingsControllerProvider);
  // The request has reached the server, so the answer on its way still says that shuffle is on.
  ASSERT_TRUE(runUntil([&] { return server_.count("GET", kPath) == 1; }));
  // The push is counted when it is made, before the owner's write or the send get a turn.
  AccountSettingsPush change;
  change.shuffle = false;
  // Held without being run to its end, so that the local write below falls between the call and
  // the send.
  auto pushing = controller().push(change);
  ASSERT_TRUE(run(playback()->writeShuffle(false)).ok());
  ASSERT_TRUE(run(std::move(pushing)).ok());
  ASSERT_TRUE(built().hasValue());
  // The late answer says true. Without the count of pushes made during the read it would undo the
  // user's newer choice.
  EXPECT_EQ(value(playback()->readShuffle()), false);
  EXPECT_EQ(value(container_->read(playback::downloadSettingsProvider)->readWifiOnly()), false)
      << "the other keys of that answer are adopted";
}

TEST_F(AccountSettingsTest, HomesMarkOnlyMovesForwardAndAnAccountWithoutOneReceivesTheDevicesMark) {
  // The device's mark, noon UTC on 1 March, lies between the February and April marks used below.
  const auto device = time::DateTime::utcFromFields(2026, 3, 1, 12);
  struct Case {
    nlohmann::json account;
    // What was handed to Home, whether or not Home then moved its mark.
    std::vector<std::string> adopted;  // as ISO texts
    Strings pushed;
    std::string markAfter;
  };
  // A missing mark and a number are both treated as none, so the device's mark is pushed. February
  // is handed over, but Home stays at March. April moves it, with 09:30 at +02:00 becoming 07:30
  // UTC. "yesterday" is a text but no date: it is not adopted, and it is not replaced by a push
  // either.
  const std::vector<Case> cases = {
      {nlohmann::json::object(), {}, {R"({"home_new_seen_at":"2026-03-01T12:00:00.000Z"})"}, "2026-03-01T12:00:00.000Z"},
      {{{"home_new_seen_at", 17}}, {}, {R"({"home_new_seen_at":"2026-03-01T12:00:00.000Z"})"}, "2026-03-01T12:00:00.000Z"},
      {{{"home_new_seen_at", "2026-02-01T00:00:00Z"}}, {"2026-02-01T00:00:00.000Z"}, {}, "2026-03-01T12:00:00.000Z"},
      {{{"home_new_seen_at", "2026-04-01T09:30:00+02:00"}}, {"2026-04-01T07:30:00.000Z"}, {}, "2026-04-01T07:30:00.000Z"},
      {{{"home_new_seen_at", "yesterday"}}, {}, {}, "2026-03-01T12:00:00.000Z"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // Set anew in each round, because the April case moves the mark and the last case expects
    // March.
    home_->marks.insert_or_assign("42", device);
    home_->adopted.clear();
    account_ = cases[i].account;
    server_.clearRequests();
    start();
    ASSERT_TRUE(built().hasValue());
    std::vector<std::string> adopted;
    for (const auto& t : home_->adopted) adopted.push_back(time::toIso8601String(t));
    EXPECT_EQ(adopted, cases[i].adopted);
    EXPECT_EQ(patches(), cases[i].pushed);
    EXPECT_EQ(time::toIso8601String(home_->marks.at("42")), cases[i].markAfter);
  }
}

TEST_F(AccountSettingsTest, APushWhoseTurnComesAfterAChangeOfUserOrTheControllersEndIsDropped) {
  ASSERT_TRUE(built().hasValue());
  ScriptedResponse slow = ScriptedResponse::json(200, R"({"playback_shuffle":true})");
  // The trickled answer keeps the first push on the wire long enough for the second to wait behind
  // it while the user changes.
  slow.mode = ScriptedResponse::Mode::slow;
  slow.chunkSize = 4;
  slow.chunkDelay = std::chrono::milliseconds(10);
  patchAnswer_ = slow;
  AccountSettingsPush first;
  first.shuffle = true;
  AccountSettingsPush second;
  second.repeatMode = "one";
  AccountSettingsPush third;
  third.downloadsWifiOnly = false;
  // Declared before the scope, so it outlives the tasks that count into it.
  int finished = 0;
  async::TaskScope tasks;
  // Adds one only for an outcome that is ok, so reaching 2 also shows that a dropped push ends as
  // a success and not as an error.
  auto count = [&finished](async::Outcome<void> o) { finished += o.ok(); };
  async::spawn(tasks, controller().push(first), count);
  // Pushes go one at a time: this one waits for the first to finish, and its user is checked when
  // its turn comes.
  async::spawn(tasks, controller().push(second), count);
  ASSERT_TRUE(runUntil([&] { return server_.count("PATCH", kPath) == 1; }));
  user_ = "7";  // another user signs in while the first push is on the wire

  ASSERT_TRUE(runUntil([&] { return finished == 2; }));
  // Still one: the second push belonged to user 42 and must not be sent with user 7 signed in.
  EXPECT_EQ(server_.count("PATCH", kPath), 1u);
  EXPECT_TRUE(pending().empty()) << "the second was never recorded";
  EXPECT_TRUE(store_->keysWithPrefix("account_settings_pending_v1_7").empty());

  // A push queued behind a discarded controller ends without doing anything either.
  user_ = "42";
  // The same arrangement again, with the user unchanged this time, so that the controller's end is
  // the only reason for dropping the second push.
  async::spawn(tasks, controller().push(first), count);
  async::spawn(tasks, controller().push(third), count);
  // The count goes on from the first half, so 2 means that this round's first push is on the wire.
  ASSERT_TRUE(runUntil([&] { return server_.count("PATCH", kPath) == 2; }));
  // Discards the controller while one push is being answered and another is queued behind it.
  container_->invalidate(accountSettingsControllerProvider);
  ASSERT_TRUE(runUntil([&] { return finished == 4; }));
  EXPECT_EQ(server_.count("PATCH", kPath), 2u);
  EXPECT_EQ(pending(), Strings{}) << "wifi-only was never recorded";
}

TEST_F(AccountSettingsTest, TheRefreshOnResumeSendsWhatIsStillPending) {
  ASSERT_TRUE(built().hasValue());
  // The refusal leaves one key pending, which gives the refresh something to send.
  patchAnswer_ = ScriptedResponse::json(503, "{}");
  ASSERT_TRUE(run(container_->controller(playback::downloadsWifiOnlyControllerProvider).setEnabled(false)).ok());
  EXPECT_EQ(pending(), Strings{"downloads_wifi_only"});

  // Brings back the fixture's normal answer, so the resend can be accepted.
  patchAnswer_.reset();
  server_.clearRequests();
  ASSERT_TRUE(container_->controller(refresh::staleRefreshProvider)
                  .run(refresh::RefreshScope::search, refresh::RefreshCause::foreground, "42"));
  // The refresh sets off a new build, so waiting for that build also waits for the pending keys to
  // be sent.
  ASSERT_TRUE(built().hasValue());
  EXPECT_EQ(patches(), Strings{R"({"downloads_wifi_only":false})"});
  EXPECT_EQ(pending(), Strings{});
}

TEST_F(AccountSettingsTest, APushFailsOnlyWhenItsPendingKeyCannotBeRecorded) {
  ASSERT_TRUE(built().hasValue());
  // A path cannot continue below a plain file, so saving blocked/preferences.json fails however
  // the test is run.
  dir_.write("blocked", "a file where a folder should be");
  auto blocked = storage::Preferences::openSync(dir_.file("blocked/preferences.json"));
  // Both the pending list and the playback preferences sit on the unwritable file here. The
  // signed-in user is still 42, so the push gets as far as recording its key.
  container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      network::serviceBaseUrlProvider.overrideWithValue(server_.url("/api/v1")),
      authentication::signedInUserIdResolverProvider.overrideWithValue(
          storage::UserIdResolver([] { return test::userOf(&kUser42); })),
      pendingSettingsStoreProvider.overrideWithValue(std::make_shared<PendingSettingsStore>(blocked)),
      telegram_sources::accessTokenResolverProvider.overrideWithValue(
          std::shared_ptr<telegram_sources::AccessTokenResolver>(
              std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{"tok"}))),
      network::connectivitySourceProvider.overrideWithValue(std::shared_ptr<network::ConnectivitySource>(
          std::make_shared<network::ManualConnectivitySource>(std::vector{network::LinkTransport::wifi}))),
      playback::playbackPreferencesProvider.overrideWithValue(
          std::shared_ptr<playback::PlaybackPreferences>(std::make_shared<playback::SharedPlaybackPreferences>(
              [] { return test::userOf(&kNobody); }, blocked))),
  });
  server_.clearRequests();
  AccountSettingsPush change;
  change.shuffle = true;
  // This is where a push differs from the refused ones above: a send that fails leaves a pending
  // key to try later, but without a recorded key the change would be lost unnoticed, so the caller
  // is told.
  EXPECT_FALSE(run(controller().push(change)).ok());
  // The key is recorded before the request is made, so a failed record means that nothing is sent.
  EXPECT_EQ(server_.count("PATCH", kPath), 0u);
}

}  // namespace
}  // namespace corvanta::account_settings
