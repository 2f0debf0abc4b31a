/*
 * Puts the account data screen and the privacy receipt card into a window, feeds them scripted
 * answers and checks the texts, states and pages a user would meet. The screen tests find a fact
 * by its label in the language on screen and then read its value and detail. The card tests
 * compare the key of the granted scopes with the key stored for the account: once both are read,
 * the card shows while they differ. Widgets go with their window, so a test that opens a second
 * one resets the window first and does not reuse older pointers.
 */
#include "features/account_data/presentation/account_data_screen.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "features/account_data/presentation/privacy_receipt_card.h"
#include "features/authentication/presentation/active_devices_screen.h"
#include "features/authentication/presentation/delete_account_sheet.h"
#include "features/consent/application/forward_consent_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/core/async/run_task.h"
#include "tests/features/account_data/account_data_widget_fixture.h"
#include "core/localization/text_direction.h"

namespace corvanta::account_data {
namespace {

using corvanta::test::ScriptedResponse;
using datatest::kAccessPath;
using datatest::kSummaryPath;
using datatest::summaryJson;

constexpr char kConsentPath[] = "/api/v1/account/forward-consent";

// The fact whose label reads `label`, below `root`.
Gtk::Widget* factLabelled(Gtk::Widget& root, const std::string& label) {
  // Climbs from the matching label to the nearest ancestor named "fact", so the caller gets the
  // whole fact, from which value and detail can be looked up. The match is on the exact text in
  // the current language. The result is null when there is no such fact.
  for (Gtk::Widget* w : corvanta::test::descendants(root)) {
    auto* l = dynamic_cast<Gtk::Label*>(w);
    if (!l || l->get_name() != "fact-label" || l->get_text() != label) continue;
    for (Gtk::Widget* up = l; up; up = up->get_parent())
      if (up->get_name() == "fact") return up;
  }
  return nullptr;
}
std::string partOf(Gtk::Widget* fact, const std::string& part) {
  // Distinct marker texts separate a fact that is not there, a fact without that part, and a part
  // that is present but blank, which gives an empty string.
  if (!fact) return "<no fact>";
  auto* label = dynamic_cast<Gtk::Label*>(corvanta::test::findByName(*fact, part));
  return label ? label->get_text().raw() : "<none>";
}

class AccountDataScreenTest : public datatest::AccountDataWidgetFixture {
 protected:
  void open(const std::string& language = "en") {
    screen = Gtk::make_managed<AccountDataScreen>(*container);
    show(*screen, language);
    ASSERT_TRUE(runUntil([&] { return screen->shown() != AccountDataScreen::Shown::loading; }));
    corvanta::test::settle();
  }
  std::string value(const std::string& label) { return partOf(factLabelled(*screen, label), "fact-value"); }
  std::string detail(const std::string& label) { return partOf(factLabelled(*screen, label), "fact-detail"); }

  // A managed widget, owned by GTK: it goes with the window, so after window.reset() the pointer
  // is stale until open() sets it again.
  AccountDataScreen* screen = nullptr;
};

TEST_F(AccountDataScreenTest, ShowsTheFailureUntilBothReadsAnswerThenTheList) {
  server.on("GET", kSummaryPath, ScriptedResponse::json(200, summaryJson()));
  server.on("GET", kAccessPath, ScriptedResponse::json(500, "{}"));
  screen = Gtk::make_managed<AccountDataScreen>(*container);
  EXPECT_EQ(screen->shown(), AccountDataScreen::Shown::loading);
  EXPECT_NE(named(*screen, "account-data-loading"), nullptr);
  show(*screen);
  ASSERT_TRUE(runUntil([&] { return screen->shown() == AccountDataScreen::Shown::error; }));
  // The summary alone is not shown as a partial list.
  EXPECT_EQ(onScreen("account-data-list"), nullptr);
  EXPECT_EQ(onScreen<Gtk::Label>("account-data-load-failed")->get_text(), "Your data could not be loaded.");
  auto* retry = onScreen<Gtk::Button>("account-data-retry");
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->get_label(), "Try again");
  EXPECT_NE(corvanta::test::findLabel(*screen, "Data and access"), nullptr);

