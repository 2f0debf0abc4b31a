// The update gate as real widgets: the forced dialog that nothing of its own closes, the offered
// sheet whose every close snoozes the version, the update button's links and the sign-in screen's
// forced-only gate.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/snack_bar.h"
#include "core/config/build_constants.h"
#include "features/engagement/presentation/update_gate.h"
#include "tests/features/engagement/release_widget_fixture.h"

namespace corvanta::engagement {
namespace {

using corvanta::test::ScriptedResponse;

// Extending the running client's own version gives one that counts as newer without a number to
// keep up to date: a client at 1.4.0 would be offered 1.4.0.1.
std::string gateVersion(const std::string& more) { return std::string(config::BuildConstants::clientVersion()) + more; }

// The JSON is joined as plain text with no escaping, so a version or link holding a quote or
// backslash would break it. A forced reply sets the minimum supported version to the offered one,
// which puts the running client below it. An empty link leaves the field out altogether instead of
// sending an empty string.
std::string releaseReply(const std::string& version, bool forced, const std::string& link) {
  std::string json = R"({"version":")" + version + R"(","title":"Faster start","body":"Large libraries open at once.")";
  if (forced) json += R"(,"min_supported_version":")" + version + '"';
  if (!link.empty()) json += R"(,"download_url":")" + link + '"';
  return json + "}";
}

class UpdateGateTest : public testing_support::ReleaseWidgetFixture {
 protected:
  // The defaults let TEST_F build the fixture without arguments; the two derived fixtures below
  // change one flag each.
  explicit UpdateGateTest(bool signedIn = true, bool snoozeWritesFail = false)
      : ReleaseWidgetFixture(signedIn, snoozeWritesFail) {}

  // A later call replaces the answer for the same path, which is how one test moves from an
  // offered to a forced release.
  void serviceAnswers(const std::string& json) {
    h_.server.on("GET", h_.at("/releases/latest"), ScriptedResponse::json(200, json));
  }
  // Runs the gate until it shows something or ends.
  void runGate(bool forcedOnly) {
    // A result left from an earlier run would end the wait below at once, so it is cleared before
    // the gate starts.
    result_.reset();
    // The result stays empty while the gate is waiting on something it shows. Afterwards it is
    // true for shown, and false both for nothing to show and for a gate that ended in an error.
    async::spawn(tasks_, showUpdateGateIfAny(*page_, *h_.container, forcedOnly),
                 [this](async::Outcome<bool> outcome) { result_ = outcome.ok() && *outcome.value; });
    // A gate with something to show does not finish until that is closed, so waiting for the
    // result alone would time out. A failed assertion here leaves this helper but not the calling
    // test, which is why callers check the widget they find.
    ASSERT_TRUE(corvanta::test::runUntil([this] { return result_.has_value() || navigator_->modalCount() > 0; }));
    corvanta::test::settle();
  }
  std::optional<std::string> snoozedVersion() { return prefs_->getString("update_snoozed_version_v1"); }

  std::optional<bool> result_;
};

