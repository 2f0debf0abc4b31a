// Renders the account data screen, the two Home cards, the invite sheet and the invite-code dialog
// with each of its answers inside the root view, in English and Persian, light and dark. `make
// gallery` saves the pictures for a person to look at.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>

#include "app/presentation/catalogue_texts.h"
#include "app/presentation/corvanta_app.h"
#include "features/account_data/presentation/account_data_screen.h"
#include "features/account_data/presentation/enter_invite_code_card.h"
#include "features/account_data/presentation/invite_code_dialog.h"
#include "features/account_data/presentation/invite_friends_sheet.h"
#include "features/account_data/presentation/privacy_receipt_card.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/account_data/account_data_widget_fixture.h"
#include "tests/support/test_paths.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::account_data {
namespace {

using corvanta::test::ScriptedResponse;

// Supplies the root view with its signed-in content through a replaceable function. build must be
// set before the root asks for that content, since calling an empty std::function throws.
class GalleryDelegate final : public app::RootDelegate {
 public:
  std::function<Gtk::Widget*()> build;
  Gtk::Widget* buildAuthScreen() override { return Gtk::make_managed<Gtk::Label>("sign in"); }
  Gtk::Widget* buildSignedIn(const std::string&) override { return build(); }
  void clearPendingLink() override {}
};

class AccountDataGalleryTest : public datatest::AccountDataWidgetFixture {};

// Each pairing of language and theme gets a fresh root view and takes the same walk: home cards,
// screen, invite sheet, then the code dialog with its answers. That makes ten captures a pass and
// forty in all. The steps share one root, so each has to leave it ready for the next.
GALLERY_F(AccountDataGalleryTest, ScreenCardsSheetAndDialogInBothLanguages) {
  // May be null, in which case everything is still rendered and checked but no picture is saved.
  const char* dir = corvanta::test::galleryDir();
  // The program's own icons, as the root host installs them.
  Gtk::IconTheme::get_default()->append_search_path(corvanta::test::sourceDir() + "/assets/icons");
  // The decisions differ on purpose: media_forward was granted at the current text version 3,
  // analytics at version 2 while 3 is current, and partner_invite was withdrawn and names no
  // current version.
  server.on("GET", datatest::kSummaryPath,
            ScriptedResponse::json(200, datatest::summaryJson(R"(["analytics","media_forward","crash_reports"])", R"([
      {"scope":"media_forward","action":"granted","text_version":3,"current_text_version":3,"decided_at":"2026-12-01T12:00:00Z"},
      {"scope":"analytics","action":"granted","text_version":2,"current_text_version":3,"decided_at":"2026-11-02T12:00:00Z"},
      {"scope":"partner_invite","action":"withdrawn","text_version":1,"decided_at":"2026-10-20T12:00:00Z"}])")));
  // The second entry has no reason, so the list is drawn both with and without one.
  server.on("GET", datatest::kAccessPath, ScriptedResponse::json(200, R"({"items":[
      {"occurred_at":"2026-12-10T12:00:00Z","action":"read_user_sources","reason":"Checking the sync problem you reported"},
      {"occurred_at":"2026-12-02T12:00:00Z","action":"read_user_media"}]})"));
  server.on("GET", datatest::kReferralPath, ScriptedResponse::json(200, datatest::referralJson(true, 1234)));

  for (const char* language : {"en", "fa"}) {
    for (widgets::ThemeMode mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      corvanta::test::FakeAppearance appearance;
      appearance.value = widgets::AppearanceChoice{.localeCode = std::string(language), .themeMode = mode};
      app::CatalogueTexts texts(l10n::AppLocalizationsDelegate().load(language));
      l10n::LocalizationScope localization;
      localization.setLocale(language);
      corvanta::test::FakeAuth auth;
      auth.state = {app::AuthPhase::authenticated, std::string("u1")};
      corvanta::test::FakePlatform platform;
      GalleryDelegate delegate;
      // Both pointers stay null until the root calls build, which is why the first wait tests
      // inviteCard before using it.
      Gtk::Box* home = nullptr;
      EnterInviteCodeCard* inviteCard = nullptr;
      delegate.build = [&]() -> Gtk::Widget* {
        home = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        home->set_margin_start(16);
        home->set_margin_end(16);
        home->pack_start(*Gtk::make_managed<PrivacyReceiptCard>(*container, "u1"), Gtk::PACK_SHRINK);
        inviteCard = Gtk::make_managed<EnterInviteCodeCard>(*container, "u1");
        home->pack_start(*inviteCard, Gtk::PACK_SHRINK);
        return home;
      };
      auto* root = Gtk::make_managed<app::CorvantaApp>(app::CorvantaAppDeps{appearance, widgets::AppearanceChoice{}, auth,
                                                                           texts, delegate, &platform,
                                                                           corvanta::test::sourceDir() + "/assets"});
      widgets::provideLocalizationScope(*root, localization);
      window = corvanta::test::showInWindow(*root, corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
      const std::string name = std::string(language) + (mode == widgets::ThemeMode::dark ? "-dark" : "-light");
      // The ASSERT inside returns from this lambda only: a failed render marks the test as failed,
      // but the walk goes on. A saved name reads, for example, account-data-fa-dark-screen.png.
      auto capture = [&](const std::string& what) {
        corvanta::test::settle();
        corvanta::test::settle();
        auto pixbuf = corvanta::test::renderWidget(*root);
        ASSERT_TRUE(pixbuf);
        if (dir) pixbuf->save(std::string(dir) + "/account-data-" + name + "-" + what + ".png", "png");
      };
      ASSERT_TRUE(runUntil([&] { return inviteCard && inviteCard->shown(); }));
      capture("home-cards");

      auto* navigator = widgets::Navigator::of(*home);
      auto* screen = Gtk::make_managed<AccountDataScreen>(*container);
      navigator->push(*screen, "account-data");
      // The data arrives from the scripted server while the loop turns, so capturing right after
      // the push could show the screen before its content.
      ASSERT_TRUE(runUntil([&] { return screen->shown() == AccountDataScreen::Shown::data; }));
      capture("screen");
      // Back to the home page, from which the sheet and the dialog are opened next.
      navigator->pop();

      auto sheet = showInviteFriendsSheet(*home, *container);
      // Looked up from the root by widget name, because the value returned above is used only to
      // close the sheet.
      auto* content = named<InviteFriendsSheet>(*root, "invite-friends-sheet");
      ASSERT_TRUE(runUntil([&] { return content->shown() == InviteFriendsSheet::Shown::data; }));
      capture("invite-sheet");
      sheet->close();

      inviteCard->enter();
      // No wait comes before this lookup, so enter() has to put the dialog in the tree before it
      // returns.
      auto* dialog = named<InviteCodeDialog>(*root, "invite-code-dialog");
      ASSERT_NE(dialog, nullptr);
      capture("code-dialog");
      dialog->field().set_text("FRIEND1");
      // Each pair holds the picture's suffix and the reply to the next submit. None is a success,
      // so the same dialog stays open and is submitted again; "network" drops the connection
      // instead of sending a status.
      const std::vector<std::pair<std::string, ScriptedResponse>> answers = {
          {"unknown", ScriptedResponse::json(404, R"({"code":"referral_unknown"})")},
          {"own", ScriptedResponse::json(409, R"({"code":"referral_own"})")},
          {"rate-limited", ScriptedResponse::json(429, R"({"code":"referral_rate_limited"})")},
          {"network", ScriptedResponse::withMode(ScriptedResponse::Mode::drop)},
          {"unexpected", ScriptedResponse::json(500, "{}")},
      };
      for (const auto& [what, answer] : answers) {
        server.on("POST", datatest::kReferralPath, answer);
        dialog->submit();
        // Submitting ends once the reply has been handled, so the picture shows the outcome and
        // not the wait.
        ASSERT_TRUE(runUntil([&] { return !dialog->submitting(); }));
        capture("code-dialog-" + what);
      }
      // Holding the token keeps this submit from finishing, so the picture catches the dialog
      // while it is still waiting.
      token->hold = true;
      dialog->submit();
      capture("code-dialog-submitting");
      dialog->cancelButton().clicked();
      // Released only after the cancel, so the held request can finish during this pass without
      // reaching an open dialog.
      token->release();

      // The window must go before this pass's locals: the delegate's function refers to home and
      // inviteCard, and the root was given the platform's address. Draining then runs what the
      // teardown left queued while those objects still exist.
      window.reset();
      corvanta::test::drainMainLoop();
      // The flags outlive the pass, so the receipts are emptied to start the next language or
      // theme from the same state.
      flags->receipts.clear();
    }
  }
}

}  // namespace
}  // namespace corvanta::account_data