  server.on("GET", kAccessPath, ScriptedResponse::json(200, R"({"items":[]})"));
  retry->clicked();
  // Seen as a separate step: the retry first goes back to loading, so the old error is not left up
  // while the reads run.
  ASSERT_TRUE(runUntil([&] { return screen->shown() == AccountDataScreen::Shown::loading; }));
  EXPECT_NE(onScreen("account-data-loading"), nullptr);
  ASSERT_TRUE(runUntil([&] { return screen->shown() == AccountDataScreen::Shown::data; }));
  // The retry reloads both.
  EXPECT_EQ(server.count("GET", kSummaryPath), 2u);
  EXPECT_EQ(server.count("GET", kAccessPath), 2u);
  EXPECT_NE(onScreen("account-data-list"), nullptr);
}

TEST_F(AccountDataScreenTest, TheReceiptSortsGrantedScopesIntoSendsAndCollects) {
  struct Case {
    std::string language;
    std::string scopes;
    std::string sends;
    std::string collects;
  };
  const auto fa = l10n::lookupAppLocalizations("fa");
  // analytics and crash_reports count as collecting and the other scopes here as sending. A scope
  // the app does not know, future_scope, is not dropped but listed under sends with a general
  // text. Names are joined with a comma, in Persian with U+060C, and an empty side reads Nothing.
  const std::vector<Case> cases = {
      {"en", R"(["analytics","media_forward","crash_reports"])", "Send tracks to chats I pick",
       "Usage analytics, Crash reports"},
      {"fa", R"(["analytics","media_forward","crash_reports"])", fa->mediaForwardConsentSetting(),
       fa->analyticsConsentSetting() + "\u060c " + fa->crashConsentSetting()},
      {"en", "[]", "Nothing", "Nothing"},
      {"en", R"(["partner_invite","future_scope","playlist_forward"])",
       "Invite someone to a shared playlist, A permission no longer used, Send tracks on my behalf", "Nothing"},
  };
  server.on("GET", kAccessPath, ScriptedResponse::json(200, R"({"items":[]})"));
  for (const auto& c : cases) {
    server.on("GET", kSummaryPath, ScriptedResponse::json(200, summaryJson(c.scopes)));
    open(c.language);
    const auto texts = l10n::lookupAppLocalizations(c.language);
    EXPECT_EQ(value(texts->receiptSends()), c.sends) << c.language << " " << c.scopes;
    EXPECT_EQ(value(texts->receiptCollects()), c.collects) << c.language << " " << c.scopes;
    // All cases share one container; closing the window and draining the loop lets go of the
    // earlier summary, so the next open() reads the newly scripted scopes.
    window.reset();
    corvanta::test::drainMainLoop();  // the closed screen's reads are disposed
  }
}

TEST_F(AccountDataScreenTest, NumbersAndDatesFollowTheLanguage) {
  server.on("GET", kSummaryPath, ScriptedResponse::json(200, summaryJson(R"(["analytics"])")));
  server.on("GET", kAccessPath, ScriptedResponse::json(200, R"({"items":[]})"));
  open("en");
  EXPECT_EQ(value("Chats it reads music and video from"), "5");
  EXPECT_EQ(value("Signed in to Telegram since"), "10/1/2026");
  EXPECT_EQ(value("Indexed tracks and videos"), "340");
  EXPECT_EQ(value("Monthly play counts"), "");
  EXPECT_EQ(detail("Monthly play counts"), "Kept 400 days");
  EXPECT_EQ(detail("Usage events"), "Kept 30 days");
  EXPECT_EQ(detail("Crash reports"), "Kept 90 days");
  EXPECT_EQ(detail("Requests and ideas you sent"), "Kept 365 days");
  EXPECT_EQ(detail("Support conversation"), "Kept 180 days");
  EXPECT_EQ(value("Support conversation"), "Open");
  EXPECT_EQ(value("A friend's invite code you entered"), "Nothing");
  // No retention time is shown for this fact, so it has no detail label at all, unlike the play
  // counts value, which is there but blank.
  EXPECT_EQ(detail("Indexed tracks and videos"), "<none>");
  window.reset();
  corvanta::test::drainMainLoop();

  open("fa");
  const auto fa = l10n::lookupAppLocalizations("fa");
  // U+06F5 is the Persian digit five; the track count and the 400 days below use the same digit
  // set.
  EXPECT_EQ(value(fa->receiptReadsFrom()), "\u06f5");
  EXPECT_EQ(value(fa->yourDataMedia()), "\u06f3\u06f4\u06f0");
  EXPECT_EQ(detail(fa->yourDataPlayCounts()), fa->yourDataKept("\u06f4\u06f0\u06f0"));
  // 2026-10-01 is 1405/07/09 in the Persian calendar.
  EXPECT_EQ(value(fa->receiptSignedIn()), "\u06f1\u06f4\u06f0\u06f5/\u06f0\u06f7/\u06f0\u06f9");
}

TEST_F(AccountDataScreenTest, ConsentHistoryAndOperatorAccess) {
  server.on("GET", kSummaryPath,
            ScriptedResponse::json(200, summaryJson("[]", R"([
      {"scope":"analytics","action":"granted","text_version":2,"current_text_version":3,"decided_at":"2026-11-02T12:00:00Z"},
      {"scope":"media_forward","action":"withdrawn","text_version":3,"current_text_version":3,"decided_at":"2026-11-03T12:00:00Z"},
      {"scope":"directory_join","action":"granted","text_version":1,"decided_at":"2026-11-04T12:00:00Z"}])",
                                        "null")));
  server.on("GET", kAccessPath, ScriptedResponse::json(200, R"({"items":[
      {"occurred_at":"2026-12-01T12:00:00Z","action":"read_user_sources","reason":"Support request 12"},
      {"occurred_at":"2026-12-02T12:00:00Z","action":"read_user_media"}]})"));
  open();
  EXPECT_EQ(value("Usage analytics"), "Allowed");
  // Text version 2 was agreed to and 3 is current, so the detail adds that the wording was an
  // earlier one. The second entry has 3 of 3 and shows the date alone, as does the third, which
  // carries no current version to compare with.
  EXPECT_EQ(detail("Usage analytics"), localization::joinFacts({"11/2/2026", "an earlier wording"}, "en"));
  EXPECT_EQ(value("Send tracks to chats I pick"), "Turned off");
  EXPECT_EQ(detail("Send tracks to chats I pick"), "11/3/2026");
  EXPECT_EQ(value("Join from inside Corvanta"), "Allowed");
  EXPECT_EQ(detail("Join from inside Corvanta"), "11/4/2026");
  EXPECT_EQ(value("Your chat list was viewed"), "12/1/2026");
  EXPECT_EQ(detail("Your chat list was viewed"), "Reason: Support request 12");
  EXPECT_EQ(value("Your indexed track information was viewed"), "12/2/2026");
  // This entry has no reason, so the detail is left out instead of showing an empty reason.
  EXPECT_EQ(detail("Your indexed track information was viewed"), "<none>");
  EXPECT_EQ(onScreen("account-data-no-consent"), nullptr);
  EXPECT_EQ(onScreen("account-data-access-none"), nullptr);
  // Without an authorization time the receipt has three facts.
  EXPECT_EQ(onScreen<Gtk::Box>("privacy-receipt")->get_children().size(), 3u);
  EXPECT_EQ(factLabelled(*screen, "Signed in to Telegram since"), nullptr);
  window.reset();
  corvanta::test::drainMainLoop();

  server.on("GET", kSummaryPath, ScriptedResponse::json(200, summaryJson()));
  server.on("GET", kAccessPath, ScriptedResponse::json(200, R"({"items":[]})"));
  open();
  EXPECT_EQ(onScreen<Gtk::Label>("account-data-no-consent")->get_text(), "No permissions requested yet");
  EXPECT_EQ(onScreen<Gtk::Label>("account-data-access-none")->get_text(), "No one on the team has opened your data");
}

