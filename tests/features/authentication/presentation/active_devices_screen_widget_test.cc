/*
 * Drives the devices screen against a scripted HTTP server and checks what it shows, what it sends
 * and what it says afterwards. Typically a test stores this device's id and scripts the server's
 * answers, calls open(), which waits for the first load, then presses buttons and answers the
 * questions they raise. Requests finish while the main loop runs, so results are awaited with
 * runUntil, whereas busy states are read straight after the click. Widgets are found by name, and
 * the clock stands at noon on 14 December 2026.
 */
#include "features/authentication/presentation/active_devices_screen.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/navigator.h"
#include "core/async/fake_clock.h"
#include "features/authentication/application/active_devices_provider.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/core/async/run_task.h"
#include "tests/features/authentication/presentation/account_pages_test_support.h"
#include "tests/support/accessible_reading.h"

namespace corvanta::authentication {
namespace {

using corvanta::test::ScriptedResponse;

constexpr char kSessions[] = "/api/v1/auth/sessions";

// `platform` goes in as raw JSON, so a caller passes the quotes itself or a bare null. Against the
// fixture's clock the fixed times read as signed in 4 days ago (10 December, 12:00) and last used
// 5 minutes ago (11:55).
std::string deviceJson(const std::string& id, const std::string& platform) {
  return R"({"device_id":")" + id + R"(","platform":)" + platform +
         R"(,"first_seen_at":"2026-12-10T12:00:00Z","last_seen_at":"2026-12-14T11:55:00Z"})";
}

// The comma goes before each entry but the first, so no devices gives an empty array. `telegramOk`
// is the service's word on whether the Telegram authorization still stands.
std::string listJson(const std::vector<std::string>& devices, bool telegramOk = true) {
  std::string items;
  for (const auto& d : devices) items += (items.empty() ? "" : ",") + d;
  return R"({"items":[)" + items + R"(],"telegram_authorized_at":"2026-12-01T12:00:00Z","telegram_session_ok":)" +
         (telegramOk ? "true" : "false") + "}";
}

class ActiveDevicesScreenTest : public pagetest::AccountPagesFixture {
 protected:
  ActiveDevicesScreenTest() : english(l10n::lookupAppLocalizations("en")) {
    clock.setWallTime(std::chrono::sys_days{std::chrono::December / 14 / 2026} + std::chrono::hours(12));
  }

  // The server's answers and the stored device id must be in place before this call, since the
  // load starts here. It returns on an error as well as on data, so a test that needs one of them
  // checks shown() itself.
  void open() {
    screen = Gtk::make_managed<ActiveDevicesScreen>(*container);
    show(*screen);
    ASSERT_TRUE(runUntil([&] { return screen->shown() != ActiveDevicesScreen::Shown::loading; }));
    corvanta::test::settle();
  }
  Gtk::Widget* tile(const std::string& id) { return named(*screen, "device-tile-" + id); }
  // Null both when the device has no tile and when its tile has no such button, so a test for an
  // absent button should also know that the tile is there.
  Gtk::Button* signOutOf(const std::string& id) {
    Gtk::Widget* t = tile(id);
    return t ? named<Gtk::Button>(*t, "device-sign-out") : nullptr;
  }
  std::string titleOf(const std::string& id) { return named<Gtk::Label>(*tile(id), "device-title")->get_text(); }
  // The icon name belongs to the image and is copied; an image that holds no named icon gives an
  // empty string. The tile must exist.
  std::string iconOf(const std::string& id) {
    const gchar* name = nullptr;
    gtk_image_get_icon_name(named<Gtk::Image>(*tile(id), "device-icon")->gobj(), &name, nullptr);
    return name ? name : "";
  }

