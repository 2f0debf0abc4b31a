// The settings pages against the service on loopback: the consent dialog, the notification switches
// with the Telegram bot, the minimum duration and equaliser rows, the help and about rows.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/appearance_tiles.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/tween.h"
#include "app/widgets/widget_life.h"
#include "core/config/build_constants.h"
#include "core/network/soup_http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/app_lifecycle.h"
#include "core/state/provider.h"
#include "core/storage/preferences.h"
#include "core/telegram/telegram_share.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/domain/engagement.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/application/playback_preference_controllers.h"
#include "features/playback/data/playback_preferences.h"
#include "features/settings/presentation/settings_info_sections.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/support/application/support_controller.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "app/appearance/appearance_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/core/async/run_task.h"
#include "tests/features/library/application/library_test_support.h"
#include "tests/features/playback/presentation/playback_rig.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/accessible_reading.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"
#include "tests/support/recording_link_launcher.h"

namespace corvanta::settings {
namespace {

using corvanta::test::ScriptedResponse;

// Runs the settings screen against a loopback HTTP server with scripted answers, and checks the
// text helpers and the library facts beside it. A typical test scripts the server, invalidates a
// provider that may hold an earlier answer, calls open() with a target and pumps the main loop
// through waitFor() until the page has caught up. It then reads widgets by name, the requests the
// server recorded, the snack bar and the launched links. The container lasts as long as the
// fixture, so loaded state can carry over from one open() to the next within a test.
constexpr char kConsentPath[] = "/api/v1/account/forward-consent";
constexpr char kPreferencesPath[] = "/api/v1/engagement/preferences";

using SettingsPagesLauncher = corvanta::test::RecordingLinkLauncher;

// The same id as the session in open(), so the stored playback preferences and the screen belong
// to one user.
async::Task<std::optional<std::string>> settingsPagesUser() { co_return std::string("u1"); }

// botName is pasted in as raw JSON: a caller passes the quotes itself, as in "CorvantaDemoBot", or
// a bare null. status gets its quotes here.
std::string preferencesJson(const std::string& botName, const std::string& status) {
  return R"({"product_updates":true,"request_updates":false,"telegram_messages":false,"telegram_bot_username":)" +
         botName + R"(,"telegram_status":")" + status + R"("})";
}

class SettingsPagesWidgetTest : public ::testing::Test {
 protected:
  // Replaces the service address, token, language, link launcher and unread count, but keeps the
  // real Soup client, so requests do travel over loopback. The server, directory and launcher are
  // members with their own initialisers and exist before this body uses them.
  SettingsPagesWidgetTest() {
    store_ = storage::Preferences::openSync(dir_.file("preferences.json"));
    storage::UserIdResolver resolver = [] { return settingsPagesUser(); };
    container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        network::serviceBaseUrlProvider.overrideWithValue(server_.url("/api/v1")),
        network::httpClientProvider.overrideWithValue(
            std::shared_ptr<network::HttpClient>(std::make_shared<network::SoupHttpClient>())),
        telegram_sources::accessTokenResolverProvider.overrideWithValue(
            std::shared_ptr<telegram_sources::AccessTokenResolver>(
                std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{"tk"}))),
        appearance::appLanguageCodeProvider.overrideWithValue(std::string("en")),
        telegram::externalLinkLauncherProvider.overrideWithValue(
            std::shared_ptr<telegram::ExternalLinkLauncher>(launcher_)),
        support::supportUnreadCountProvider.overrideWithValue(2),
        playback::playbackPreferencesProvider.overrideWithValue(std::shared_ptr<playback::PlaybackPreferences>(
            std::make_shared<playback::SharedPlaybackPreferences>(resolver, store_))),
    });
  }

  ~SettingsPagesWidgetTest() override {
    // Closes the page first and drains the loop while the container, server and timer it may still
    // use are alive.
    window_.reset();
    corvanta::test::drainMainLoop();
  }

  // Shows the screen above a "home" page, at a wide size unless told otherwise. A second call
  // destroys the previous window, so screens, rows and dialogs obtained earlier must not be used
  // after it.
  SettingsScreen& open(std::optional<SettingsTarget> target, int width = 1100) {
    // The old page is gone and its queued work done before the new one is built, so that a late
    // callback cannot act on the new page.
    window_.reset();
    corvanta::test::drainMainLoop();
    navigator_ = Gtk::make_managed<widgets::Navigator>();
    navigator_->push(*Gtk::make_managed<Gtk::Label>("home"), "home");
    window_ = corvanta::test::showInWindow(*navigator_, width, 800);
    SettingsCallbacks callbacks;
    callbacks.session.userId = "u1";
    callbacks.session.firstName = "Sara";
    callbacks.appearance = std::make_shared<corvanta::test::FakeAppearance>();
    callbacks.appearanceTexts = std::make_shared<corvanta::test::KeyTexts>();
    SettingsScreen* screen =
        pushSettingsScreen(*navigator_, shownOn_ ? *shownOn_ : *container_, std::move(callbacks), target);
    EXPECT_NE(screen, nullptr);
    // Set before the loop first runs, so a highlight started while settling is timed by timer_. It
    // then stays until a test advances that timer, however slow the machine is.
    screen->setTimer(timer_);
    corvanta::test::settle();
    return *screen;
  }

  // Searches everything under the navigator and gives null when nothing has the name; the tests
  // use that null to mean "not shown".
  Gtk::Widget* named(const std::string& name) { return corvanta::test::findByName(*navigator_, name); }

  // Null both when the name is missing and when the widget is of another type.
  widgets::SettingsRow* row(const std::string& name) { return dynamic_cast<widgets::SettingsRow*>(named(name)); }

  // Empty when there is no messenger, which lets the waits below treat any text as "a message came
  // up".
  std::string snackText() const {
    widgets::SnackBarMessenger* messenger = widgets::MessengerRef::of(*navigator_).get();
    return messenger ? corvanta::test::firstLabelText(messenger->currentView()) : "";
  }

  // Settles before each check, so done() sees the widgets after pending updates. It is called
  // repeatedly and should look rows up again each time, because a reload may have replaced them.
  bool waitFor(const std::function<bool()>& done) {
    return corvanta::test::runUntil([&] {
      corvanta::test::settle();
      return done();
    });
  }

  corvanta::test::TestHttpServer server_;
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> store_;
  // Shared with the container's launcher override, so a test can read here what the screen opened.
  std::shared_ptr<SettingsPagesLauncher> launcher_ = std::make_shared<SettingsPagesLauncher>();
  std::unique_ptr<state::ProviderContainer> container_;
  state::ProviderContainer* shownOn_ = nullptr;  // a test's own registry, else container_
  // Owned by window_ and replaced by each open(); null before the first one.
  widgets::Navigator* navigator_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
  corvanta::test::FakeTimer timer_;
};