TEST_F(AccountDataScreenTest, TheDevicesRowAndTheSignedInFactOpenTheDevicesPage) {
  server.on("GET", kSummaryPath, ScriptedResponse::json(200, summaryJson()));
  server.on("GET", kAccessPath, ScriptedResponse::json(200, R"({"items":[]})"));
  open();
  EXPECT_NE(dynamic_cast<authentication::DeleteAccountButton*>(onScreen("delete-account-button")), nullptr);

  auto* row = onScreen<Gtk::Button>("account-data-devices");
  ASSERT_NE(row, nullptr);
  row->clicked();
  ASSERT_EQ(navigator->depth(), 2);
  EXPECT_NE(dynamic_cast<authentication::ActiveDevicesScreen*>(navigator->currentPage()), nullptr);
  // Going back returns the depth to 1, so the second way in can be checked against 2 as well.
  navigator->pop();
  corvanta::test::settle();

  auto* fact = dynamic_cast<Fact*>(factLabelled(*screen, "Signed in to Telegram since"));
  ASSERT_NE(fact, nullptr);
  Gtk::Button* signedIn = fact->button();
  ASSERT_NE(signedIn, nullptr) << "the fact is a button";
  EXPECT_EQ(dynamic_cast<Fact*>(factLabelled(*screen, "Indexed tracks and videos"))->button(), nullptr);
  signedIn->clicked();
  ASSERT_EQ(navigator->depth(), 2);
  EXPECT_NE(dynamic_cast<authentication::ActiveDevicesScreen*>(navigator->currentPage()), nullptr);
}