  // Declared before the override that refers to it, so the override is undone first when the
  // members are destroyed.
  async::FakeClock clock;
  async::ScopedClockOverride useClock{clock};
  std::unique_ptr<l10n::AppLocalizations> english;
  ActiveDevicesScreen* screen = nullptr;
};

TEST_F(ActiveDevicesScreenTest, MarksThisDeviceAndSignsOneOtherDeviceOutByItsEncodedId) {
  corvanta::test::runTask(deviceIds->write("u1", "this-dev"));
  // The second answer lacks the Android device: it is what the screen gets when it loads the list
  // again after the sign-out.
  server.onSequence("GET", kSessions,
                    {ScriptedResponse::json(200, listJson({deviceJson("this-dev", R"("linux")"),
                                                           deviceJson("dev%2F2 \u00e4", R"("android")"),
                                                           deviceJson("x", R"("Windows")"), deviceJson("y", "null")})),
                     ScriptedResponse::json(200, listJson({deviceJson("this-dev", R"("linux")"),
                                                           deviceJson("x", R"("Windows")"), deviceJson("y", "null")}))});
  // The service sees the id whole: its "%" was sent encoded (a bare "%2F" would reach it as "/").
  const std::string revokePath = "/api/v1/auth/sessions/dev%2F2 \u00e4";
  server.on("DELETE", revokePath, ScriptedResponse::json(204, ""));
  open();

  ASSERT_EQ(screen->shown(), ActiveDevicesScreen::Shown::data);
  EXPECT_NE(named(*tile("this-dev"), "this-device-chip"), nullptr);
  EXPECT_EQ(signOutOf("this-dev"), nullptr);
  EXPECT_EQ(titleOf("this-dev"), "Linux");
  EXPECT_EQ(iconOf("this-dev"), "computer-symbolic");
  EXPECT_EQ(titleOf("dev%2F2 \u00e4"), "Android");
  EXPECT_EQ(iconOf("dev%2F2 \u00e4"), "phone-symbolic");
  // The platform text is matched exactly; a missing one is unknown too.
  EXPECT_EQ(titleOf("x"), "Unknown device");
  EXPECT_EQ(iconOf("x"), "preferences-system-devices-symbolic");
  EXPECT_EQ(titleOf("y"), "Unknown device");
  EXPECT_NE(corvanta::test::findLabel(*tile("this-dev"), "Last used 5 minutes ago"), nullptr);
  EXPECT_NE(corvanta::test::findLabel(*tile("this-dev"), "Signed in 4 days ago"), nullptr);
  EXPECT_NE(named(*screen, "sign-out-others"), nullptr);
  EXPECT_NE(named(*screen, "active-devices-lag"), nullptr);
  EXPECT_NE(named(*screen, "telegram-authorization"), nullptr);
  EXPECT_NE(named(*screen, "telegram-authorized-at"), nullptr);
  EXPECT_EQ(named(*screen, "telegram-authorization-ended"), nullptr);
  Gtk::Button* signOut = signOutOf("dev%2F2 \u00e4");
  ASSERT_NE(signOut, nullptr);
  EXPECT_EQ(signOut->get_tooltip_text(), "Sign this device out");

  // "Close" answers no: nothing is sent.
  signOut->clicked();
  ASSERT_TRUE(answer("sign-out-device-dialog", "confirm-no"));
  EXPECT_FALSE(screen->deviceBusy("dev%2F2 \u00e4"));

  signOut->clicked();
  ASSERT_TRUE(answer("sign-out-device-dialog", "confirm-yes"));
  // Busy from the click on, before the main loop has run again. `signOut` is read here and not
  // after the wait below, as the reload may replace the tile it belongs to.
  EXPECT_TRUE(screen->deviceBusy("dev%2F2 \u00e4"));
  EXPECT_FALSE(signOut->get_sensitive());
  ASSERT_TRUE(runUntil([&] { return tile("dev%2F2 \u00e4") == nullptr; }));
  // One DELETE in all shows that the question answered no sent nothing either.
  ASSERT_EQ(server.count("DELETE", revokePath), 1u);
  for (const auto& r : server.requests()) {
    if (r.method == "DELETE") {
      EXPECT_EQ(r.header("authorization"), "Bearer tok");
    }
  }
  EXPECT_EQ(snackText(), "");  // success says nothing
  EXPECT_NE(tile("x"), nullptr);
}

TEST_F(ActiveDevicesScreenTest, AFailedSignOutKeepsTheListAndSaysSo) {
  corvanta::test::runTask(deviceIds->write("u1", "this-dev"));
  server.on("GET", kSessions,
            ScriptedResponse::json(200, listJson({deviceJson("this-dev", R"("linux")"), deviceJson("b", R"("ios")")})));
  server.on("DELETE", "/api/v1/auth/sessions/b", ScriptedResponse::json(500, R"({"detail":"no"})"));
  open();
  signOutOf("b")->clicked();
  ASSERT_TRUE(answer("sign-out-device-dialog", "confirm-yes"));
  ASSERT_TRUE(runUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(), english->activeDevicesSignOutFailed());
  EXPECT_FALSE(screen->deviceBusy("b"));
  // The button is looked up again and is usable, so the sign-out can be tried once more.
  EXPECT_TRUE(signOutOf("b")->get_sensitive());
  EXPECT_EQ(server.count("GET", kSessions), 1u);  // not reloaded
}

TEST_F(ActiveDevicesScreenTest, SignOutEverywhereElseSendsThisDeviceAndReportsTheCount) {
  corvanta::test::runTask(deviceIds->write("u1", "this-dev"));
  server.on("GET", kSessions,
            ScriptedResponse::json(200, listJson({deviceJson("this-dev", R"("linux")"), deviceJson("b", R"("ios")")})));
  // Three rounds: nobody else signed in, a failure, and three devices signed out. `expected` below
  // lists the messages in the same order.
  server.onSequence("POST", "/api/v1/auth/sessions/revoke-others",
                    {ScriptedResponse::json(200, R"({"revoked":0})"), ScriptedResponse::json(503, R"({})"),
                     ScriptedResponse::json(200, R"({"revoked":3})")});
  open();
  auto* others = named<Gtk::Button>(*screen, "sign-out-others");
  ASSERT_NE(others, nullptr);

  others->clicked();
  ASSERT_TRUE(answer("sign-out-others-dialog", "confirm-no"));
  EXPECT_EQ(server.count("POST", "/api/v1/auth/sessions/revoke-others"), 0u);

  const std::vector<std::string> expected = {"Nothing else was signed in",
                                             english->activeDevicesSignOutOthersFailed(), "3 devices signed out"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    // Takes the last round's message down, so the text awaited below belongs to this round.
    host->messenger().hideCurrent();
    // Found again in each round, since a reload after a success can replace the button.
    others = named<Gtk::Button>(*screen, "sign-out-others");
    others->clicked();
    ASSERT_TRUE(answer("sign-out-others-dialog", "confirm-yes"));
    EXPECT_TRUE(screen->signOutOthersBusy());
    EXPECT_FALSE(others->get_sensitive());
    ASSERT_TRUE(runUntil([&] { return !screen->signOutOthersBusy() && snackText() == expected[i]; }));
    EXPECT_TRUE(named<Gtk::Button>(*screen, "sign-out-others")->get_sensitive());
  }
  // The body carries this device's id, which tells the service which sign-in to keep.
  for (const auto& r : server.requests()) {
    if (r.method == "POST") {
      EXPECT_EQ(r.body, R"({"device_id":"this-dev"})");
    }
  }
  // Successes reload the list, the failure does not.
  ASSERT_TRUE(runUntil([&] { return server.count("GET", kSessions) == 3u; }));
}

// With no id stored for u1 the screen cannot tell which entry is its own. Each tile then offers
// its sign-out, and signing out everywhere else, whose request names this device, is not offered.
TEST_F(ActiveDevicesScreenTest, WithoutAStoredDeviceIdNoTileIsThisDevice) {
  server.on("GET", kSessions,
            ScriptedResponse::json(200, listJson({deviceJson("a", R"("macos")"), deviceJson("b", R"("ios")")})));
  open();
  for (const std::string id : {"a", "b"}) {
    EXPECT_EQ(named(*tile(id), "this-device-chip"), nullptr);
    EXPECT_NE(signOutOf(id), nullptr);
  }
  EXPECT_EQ(named(*screen, "sign-out-others"), nullptr);
}

TEST_F(ActiveDevicesScreenTest, AFailedLoadWaitsForRetryAndAnEmptyListStillShowsTheNotes) {
  server.onSequence("GET", kSessions,
                    {ScriptedResponse::json(500, R"({"detail":"down"})"), ScriptedResponse::json(200, listJson({}))});
  open();
  ASSERT_EQ(screen->shown(), ActiveDevicesScreen::Shown::error);
  EXPECT_NE(corvanta::test::findLabel(*screen, english->activeDevicesLoadFailed()), nullptr);
  EXPECT_EQ(named(*screen, "telegram-authorization"), nullptr);
  // Gives an automatic retry the chance to run before the requests are counted; without this the
  // count could be 1 either way.
  corvanta::test::drainMainLoop();
  EXPECT_EQ(server.count("GET", kSessions), 1u);  // no retry by itself

  named<Gtk::Button>(*screen, "active-devices-retry")->clicked();
  ASSERT_TRUE(runUntil([&] { return screen->shown() == ActiveDevicesScreen::Shown::data; }));
  EXPECT_NE(corvanta::test::findLabel(*screen, "No other devices are signed in."), nullptr);
  EXPECT_NE(named(*screen, "active-devices-lag"), nullptr);
  EXPECT_NE(named(*screen, "telegram-authorization"), nullptr);
  EXPECT_EQ(named(*screen, "sign-out-others"), nullptr);

  // The pull-down refresh turns until the new answer is in.
  screen->refresh();
  EXPECT_TRUE(screen->refreshIndicatorShown());
  ASSERT_TRUE(runUntil([&] { return !screen->refreshIndicatorShown(); }));
  EXPECT_EQ(server.count("GET", kSessions), 3u);
}

TEST_F(ActiveDevicesScreenTest, OfflineDisablesTheSignOutsButNotTheTelegramButtons) {
  corvanta::test::runTask(deviceIds->write("u1", "a"));
  server.on("GET", kSessions,
            ScriptedResponse::json(200, listJson({deviceJson("a", R"("linux")"), deviceJson("b", R"("ios")")})));
  open();
  // The list is loaded before the connection goes, so there are tiles to check. Draining the loop
  // lets the new status reach the buttons.
  goOffline();
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(signOutOf("b")->get_sensitive());
  EXPECT_EQ(signOutOf("b")->get_tooltip_text(), english->offlineActionUnavailable());
  auto* others = named<Gtk::Button>(*screen, "sign-out-others");
  EXPECT_FALSE(others->get_sensitive());
  EXPECT_EQ(others->get_tooltip_text(), english->offlineActionUnavailable());
  EXPECT_TRUE(named(*screen, "disconnect-telegram")->get_sensitive());
  EXPECT_TRUE(named(*screen, "open-telegram-devices")->get_sensitive());
}

TEST_F(ActiveDevicesScreenTest, DisconnectingTelegramReportsTheOutcomeAndReloadsTheBlock) {
  const std::string ok = listJson({deviceJson("a", R"("linux")")});
  // Four loads: the first one and one after each of three disconnect attempts. Only the last says
  // the Telegram authorization has ended, so the button to disconnect is still there in each
  // round.
  server.onSequence("GET", kSessions,
                    {ScriptedResponse::json(200, ok), ScriptedResponse::json(200, ok), ScriptedResponse::json(200, ok),
                     ScriptedResponse::json(200, listJson({deviceJson("a", R"("linux")")}, false))});
  // The three outcomes are signed out at Telegram, a failed request, and null, for which the
  // message speaks of a disconnect here only.
  server.onSequence("POST", "/api/v1/auth/telegram/disconnect",
                    {ScriptedResponse::json(200, R"({"signed_out_at_telegram":true})"),
                     ScriptedResponse::json(500, R"({"detail":"down"})"),
                     ScriptedResponse::json(200, R"({"signed_out_at_telegram":null})")});
  open();
  named<Gtk::Button>(*screen, "disconnect-telegram")->clicked();
  ASSERT_TRUE(answer("disconnect-telegram-dialog", "confirm-no"));
  EXPECT_EQ(server.count("POST", "/api/v1/auth/telegram/disconnect"), 0u);

  // Each outcome is said, and the block reloads after a failure as after a success.
  const std::vector<std::string> said = {english->disconnectTelegramDone(), english->unexpectedError(),
                                         english->disconnectTelegramHereOnly()};
  for (std::size_t i = 0; i < said.size(); ++i) {
    SCOPED_TRACE(said[i]);
    host->messenger().hideCurrent();
    named<Gtk::Button>(*screen, "disconnect-telegram")->clicked();
    ASSERT_TRUE(answer("disconnect-telegram-dialog", "confirm-yes"));
    // i + 2 counts the first load and one reload per round: 2 requests after the first round, 4
    // after the third.
    ASSERT_TRUE(runUntil([&] { return server.count("GET", kSessions) == i + 2 && snackText() == said[i]; }));
    // The server can count a request before the screen has its answer. Waiting for the provider to
    // finish keeps the next round, and the checks after the loop, from meeting the old block.
    ASSERT_TRUE(runUntil([&] { return !container->read(activeDevicesProvider).isLoading(); }));
  }
  // The service now says the authorization is gone: the notice shows and disconnecting is no longer offered.
  EXPECT_NE(named(*screen, "telegram-authorization-ended"), nullptr);
  EXPECT_EQ(named(*screen, "disconnect-telegram"), nullptr);
  EXPECT_NE(named(*screen, "open-telegram-devices"), nullptr);
}

}  // namespace
}  // namespace corvanta::authentication