TEST_F(SettingsPagesWidgetTest, AConsentIsGrantedOnlyThroughItsDialogAndWithdrawnAtOnce) {
  // Version 3 comes from this answer, and the grant further down must send the same number back.
  server_.on("GET", kConsentPath, ScriptedResponse::json(200, R"({"granted":false,"current_text_version":3})"));
  server_.on("POST", kConsentPath, ScriptedResponse::json(200, R"({"granted":true,"current_text_version":3})"));
  server_.on("DELETE", kConsentPath, ScriptedResponse::json(200, R"({"granted":false,"current_text_version":3})"));
  open(SettingsTarget{SettingsCategory::privacy, std::nullopt});
  ASSERT_TRUE(waitFor([&] { return row("settings-consent-analytics") != nullptr; }));
  EXPECT_EQ(row("settings-consent-analytics")->subtitle().get_text(), "Nothing about how you use Corvanta is sent.");

  // "Not now" sends nothing and leaves the switch off.
  row("settings-consent-analytics")->clicked();
  corvanta::test::settle();
  ASSERT_NE(named("settings-consent-dialog"), nullptr);
  corvanta::test::findButton(*named("settings-consent-dialog"), "Not now")->clicked();
  corvanta::test::settle();
  EXPECT_EQ(named("settings-consent-dialog"), nullptr);
  EXPECT_FALSE(row("settings-consent-analytics")->toggle()->get_active());
  // Counts requests at the server, so a grant that was sent and then undone on screen would still
  // be caught.
  EXPECT_EQ(server_.count("POST", kConsentPath), 0u);

  // The policy button opens the page and keeps the dialog; confirming grants the service's version.
  row("settings-consent-analytics")->clicked();
  corvanta::test::settle();
  dynamic_cast<Gtk::Button*>(named("settings-consent-policy"))->clicked();
  // The link is opened asynchronously, so the click alone does not guarantee an entry yet.
  ASSERT_TRUE(waitFor([&] { return !launcher_->launched.empty(); }));
  EXPECT_NE(launcher_->launched.back().find("/privacy"), std::string::npos);
  ASSERT_NE(named("settings-consent-dialog"), nullptr);
  corvanta::test::findButton(*named("settings-consent-dialog"), "Allow usage analytics")->clicked();
  // The row is looked up on every pass and checked for null, since the page may rebuild it when
  // the answer arrives.
  ASSERT_TRUE(waitFor([&] {
    auto* r = row("settings-consent-analytics");
    return r && r->toggle()->get_active();
  }));
  // Taking the last request also proves that nothing, such as a reload of the consent, was sent
  // after the grant up to this point.
  const auto& grant = server_.requests().back();
  EXPECT_EQ(grant.method, "POST");
  EXPECT_EQ(grant.query, "scope=analytics");
  EXPECT_EQ(grant.body, R"({"text_version":3})");

  // Off: no dialog, withdrawn at once.
  row("settings-consent-analytics")->clicked();
  corvanta::test::settle();
  EXPECT_EQ(named("settings-consent-dialog"), nullptr);
  // Waits for the request itself, not for the switch: the withdrawal must reach the service
  // without a confirming click.
  ASSERT_TRUE(waitFor([&] { return server_.count("DELETE", kConsentPath) == 1u; }));
}