class PrivacyReceiptCardTest : public datatest::AccountDataWidgetFixture {
 protected:
  // Builds a fresh page and card on each call. The page is the navigator's first, so a depth of 2
  // after a tap means one page was opened on top.
  void place() {
    page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    card = Gtk::make_managed<PrivacyReceiptCard>(*container, "u1");
    page->pack_start(*card, Gtk::PACK_SHRINK);
    show(*page);
  }
  // Changes only what the next read gets; a summary already loaded stays as it is.
  void serveScopes(const std::string& scopes) {
    server.on("GET", kSummaryPath, ScriptedResponse::json(200, summaryJson(scopes)));
  }
  void tap() { named<Gtk::Button>(*card, "privacy-receipt-open")->clicked(); }

  Gtk::Box* page = nullptr;
  PrivacyReceiptCard* card = nullptr;
};

TEST_F(PrivacyReceiptCardTest, ShowsUntilTappedOnceAndFollowsConsentChanges) {
  serveScopes("[]");
  server.on("GET", kAccessPath, ScriptedResponse::json(200, R"({"items":[]})"));
  server.on("GET", kConsentPath, ScriptedResponse::json(200, R"({"granted":false,"current_text_version":1})"));
  server.on("POST", kConsentPath, ScriptedResponse::json(200, R"({"granted":true,"current_text_version":1})"));
  server.on("DELETE", kConsentPath, ScriptedResponse::json(200, R"({"granted":false,"current_text_version":1})"));
  // Holding the stored key back lets the summary arrive first. The card must wait for both, or it
  // would flash up for someone who has already seen the same receipt.
  flags->holdReads = true;
  place();
  ASSERT_TRUE(runUntil([&] { return server.count("GET", kSummaryPath) == 1; }));
  corvanta::test::settle();
  EXPECT_FALSE(card->shown()) << "not before the stored key was read";
  flags->releaseReads();
  // A new account: nothing stored, so the card shows even with no scope granted.
  ASSERT_TRUE(runUntil([&] { return card->shown(); }));
  EXPECT_TRUE(card->get_visible());
  EXPECT_NE(corvanta::test::findLabel(*card, "Your current permissions"), nullptr);
  EXPECT_NE(corvanta::test::findLabel(*card, "What Corvanta can do with your account today"), nullptr);

  tap();
  ASSERT_EQ(navigator->depth(), 2);
  EXPECT_NE(dynamic_cast<AccountDataScreen*>(navigator->currentPage()), nullptr);
  // The tap stores the current key, which is empty here as no scope is granted. A stored empty key
  // differs from nothing stored: the receipt now counts as seen and the card hides.
  ASSERT_TRUE(runUntil([&] { return !card->shown(); }));
  EXPECT_EQ(flags->receipts["u1"], "");
  EXPECT_FALSE(card->get_visible());
  navigator->pop();

  // A grant made through the consent controller reads the summary again: the key differs.
  serveScopes(R"(["media_forward"])");
  // The test server does not work out the scopes from the POST, so the new summary is scripted by
  // hand before the grant.
  auto& consent =
      container->controller(consent::forwardConsentControllerProvider(consent::ForwardConsentScope::mediaForward));
  // The grant waits until the controller has read its current state.
  ASSERT_TRUE(runUntil([&] { return !container->read(consent::forwardConsentControllerProvider(
                                                       consent::ForwardConsentScope::mediaForward)).isLoading(); }));
  ASSERT_TRUE(corvanta::test::runTask(consent.grant(1)).ok());
  ASSERT_TRUE(runUntil([&] { return card->shown(); }));
  tap();
  navigator->pop();
  ASSERT_TRUE(runUntil([&] { return !card->shown(); }));
  EXPECT_EQ(flags->receipts["u1"], "media_forward");

  // Withdrawing it gives a key other than the stored one again.
  serveScopes("[]");
  // The key goes from "media_forward" to "", so fewer permissions bring the card back just as more
  // do.
  ASSERT_TRUE(corvanta::test::runTask(consent.withdraw()).ok());
  ASSERT_TRUE(runUntil([&] { return card->shown(); }));
}