// A forced update with a usable link has one way forward, the button. Escape and the scrim must
// leave both the dialog and the waiting gate as they were.
TEST_F(UpdateGateTest, ForcedDialogSurvivesEscapeAndTheScrimAndOpensTheDownloadPage) {
  show();
  const std::string newest = gateVersion(".1");
  serviceAnswers(releaseReply(newest, true, "https://example.org/download"));
  runGate(/*forcedOnly=*/true);
  auto* dialog = find<Gtk::Box>("update-required-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(find<UpdateSheet>(), nullptr);
  EXPECT_EQ(findIn<Gtk::Label>(*dialog, "update-required-title")->get_text(), "Update required");
  // The forced dialog uses its own fixed sentence here, not the service's title "Faster start",
  // and leaves out the service's notes.
  EXPECT_EQ(findIn<Gtk::Label>(*dialog, "update-notes-headline")->get_text(),
            "This version is no longer supported. Update to continue using Corvanta.");
  EXPECT_EQ(findIn<Gtk::Label>(*dialog, "update-notes-body"), nullptr);
  const std::string versions = findIn<Gtk::Label>(*dialog, "update-versions")->get_text();
  EXPECT_NE(versions.find(std::string(config::BuildConstants::clientVersion())), std::string::npos) << versions;
  EXPECT_NE(versions.find(newest), std::string::npos) << versions;
  auto* button = findIn<UpdateButton>(*dialog);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->is_focus());
  EXPECT_EQ(*h_.events, std::vector<std::string>{"update_offered"});

  // sendKey and clickAt go through the window as a user's input would, so the dialog's handling of
  // a close request is what gets tested.
  corvanta::test::sendKey(*window_, GDK_KEY_Escape);
  ASSERT_NE(topScrim(), nullptr);
  corvanta::test::clickAt(*topScrim(), 10, 10);
  EXPECT_EQ(navigator_->modalCount(), 1);
  // An empty result shows that the gate itself is still waiting, not just that a dialog is still
  // drawn.
  EXPECT_FALSE(result_.has_value());

  button->clicked();
  // The launch happens after the click handler returns, so the test runs the loop until the
  // launcher has recorded an address.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !launcher_->launched.empty(); }));
  EXPECT_EQ(launcher_->launched, std::vector<std::string>{"https://example.org/download"});
  EXPECT_EQ(h_.events->back(), "update_download_opened");
  corvanta::test::settle();
  // Opening the page does not update the running client, so the dialog stays up and no snooze is
  // stored.
  EXPECT_EQ(navigator_->modalCount(), 1);
  EXPECT_EQ(snackText(), "");
  EXPECT_FALSE(snoozedVersion());
}

TEST_F(UpdateGateTest, WhenNothingOpensTheAddressShowsOverTheForcedDialogWhichStaysUsable) {
  show();
  serviceAnswers(releaseReply(gateVersion(".1"), true, "https://example.org/download"));
  runGate(/*forcedOnly=*/true);
  auto* dialog = find<Gtk::Box>("update-required-dialog");
  ASSERT_NE(dialog, nullptr);
  // The launcher now reports that nothing opened, which sends the button down its fallback of
  // showing the address.
  launcher_->opens = false;
  findIn<UpdateButton>(*dialog)->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return navigator_->messenger().currentView() != nullptr; }));
  corvanta::test::settle();
  // The bar's window lies over the dialog's, so its address takes the pointer, not the scrim.
  auto rankOf = [](GdkWindow* window) {
    int rank = 0;
    // GDK lists child windows from the top of the stack down, so rank 0 is the topmost. The list
    // belongs to GDK and must not be freed here.
    for (GList* l = gdk_window_peek_children(gdk_window_get_parent(window)); l; l = l->next, ++rank)
      if (l->data == window) return rank;
    return -1;
  };
  GdkWindow* barWindow = gtk_widget_get_parent_window(navigator_->messenger().area().gobj());
  GdkWindow* dialogWindow = gtk_widget_get_parent_window(GTK_WIDGET(dialog->gobj()));
  // A smaller rank means nearer the top, so the bar has to come before the dialog.
  EXPECT_LT(rankOf(barWindow), rankOf(dialogWindow));
  auto* detail = findIn<Gtk::Label>(*navigator_->messenger().currentView(), "snack-bar-detail");
  ASSERT_NE(detail, nullptr);
  EXPECT_TRUE(detail->get_selectable());
  EXPECT_TRUE(detail->is_sensitive());
  EXPECT_TRUE(dialog->is_sensitive());
}