TEST_F(SettingsPagesWidgetTest, AFailedGrantKeepsTheSwitchAndSaysSo) {
  server_.on("GET", kConsentPath, ScriptedResponse::json(200, R"({"granted":false,"current_text_version":1})"));
  // The dialog is confirmed as usual; it is the service that refuses, so the error path after the
  // POST is what runs.
  server_.on("POST", kConsentPath, ScriptedResponse::json(500, "{}"));
  open(SettingsTarget{SettingsCategory::privacy, std::nullopt});
  ASSERT_TRUE(waitFor([&] { return row("settings-consent-crash_reports") != nullptr; }));
  row("settings-consent-crash_reports")->clicked();
  corvanta::test::settle();
  corvanta::test::findButton(*named("settings-consent-dialog"), "Allow crash reports")->clicked();
  ASSERT_TRUE(waitFor([&] { return !snackText().empty(); }));
  // This text has the typographic apostrophe, unlike the straight one in "wasn't" elsewhere in
  // these tests; the comparison is exact, so the two cannot be swapped.
  EXPECT_EQ(snackText(), "Couldn’t check your sending permission. Try again shortly.");
  EXPECT_FALSE(row("settings-consent-crash_reports")->toggle()->get_active());
}

TEST_F(SettingsPagesWidgetTest, TheTelegramSwitchNeedsAValidBotName) {
  const struct {
    // Raw JSON for preferencesJson(), quotes included, so that null fits in the same table.
    std::string name;
    bool shown;
  } cases[] = {
      {R"("CorvantaDemoBot")", true},
      {"null", false},
      // A name that could steer the link elsewhere is treated as none.
      {R"("evil.example/x?")", false},
      {R"("ab")", false},
  };
  for (const auto& c : cases) {
    server_.on("GET", kPreferencesPath, ScriptedResponse::json(200, preferencesJson(c.name, "off")));
    // The container outlives the pass, so without this the page could show the bot name loaded for
    // the previous case.
    container_->invalidate(engagement::notificationPreferencesControllerProvider);
    SettingsScreen& screen = open(SettingsTarget{SettingsCategory::notifications, "notifications.telegramMessages"});
    // Either outcome ends the wait: a highlight when the row exists, a message when it does not.
    // Waiting for the highlight alone would never finish in the refused cases.
    ASSERT_TRUE(waitFor([&] { return screen.highlightedEntry().has_value() || !snackText().empty(); })) << c.name;
    EXPECT_EQ(row("settings-notify-telegram") != nullptr, c.shown) << c.name;
    // The switch is the entry's row; without it the entry cannot be shown.
    EXPECT_EQ(screen.highlightedEntry(), c.shown ? std::optional<std::string>("notifications.telegramMessages")
                                                 : std::nullopt) << c.name;
    EXPECT_EQ(snackText(), c.shown ? "" : "Could not be read. Click to try again.") << c.name;
  }
}

// Opened at any entry of the catalogue, the screen highlights that entry's row: also the
// notification switches, whose rows come only once the preferences have loaded after the page.
TEST_F(SettingsPagesWidgetTest, EveryCatalogueEntryOpensAtItsOwnHighlightedRow) {
  server_.on("GET", kPreferencesPath, ScriptedResponse::json(200, preferencesJson(R"("CorvantaDemoBot")", "off")));
  server_.on("GET", kConsentPath, ScriptedResponse::json(200, R"({"granted":false,"current_text_version":1})"));
  const auto english = l10n::lookupAppLocalizations("en");
  // Entries come from the catalogue itself, so a new entry is covered here without touching the
  // test, and fails it if no row answers to its id.
  const auto catalog = buildSettingsCatalog(*english);
  for (const SettingsCatalogEntry& entry : catalog->entries()) {
    // Done once per entry and not per width: the wide screen asks for the preferences afresh,
    // while the narrow one that follows may find them loaded already.
    container_->invalidate(engagement::notificationPreferencesControllerProvider);
    // One width for each layout: 1100 gives the wide one, 700 the narrow one.
    for (int width : {1100, 700}) {
      SettingsScreen& screen = open(SettingsTarget{entry.category, entry.id}, width);
      ASSERT_TRUE(waitFor([&] { return screen.highlightedEntry().has_value() || !snackText().empty(); }))
          << entry.id << " at " << width;
      EXPECT_EQ(screen.highlightedEntry(), entry.id) << width;
      EXPECT_EQ(snackText(), "") << entry.id << " at " << width;
      Gtk::Widget* shown = screen.rowOf(entry.id);
      ASSERT_NE(shown, nullptr) << entry.id;
      // Checks the style on the row itself, as highlightedEntry() could name the entry while
      // another widget carries the mark.
      EXPECT_TRUE(shown->get_style_context()->has_class("settings-highlighted")) << entry.id;
      // A row on a page that is not on display would have the class and still be unmapped.
      EXPECT_TRUE(shown->get_mapped()) << entry.id;
    }
  }
}