namespace corvanta::authentication {
namespace {

// Each sign-out button says which device it signs out; offline, the reason it cannot is read too.
TEST_F(ActiveDevicesScreenTest, EachSignOutButtonNamesItsDevice) {
  corvanta::test::runTask(deviceIds->write("u1", "a"));
  server.on("GET", kSessions,
            ScriptedResponse::json(200, listJson({deviceJson("a", R"("linux")"), deviceJson("b", R"("ios")"),
                                                  deviceJson("c", R"("android")")})));
  open();
  // The accessible name adds the device to the tooltip's words, which are the same on each button,
  // so a listener can tell the two apart.
  EXPECT_EQ(corvanta::test::readingOf(*signOutOf("b")), "push button 'Sign this device out: iPhone or iPad'");
  EXPECT_EQ(corvanta::test::readingOf(*signOutOf("c")), "push button 'Sign this device out: Android'");
  goOffline();
  corvanta::test::drainMainLoop();
  EXPECT_EQ(corvanta::test::readingOf(*signOutOf("c")),
            "push button 'Sign this device out: Android' " + english->offlineActionUnavailable());
}

// Opened over another page, the page goes back on Escape and on Alt+Left as its Back button does,
// whether the keyboard focus is on one of its controls or, as it opens, on none.
TEST_F(ActiveDevicesScreenTest, EscapeAndAltLeftGoBack) {
  corvanta::test::runTask(deviceIds->write("u1", "a"));
  server.on("GET", kSessions,
            ScriptedResponse::json(200, listJson({deviceJson("a", R"("linux")"), deviceJson("b", R"("ios")")})));
  // `focusInside` puts the keyboard focus on a sign-out button of the page; otherwise it stays
  // where opening the page left it.
  struct Case {
    const char* name;
    guint key, modifiers;
    bool focusInside;
  };
  for (const Case& c : {Case{"Escape", GDK_KEY_Escape, 0, false}, Case{"Alt+Left", GDK_KEY_Left, GDK_MOD1_MASK, false},
                        Case{"Escape on a control", GDK_KEY_Escape, 0, true},
                        Case{"Alt+Left on a control", GDK_KEY_Left, GDK_MOD1_MASK, true}}) {
    SCOPED_TRACE(c.name);
    // Each case gets a navigator of its own, and show() replaces the window of the case before.
    auto* navigator = Gtk::make_managed<widgets::Navigator>();
    auto* opener = Gtk::make_managed<Gtk::Button>("Active devices");
    navigator->push(*opener);
    show(*navigator);
    // Focus starts on the page underneath, as it would for a user who has just pressed this
    // button.
    opener->grab_focus();
    screen = Gtk::make_managed<ActiveDevicesScreen>(*container);
    screen->show_all();
    navigator->push(*screen, "active_devices");
    ASSERT_TRUE(runUntil([&] { return screen->shown() == ActiveDevicesScreen::Shown::data; }));
    corvanta::test::settle();
    if (c.focusInside) signOutOf("b")->grab_focus();
    corvanta::test::sendKey(*window, c.key, c.modifiers);
    // The opener is the first page and the devices screen the second, so a depth of 1 means the
    // keys led back to the opener.
    ASSERT_TRUE(runUntil([&] { return navigator->depth() == 1; }));
  }
}

}  // namespace
}  // namespace corvanta::authentication