// An update that is merely offered stays hidden from a forced-only gate. The full gate shows it as
// a sheet, and all three ways of closing it must store the same snooze.
TEST_F(UpdateGateTest, AnOfferedUpdateIsASheetAndEveryCloseSnoozesIt) {
  show("fa");
  const std::string newest = gateVersion(".1");
  serviceAnswers(releaseReply(newest, false, "https://example.org/download"));
  // With a newer but unforced release, the forced-only run ends with false, opens nothing and
  // records no offer event.
  runGate(/*forcedOnly=*/true);
  EXPECT_EQ(result_, false);
  EXPECT_EQ(navigator_->modalCount(), 0);
  EXPECT_TRUE(h_.events->empty());

  const std::vector<std::string> closes = {"remind", "escape", "scrim"};
  for (const std::string& close : closes) {
    SCOPED_TRACE(close);
    // The snooze from the previous round would keep the sheet from opening, as the last run of
    // this test shows, so each round starts with empty preferences.
    prefs_->clear();
    runGate(false);
    auto* sheet = find<UpdateSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(find<Gtk::Box>("update-required-dialog"), nullptr);
    // The English headline keeps its own order but lines up with the Persian page (a mark of the
    // page's direction, then the headline in a left-to-right isolate).
    EXPECT_EQ(findIn<Gtk::Label>(*sheet, "update-notes-headline")->get_text(), "\u200F\u2066Faster start\u2069");
    EXPECT_NE(std::string(sheet->remindLaterButton().get_label()).find("۷"), std::string::npos);  // 7 days, Persian digits
    // A version keeps its Latin digits and reads left to right in the Persian sentence.
    EXPECT_NE(findIn<Gtk::Label>(*sheet, "update-versions")->get_text().find("\u2066" + newest + "\u2069"),
              std::string::npos);
    EXPECT_TRUE(sheet->updateButton().get_sensitive());
    if (close == "remind") sheet->remindLaterButton().clicked();
    if (close == "escape") corvanta::test::sendKey(*window_, GDK_KEY_Escape);
    if (close == "scrim") corvanta::test::clickAt(*topScrim(), 10, 10);
    ASSERT_TRUE(corvanta::test::runUntil([this] { return result_.has_value(); }));
    // True means the sheet was shown, whichever way it was closed.
    EXPECT_EQ(result_, true);
    EXPECT_EQ(snoozedVersion(), newest);
    EXPECT_TRUE(prefs_->getString("update_snoozed_until_v1"));
  }

  // Snoozed: the next start shows nothing.
  runGate(false);
  EXPECT_EQ(result_, false);
  EXPECT_EQ(navigator_->modalCount(), 0);
}

// With no usable https link a dialog that cannot be closed would leave the user stuck, so the gate
// falls back to the sheet with its update button disabled.
TEST_F(UpdateGateTest, AForcedUpdateWithoutALinkIsADismissibleSheetThatComesBack) {
  show();
  const std::string newest = gateVersion(".1");
  // The three cases are a missing field, a plain http address and a malformed one. Preferences are
  // not cleared between them, so the second and third rounds start with this version already
  // snoozed and the sheet must still appear.
  for (const std::string& link : {std::string(), std::string("http://example.org/download"), std::string("ftp:/x y")}) {
    SCOPED_TRACE(link);
    serviceAnswers(releaseReply(newest, true, link));
    runGate(/*forcedOnly=*/true);
    auto* sheet = find<UpdateSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->updateButton().get_sensitive());
    corvanta::test::sendKey(*window_, GDK_KEY_Escape);
    ASSERT_TRUE(corvanta::test::runUntil([this] { return result_.has_value(); }));
    EXPECT_EQ(result_, true);
    EXPECT_EQ(snoozedVersion(), newest);  // stored, and ignored by the next forced gate
  }
}

class UpdateGateFailingSnoozeTest : public UpdateGateTest {
 protected:
  // Signed in as usual, but with snooze writes that fail.
  UpdateGateFailingSnoozeTest() : UpdateGateTest(true, true) {}
};

TEST_F(UpdateGateFailingSnoozeTest, ASnoozeThatCannotBeStoredStillCountsAsShown) {
  show();
  serviceAnswers(releaseReply(gateVersion(".1"), false, "https://example.org/download"));
  runGate(false);
  auto* sheet = find<UpdateSheet>();
  ASSERT_NE(sheet, nullptr);
  sheet->remindLaterButton().clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return result_.has_value(); }));
  EXPECT_EQ(result_, true);  // the shell shows no second start-up sheet
}