TEST_F(PrivacyReceiptCardTest, HiddenWhenTheStoredKeyMatchesOrTheSummaryFailsAndKeptWhenTheWriteFails) {
  flags->receipts["u1"] = "analytics,crash_reports";
  serveScopes(R"(["analytics","crash_reports"])");
  place();
  // The count and the settle give the summary time to be handled; checked earlier, the card would
  // be hidden for want of data and the test would prove nothing.
  ASSERT_TRUE(runUntil([&] { return server.count("GET", kSummaryPath) == 1; }));
  corvanta::test::settle();
  EXPECT_FALSE(card->shown());
  window.reset();

  server.on("GET", kSummaryPath, ScriptedResponse::json(500, "{}"));
  // With no stored key a good summary would show the card, so the failed one is the only reason
  // left for hiding it.
  flags->receipts.clear();
  // A new container starts without the summary read earlier, which is why the count reaches 2.
  makeContainer();
  place();
  ASSERT_TRUE(runUntil([&] { return server.count("GET", kSummaryPath) == 2; }));
  corvanta::test::settle();
  EXPECT_FALSE(card->shown()) << "a failed summary hides the card";
  EXPECT_EQ(corvanta::test::findLabel(*card, "Your data could not be loaded."), nullptr);
  window.reset();

  serveScopes(R"(["analytics"])");
  server.on("GET", kAccessPath, ScriptedResponse::json(200, R"({"items":[]})"));
  flags->failWrites = true;
  makeContainer();
  place();
  ASSERT_TRUE(runUntil([&] { return card->shown(); }));
  tap();
  // Opening the page does not depend on the write: the tap still navigates, and as the key was not
  // stored the card remains due.
  corvanta::test::settle();
  EXPECT_EQ(navigator->depth(), 2);
  EXPECT_TRUE(card->shown()) << "the old key stays, and so does the card";
  EXPECT_TRUE(flags->receipts.empty());
}

}  // namespace
}  // namespace corvanta::account_data