// While the preferences load, a target among the switches waits for its row; once they are in it is
// highlighted, and after a failed load only the row that reloads them (standing for the first
// switch) can be shown.
TEST_F(SettingsPagesWidgetTest, ANotificationTargetWaitsForTheSwitchesToLoad) {
  const struct {
    std::string id;
    ScriptedResponse answer;
    // Whether the target gets its highlight; false means the "could not be read" message appears
    // instead.
    bool shown;
  } cases[] = {
      {"notifications.requestUpdates", ScriptedResponse::json(200, preferencesJson(R"("CorvantaDemoBot")", "off")), true},
      {"notifications.telegramMessages", ScriptedResponse::json(200, preferencesJson("null", "off")), false},
      {"notifications.requestUpdates", ScriptedResponse::json(500, "{}"), false},
      {"notifications.productUpdates", ScriptedResponse::json(500, "{}"), true},
  };
  for (const auto& c : cases) {
    // The request is left unanswered, which holds the page in its loading state for as long as the
    // checks below need.
    server_.on("GET", kPreferencesPath, ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
    container_->invalidate(engagement::notificationPreferencesControllerProvider);
    SettingsScreen& screen = open(SettingsTarget{SettingsCategory::notifications, c.id});
    ASSERT_NE(named("settings-notifications-loading"), nullptr);
    // Neither a highlight nor a message yet: giving up now would report a row as missing that is
    // merely still to come.
    EXPECT_EQ(screen.highlightedEntry(), std::nullopt) << c.id;
    EXPECT_EQ(snackText(), "") << c.id;

    // A new answer does not finish the hanging request. Invalidating makes the provider ask again,
    // and that second request gets c.answer while the same screen stays open.
    server_.on("GET", kPreferencesPath, c.answer);
    container_->invalidate(engagement::notificationPreferencesControllerProvider);
    ASSERT_TRUE(waitFor([&] { return screen.highlightedEntry().has_value() || !snackText().empty(); })) << c.id;
    EXPECT_EQ(screen.highlightedEntry(), c.shown ? std::optional<std::string>(c.id) : std::nullopt) << c.id;
    EXPECT_EQ(snackText(), c.shown ? "" : "Could not be read. Click to try again.") << c.id;
  }
}

TEST_F(SettingsPagesWidgetTest, SwitchingTelegramMessagesOnOpensTheBot) {
  server_.on("GET", kPreferencesPath, ScriptedResponse::json(200, preferencesJson(R"("CorvantaDemoBot")", "off")));
  // The answer differs from the GET in two places: the switch is on and the status is "waiting",
  // which brings up the line about pressing Start.
  server_.on("PATCH", kPreferencesPath,
             ScriptedResponse::json(200, R"({"product_updates":true,"request_updates":false,"telegram_messages":true,)"
                                         R"("telegram_bot_username":"CorvantaDemoBot","telegram_status":"waiting"})"));
  open(SettingsTarget{SettingsCategory::notifications, std::nullopt});
  ASSERT_TRUE(waitFor([&] { return row("settings-notify-telegram") != nullptr; }));
  EXPECT_EQ(named("settings-telegram-waiting"), nullptr);
  row("settings-notify-telegram")->clicked();
  ASSERT_TRUE(waitFor([&] { return !launcher_->launched.empty(); }));
  // Only the changed setting is sent, so the other switches cannot be overwritten with old values.
  EXPECT_EQ(server_.requests().back().body, R"({"telegram_messages":true})");
  // The link is put together from the configured host and the bot name the service gave, with the
  // start parameter that makes Telegram offer the Start button.
  EXPECT_EQ(launcher_->launched.back(),
            "https://" + std::string(config::BuildConstants::telegramLinkHost()) + "/CorvantaDemoBot?start=corvanta");
  ASSERT_TRUE(waitFor([&] { return named("settings-telegram-waiting") != nullptr; }));
  EXPECT_NE(corvanta::test::findLabel(*navigator_, "Waiting for you to press Start in @CorvantaDemoBot."), nullptr);

  // A failed change says so and keeps what the service holds.
  server_.on("PATCH", kPreferencesPath, ScriptedResponse::json(500, "{}"));
  row("settings-notify-requests")->clicked();
  // Relies on no message being up from the successful change before; otherwise the wait would end
  // at once on the wrong text.
  ASSERT_TRUE(waitFor([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(), "This setting wasn't saved. Try again.");
  // The switch was off in the service's last good answer and has to be off again after the refused
  // change.
  EXPECT_FALSE(row("settings-notify-requests")->toggle()->get_active());
}

TEST_F(SettingsPagesWidgetTest, ReturningToTheFrontReloadsOnlyWhileWaitingForStart) {
  for (const std::string status : {"waiting", "on", "off"}) {
    server_.on("GET", kPreferencesPath, ScriptedResponse::json(200, preferencesJson(R"("CorvantaDemoBot")", status)));
    container_->invalidate(engagement::notificationPreferencesControllerProvider);
    open(SettingsTarget{SettingsCategory::notifications, std::nullopt});
    ASSERT_TRUE(waitFor([&] { return row("settings-notify-telegram") != nullptr; })) << status;
    // Taken anew in each pass, because the server keeps counting over the whole test and the page
    // has already loaded once by now.
    const size_t before = server_.count("GET", kPreferencesPath);
    auto& lifecycle = container_->controller(platform::appLifecycleProvider);
    // Both moves are needed: the app has to leave the front before coming back to it counts as a
    // return. Ending on resumed also leaves the shared container ready for the next status.
    lifecycle.moveTo(platform::AppLifecycleState::paused);
    lifecycle.moveTo(platform::AppLifecycleState::resumed);
    if (status == "waiting") {
      ASSERT_TRUE(waitFor([&] { return server_.count("GET", kPreferencesPath) == before + 1; })) << status;
    } else {
      // A request that must not happen cannot be waited for, so the loop is settled to give a
      // wrong one the chance to start before the counts are compared.
      corvanta::test::settle();
      EXPECT_EQ(server_.count("GET", kPreferencesPath), before) << status;
    }
  }
}

TEST_F(SettingsPagesWidgetTest, AMinimumDurationFromAnotherDeviceShowsWholeMinutesAndMarksNoOption) {
  // Holds a listener on the provider for the whole test, so the controller is in use before any
  // page shows it.
  auto keep = container_->listen(playback::minimumDurationControllerProvider, [](const auto&) {});
  ASSERT_TRUE(corvanta::test::runTask(
                  container_->controller(playback::minimumDurationControllerProvider).setSeconds(90))
                  .ok());
  open(SettingsTarget{SettingsCategory::playback, std::nullopt});
  ASSERT_TRUE(waitFor([&] { return row("settings-minimum-duration") != nullptr; }));
  // 90 seconds are one whole minute and a half; the row drops the remainder and says "1 min",
  // although the stored value stays 90.
  EXPECT_EQ(row("settings-minimum-duration")->subtitle().get_text(), "1 min");
  row("settings-minimum-duration")->clicked();
  corvanta::test::settle();
  Gtk::Widget* chooser = named("app-option-selector-dialog");
  ASSERT_NE(chooser, nullptr);
  // No option equals 90 seconds, so none may be ticked, not even a one-minute option that reads
  // like the subtitle.
  EXPECT_EQ(corvanta::test::findByName(*chooser, "option-check"), nullptr);
  corvanta::test::findButton(*chooser, "3 min")->clicked();
  ASSERT_TRUE(waitFor([&] { return row("settings-minimum-duration")->subtitle().get_text() == "3 min"; }));
  // Choosing "3 min" stores 3 × 60 = 180 seconds.
  EXPECT_EQ(container_->controller(playback::minimumDurationControllerProvider).current(), std::optional<std::int64_t>(180));

  // The current choice again changes nothing.
  row("settings-minimum-duration")->clicked();
  corvanta::test::settle();
  chooser = named("app-option-selector-dialog");
  ASSERT_NE(chooser, nullptr);
  // 180 does match an option, so this time the chooser has its tick; the missing one above was due
  // to the odd value.
  ASSERT_NE(corvanta::test::findByName(*chooser, "option-check"), nullptr);
  corvanta::test::findButton(*chooser, "3 min")->clicked();
  corvanta::test::settle();
  EXPECT_EQ(row("settings-minimum-duration")->subtitle().get_text(), "3 min");
}

TEST_F(SettingsPagesWidgetTest, TheEqualiserTakesNoSpaceWithoutAudioFilters) {
  // A player that takes no audio filters (not libmpv) says so once filters are asked of it.
  playback::rig::PlaybackRig rig;
  // The screen has to watch the rig's container, where the player's state lives; the fixture's own
  // container knows nothing of this player.
  shownOn_ = rig.container.get();
  SettingsScreen& shown = open(SettingsTarget{SettingsCategory::playback, "playback.equaliser"});
  // Support is assumed until the player has refused, so the row starts out visible and can be a
  // target.
  EXPECT_TRUE(shown.rowOf("playback.equaliser")->get_visible());
  EXPECT_EQ(shown.highlightedEntry(), "playback.equaliser");
  ASSERT_TRUE(waitFor([&] { return row("settings-equaliser") != nullptr; }));
  EXPECT_EQ(row("settings-equaliser")->subtitle().get_text(), "Off\nShapes the sound for your speakers or earbuds.");

  // This request is what makes the player report that it takes no filters; the state changes
  // later, hence the wait.
  rig.controller().setAudioFilters(playback::EqualiserPreset::bass, false);
  ASSERT_TRUE(waitFor([&] { return !rig.state().audioFiltersSupported(); }));
  // The page that is already open hides its row in place, without being opened again.
  EXPECT_FALSE(shown.rowOf("playback.equaliser")->get_visible());
  // Destroys the page behind `shown`, which must not be used from here on.
  SettingsScreen& hidden = open(SettingsTarget{SettingsCategory::playback, "playback.equaliser"});
  EXPECT_FALSE(hidden.rowOf("playback.equaliser")->get_visible());
  EXPECT_EQ(hidden.highlightedEntry(), std::nullopt);
  // A hidden row counts as one that cannot be shown, so the target ends in the message and not in
  // an invisible highlight.
  EXPECT_EQ(snackText(), "Could not be read. Click to try again.");
  // The rig is a local and dies before the fixture's destructor runs, so the page that uses its
  // container has to be closed here.
  window_.reset();
  corvanta::test::drainMainLoop();
}

TEST_F(SettingsPagesWidgetTest, TheRevealScrollEasesBeforeTheHighlightTimerStarts) {
  // Frames now pass only when the test advances them, which makes the scroll's progress exact.
  widgets::ManualFrames frames;
  // Off while the screen opens, so that no opening animation is left to take part in the frames
  // counted below; on again before the search result starts its scroll.
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  SettingsScreen& screen = open(std::nullopt);
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  screen.searchField().set_text("invite");
  corvanta::test::settle();
  dynamic_cast<Gtk::Button*>(corvanta::test::findByName(screen.listRows(), "settings-result-about.invite"))->clicked();
  corvanta::test::settle();
  // The mark is set as soon as the result is chosen; what waits for the scroll is the timer that
  // removes it.
  EXPECT_EQ(screen.highlightedEntry(), "about.invite");
  // The scroll's first frame, then halfway: the highlight's second has not started.
  frames.advance(std::chrono::milliseconds(16));
  frames.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(timer_.pending(), 0);
  // The first frame of 16 ms gives the scroll its start, then 100 + 100 ms complete it, and the
  // highlight's timer appears.
  frames.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(timer_.pending(), 1);
  // 999 ms keep the mark and one more removes it, so the highlight lasts exactly 1000 ms from the
  // end of the scroll.
  timer_.advance(std::chrono::milliseconds(999));
  EXPECT_EQ(screen.highlightedEntry(), "about.invite");
  timer_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(screen.highlightedEntry(), std::nullopt);
  // The default settings object is shared by the whole process, so animations are switched off
  // again for the tests that follow.
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
}

TEST_F(SettingsPagesWidgetTest, HelpAndAboutRows) {
  server_.on("GET", "/api/v1/engagement/feedback",
             ScriptedResponse::json(200, R"({"impact":{"total":0,"in_review":2,"released":1},"items":[]})"));
  open(SettingsTarget{SettingsCategory::help, std::nullopt});
  auto* badge = dynamic_cast<Gtk::Label*>(named("settings-row-badge"));
  ASSERT_NE(badge, nullptr);
  // The 2 is the unread count overridden in the fixture's constructor; no request is involved.
  EXPECT_EQ(badge->get_text(), "2");
  ASSERT_NE(corvanta::test::findLabel(*navigator_, "Report a copyright problem"), nullptr);

  // Opening again replaces the window, so `badge` is dangling from here.
  open(SettingsTarget{SettingsCategory::about, std::nullopt});
  // A total of 0 is the empty text, whatever the other counters say.
  ASSERT_TRUE(waitFor([&] {
    return row("settings-impact")->subtitle().get_text() == "Your ideas and feedback shape the product";
  }));
  ASSERT_NE(named("settings-version-footer"), nullptr);
}

// Notifications chosen from the list after another page was scrolled, while its switches still
// load: the keyboard stays on a control with a name (never on the page's scroll pane), and Tab
// then reaches the switches.
TEST_F(SettingsPagesWidgetTest, NotificationsChosenWhileLoadingKeepTheFocusWhereTabReachesTheSwitches) {
  // Moves the keyboard's focus, which another program's window on a shared display can take.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  // Keeps the switches from loading, so the move of the focus is judged while the page has just
  // its loading row.
  server_.on("GET", kPreferencesPath, ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  container_->invalidate(engagement::notificationPreferencesControllerProvider);
  open(SettingsTarget{SettingsCategory::playback, std::nullopt});
  ASSERT_TRUE(corvanta::test::holdKeyboard(*window_));
  auto* detail = dynamic_cast<Gtk::ScrolledWindow*>(named("settings-detail"));
  ASSERT_NE(detail, nullptr);
  auto adjustment = detail->get_vadjustment();
  // GTK limits the value to the upper bound minus the page size, so this scrolls to the very end
  // whatever the page's height.
  adjustment->set_value(adjustment->get_upper());
  corvanta::test::settle();
  auto* category = dynamic_cast<Gtk::Button*>(named("settings-category-notifications"));
  ASSERT_NE(category, nullptr);
  // clicked() only emits the signal and moves no focus, so the button is focused first, as it
  // would be for a keyboard user.
  category->grab_focus();
  category->clicked();
  corvanta::test::settle();
  ASSERT_NE(named("settings-notifications-loading"), nullptr);
  Gtk::Widget* focus = window_->get_focus();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(dynamic_cast<Gtk::ScrolledWindow*>(focus), nullptr) << "the focus is on the page's scroll pane";
  // The accessible name, which a screen reader speaks. ATK may return null as well as an empty
  // string, so both are refused.
  const gchar* name = atk_object_get_name(gtk_widget_get_accessible(focus->gobj()));
  EXPECT_FALSE(!name || !*name) << "the focused control has no name";

  server_.on("GET", kPreferencesPath, ScriptedResponse::json(200, preferencesJson(R"("CorvantaDemoBot")", "off")));
  container_->invalidate(engagement::notificationPreferencesControllerProvider);
  Gtk::Widget* switches = nullptr;
  // The lookup stores its result as it succeeds, so `switches` is the loaded group when the wait
  // ends.
  ASSERT_TRUE(waitFor([&] { return (switches = named("settings-notification-switches")) != nullptr; }));
  // Through the categories after it, then into the page.
  bool reached = false;
  // Collects the names of the widgets visited, to show in a failure where Tab went instead.
  std::string walked;
  // The limit of 16 ends the walk if the focus only goes round the other controls.
  for (int tab = 0; tab < 16 && !reached; ++tab) {
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      corvanta::test::sendKeyEvent(*window_, type, GDK_KEY_Tab, corvanta::test::keycodeOf(GDK_KEY_Tab));
    corvanta::test::settle();
    Gtk::Widget* now = window_->get_focus();
    walked += " " + (now ? std::string(now->get_name()) : "(none)");
    // Landing on the group itself counts, and so does landing on anything inside it.
    reached = now && (now == switches || now->is_ancestor(*switches));
  }
  EXPECT_TRUE(reached) << "Tab passed over the switches:" << walked;
}

// The keyboard shortcuts row only informs: it is read as the text it shows and is no stop of the
// keyboard that would do nothing on Return.
TEST_F(SettingsPagesWidgetTest, TheKeyboardShortcutsRowIsReadButIsNoStop) {
  open(SettingsTarget{SettingsCategory::playback, std::nullopt});
  auto* shortcuts = dynamic_cast<widgets::SettingsRow*>(named("settings-entry-playback.keyboardShortcuts"));
  if (!shortcuts) {
    // Falls back to the visible title when no widget has the entry's name, so the test depends on
    // the text and not on how the row is named.
    for (Gtk::Widget* w : corvanta::test::descendants(*navigator_))
      if (auto* r = dynamic_cast<widgets::SettingsRow*>(w); r && r->title().get_text() == "Keyboard shortcuts") shortcuts = r;
  }
  ASSERT_NE(shortcuts, nullptr);
  EXPECT_FALSE(shortcuts->get_can_focus());
  // The expected reading is built from the row's own subtitle, so the shortcuts may change without
  // breaking this; what counts is that both texts are read and no button is announced.
  EXPECT_EQ(corvanta::test::readingOf(*shortcuts), "label 'Keyboard shortcuts' " + shortcuts->subtitle().get_text());
}

TEST(SettingsInfoTextsTest, ImpactSubtitlesAndTheFooterInTheLanguagesDigits) {
  const auto en = l10n::AppLocalizationsDelegate().load("en");
  const auto fa = l10n::AppLocalizationsDelegate().load("fa");
  engagement::FeedbackList list;
  // Three different numbers, so that swapped counters would show in the subtitle.
  list.impact.total = 3;
  list.impact.inReview = 1;
  list.impact.released = 2;
  using Value = state::AsyncValue<engagement::FeedbackList>;
  EXPECT_EQ(impactSubtitle(*en, Value::loading()), "Loading…");
  // A failed load gives a general invitation and does not show the error's own text.
  EXPECT_EQ(impactSubtitle(*en, Value::error(std::make_exception_ptr(std::runtime_error("x")))),
            "See how your feedback shapes the product");
  EXPECT_EQ(impactSubtitle(*en, Value::data(list)), "3 submitted · 1 reviewing · 2 released");
  // ۳ is the Persian 3, here the total; the English digits must not pass through unchanged.
  EXPECT_NE(impactSubtitle(*fa, Value::data(list)).find("۳"), std::string::npos);

  const std::string english = versionFooter(*en);
  EXPECT_NE(english.find(std::string(config::BuildConstants::clientVersion())), std::string::npos);
  EXPECT_NE(english.find(" · "), std::string::npos);
  const std::string persian = versionFooter(*fa);
  // The version and the build number in Persian digits; the commit identifier as it is.
  const std::string commit(config::BuildConstants::commit());
  // The footer is split at the commit because the identifier may contain Latin digits, which are
  // right there and wrong before it.
  const auto at = persian.find(commit);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(persian.substr(0, at).find_first_of("0123456789"), std::string::npos);
  // Needs a 1 in the version or build number; if neither holds one, another digit has to be looked
  // for.
  EXPECT_NE(persian.find("۱"), std::string::npos);

  // The terms have no switch on this page and so no dialog text; asking for it throws instead of
  // returning empty strings.
  EXPECT_THROW(consentCopy(*en, consent::ForwardConsentScope::terms), std::invalid_argument);
  EXPECT_EQ(consentCopy(*en, consent::ForwardConsentScope::directoryJoin).confirm, "Allow joining");
}

}  // namespace
}  // namespace corvanta::settings

namespace corvanta::settings {
namespace {

// The profile's library facts over a real library controller on loopback.
class SettingsLibraryFactsTest : public library::test::LibraryTest {
 protected:
  ~SettingsLibraryFactsTest() override {
    // Runs before the base class's destructor, so the page is gone while the library's container
    // still exists.
    window_.reset();
    corvanta::test::drainMainLoop();
  }

  // Loads the library first and opens the account page on it afterwards. The load is checked with
  // EXPECT_TRUE because ASSERT macros return nothing and cannot be used in a function with a
  // result. The label belongs to window_; null means it was not found.
  Gtk::Label* factsAfterLoad() {
    start();
    EXPECT_TRUE(corvanta::test::runUntil([&] { return hasState(); }));
    auto* navigator = Gtk::make_managed<widgets::Navigator>();
    navigator->push(*Gtk::make_managed<Gtk::Label>("home"), "home");
    window_ = corvanta::test::showInWindow(*navigator, 700, 800);
    SettingsCallbacks callbacks;
    callbacks.session.userId = kUser;
    callbacks.session.firstName = "Sara";
    pushSettingsScreen(*navigator, *container_, std::move(callbacks), SettingsTarget{SettingsCategory::account, std::nullopt});
    corvanta::test::settle();
    return dynamic_cast<Gtk::Label*>(corvanta::test::findByName(*navigator, "settings-library-facts"));
  }

  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(SettingsLibraryFactsTest, CountsTheTracksAndChatsOfTheLibrary) {
  // Two chats with 3 and 4 tracks: the line must add up the media counts to 7 and count the chats
  // as 2.
  server_.on("GET", api("/telegram/sources/summary"),
             ScriptedResponse::json(200, R"({"items":[{"id":5,"title":"A","kind":"channel","media_count":3},)"
                                         R"({"id":6,"title":"B","kind":"group","media_count":4}]})"));
  Gtk::Label* facts = factsAfterLoad();
  ASSERT_NE(facts, nullptr);
  // The label is in the page from the start but hidden until there are facts, so its visibility is
  // the sign to wait for.
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    corvanta::test::settle();
    return facts->get_visible();
  }));
  // Held as UTF-8 bytes, where the middle dot between two facts ends in B7. Counting that byte
  // counts the separators: one for tracks and chats, a second if a size were added.
  const std::string text = facts->get_text();
  EXPECT_NE(text.find("7 tracks"), std::string::npos) << text;
  EXPECT_NE(text.find("2 chats"), std::string::npos) << text;
  // Nothing downloaded: no size.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\xB7'), 1) << text;
}

TEST_F(SettingsLibraryFactsTest, ALibraryWithoutChatsShowsNoLine) {
  Gtk::Label* facts = factsAfterLoad();
  ASSERT_NE(facts, nullptr);
  corvanta::test::settle();
  // The label exists and stays hidden, so an empty library leaves no line such as "0 tracks".
  EXPECT_FALSE(facts->get_visible());
}

}  // namespace
}  // namespace corvanta::settings