TEST_F(UpdateGateTest, TheUpdateButtonOpensOnlyHttpsLinksAndShowsTheAddressWhenNothingOpened) {
  show();
  // The fake timer drives the snack bar's timeout, so fifteen seconds pass without real waiting.
  corvanta::test::FakeTimer timer;
  AppRelease release;
  release.version = gateVersion(".1");
  release.downloadUrl = "https://example.org/download/corvanta-2.tar.gz";
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* button = Gtk::make_managed<UpdateButton>(*h_.container, release, &timer);
  box->pack_start(*button, Gtk::PACK_SHRINK);
  // Anything but an absolute https address disables the button: other schemes, a bare path and
  // text that is no address at all.
  for (const char* other : {"http://example.org/d", "file:///etc/passwd", "corvanta://open/x", "/download", "::"}) {
    AppRelease unsafe = release;
    unsafe.downloadUrl = other;
    auto* disabled = Gtk::make_managed<UpdateButton>(*h_.container, unsafe, &timer);
    box->pack_start(*disabled, Gtk::PACK_SHRINK);
    EXPECT_FALSE(disabled->get_sensitive()) << other;
  }
  navigator_->push(*box);
  corvanta::test::settle();
  EXPECT_TRUE(button->get_sensitive());
  EXPECT_EQ(button->get_label(), "Update now");

  // The launcher can report that nothing opened or fail outright; both must end in the same
  // message with the same address.
  for (bool throws : {false, true}) {
    // Without this the second round would see two launches and fail the comparison below.
    launcher_->launched.clear();
    launcher_->opens = false;
    launcher_->fails = throws;
    button->clicked();
    ASSERT_TRUE(corvanta::test::runUntil([this] { return navigator_->messenger().currentView() != nullptr; }));
    EXPECT_EQ(launcher_->launched, std::vector<std::string>{*release.downloadUrl});
    EXPECT_EQ(snackText(), "The download page could not be opened. Open this address on another device:");
    auto* detail = findIn<Gtk::Label>(*navigator_->messenger().currentView(), "snack-bar-detail");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->get_text(), *release.downloadUrl);
    EXPECT_TRUE(detail->get_selectable());
    EXPECT_EQ(detail->get_direction(), Gtk::TEXT_DIR_LTR);
    // The bar is still there at 14,999 ms and gone one millisecond later, which pins its life to
    // exactly 15 seconds. It also leaves no bar to satisfy the next round's wait.
    timer.advance(std::chrono::milliseconds(14999));
    EXPECT_NE(navigator_->messenger().currentView(), nullptr);
    timer.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(navigator_->messenger().currentView(), nullptr);
  }
  // One event for each of the two presses, although neither opened a page.
  EXPECT_EQ(std::count(h_.events->begin(), h_.events->end(), "update_download_opened"), 2);
}

class SignInUpdateGateTest : public UpdateGateTest {
 protected:
  // Signed out, as on the sign-in screen, with snooze writes that work.
  SignInUpdateGateTest() : UpdateGateTest(false) {}
};

TEST_F(SignInUpdateGateTest, ShowsForcedUpdatesOnlyAskingWithoutAToken) {
  show();
  SignInUpdateGate gate(*h_.container);
  serviceAnswers(releaseReply(gateVersion(".1"), false, "https://example.org/download"));
  gate.showIfRequired(*page_);
  // The test does not observe the end of this check, so it waits for the request and then settles.
  // Asserting sooner would pass before the answer had arrived.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return h_.server.count("GET", h_.at("/releases/latest")) == 1; }));
  corvanta::test::settle();
  EXPECT_EQ(navigator_->modalCount(), 0);
  // An empty header means that the request carried no token.
  EXPECT_EQ(h_.server.requests().back().header("authorization"), "");

  serviceAnswers(releaseReply(gateVersion(".1"), true, "https://example.org/download"));
  // The same gate object asks the service again, so the earlier answer without a forced update
  // does not stick.
  gate.showIfRequired(*page_);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return navigator_->modalCount() == 1; }));
  EXPECT_NE(find<Gtk::Box>("update-required-dialog"), nullptr);
  EXPECT_EQ(h_.server.requests().back().header("authorization"), "");
}

}  // namespace
}  // namespace corvanta::engagement
