// Renders the devices screen (with its sign-out question), the account deletion sheet and the terms
// page inside the root view, in English and Persian, light and dark. `make gallery` saves
// the pictures for a person to look at.

#include <gtest/gtest.h>
#include "tests/support/test_paths.h"
#include <gtkmm.h>

#include <cstdlib>

#include "app/presentation/catalogue_texts.h"
#include "app/presentation/corvanta_app.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "core/async/fake_clock.h"
#include "features/authentication/presentation/active_devices_screen.h"
#include "features/authentication/presentation/delete_account_sheet.h"
#include "features/authentication/presentation/terms_gate.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/core/async/run_task.h"
#include "tests/features/authentication/presentation/account_pages_test_support.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::authentication {
namespace {

using corvanta::test::ScriptedResponse;

// Supplies the pages the root view shows for each sign-in state. `build` must be set before the
// root asks for a signed-in page, as calling an empty std::function throws.
class PagesDelegate final : public app::RootDelegate {
 public:
  std::function<Gtk::Widget*(const std::string&)> build;
  Gtk::Widget* buildAuthScreen() override { return Gtk::make_managed<Gtk::Label>("sign in"); }
  Gtk::Widget* buildSignedIn(const std::string& userId) override { return build(userId); }
  void clearPendingLink() override {}
};

class AccountPagesGalleryTest : public pagetest::AccountPagesFixture {};

GALLERY_F(AccountPagesGalleryTest, DevicesDeletionAndTermsInBothLanguages) {
  const char* dir = corvanta::test::galleryDir();
  async::FakeClock clock;
  // Noon on 14 December 2026 fixes the relative times in the pictures: this-dev, last seen at
  // 11:58, was used two minutes ago on every run.
  clock.setWallTime(std::chrono::sys_days{std::chrono::December / 14 / 2026} + std::chrono::hours(12));
  async::ScopedClockOverride useClock(clock);
  // The id matches the first device of the list below, which is what gives that tile its chip.
  corvanta::test::runTask(deviceIds->write("u1", "this-dev"));
  server.on("GET", "/api/v1/auth/sessions",
            ScriptedResponse::json(
                200, R"({"items":[
                  {"device_id":"this-dev","platform":"linux","first_seen_at":"2026-12-10T12:00:00Z","last_seen_at":"2026-12-14T11:58:00Z"},
                  {"device_id":"phone","platform":"android","first_seen_at":"2026-11-02T09:00:00Z","last_seen_at":"2026-12-13T20:00:00Z"},
                  {"device_id":"old","platform":null,"first_seen_at":"2026-06-02T09:00:00Z","last_seen_at":"2026-10-01T20:00:00Z"}],
                  "telegram_authorized_at":"2026-11-02T09:00:00Z","telegram_session_ok":false})"));
  // Consent is not granted, so the gate built for u2 is expected to stop at its terms page rather
  // than go on to the shell.
  server.on("GET", "/api/v1/account/forward-consent",
            ScriptedResponse::json(200, R"({"granted":false,"current_text_version":1})"));

  // Each of the four passes builds the root view anew from its own fakes, so that language and
  // theme do not carry over to the next pictures.
  for (const char* language : {"en", "fa"}) {
    for (widgets::ThemeMode mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      corvanta::test::FakeAppearance appearance;
      appearance.value = widgets::AppearanceChoice{.localeCode = std::string(language), .themeMode = mode};
      app::CatalogueTexts texts(l10n::AppLocalizationsDelegate().load(language));
      l10n::LocalizationScope scope;
      scope.setLocale(language);
      corvanta::test::FakeAuth auth;
      auth.state = {app::AuthPhase::authenticated, std::string("u1")};
      corvanta::test::FakePlatform platform;
      PagesDelegate delegate;
      ActiveDevicesScreen* devices = nullptr;
      TermsGate* gate = nullptr;
      // The user id chooses the page: u1 gets a plain label to lie under the devices screen,
      // another user gets the terms gate, whose pointer is kept for the checks at the end.
      delegate.build = [&](const std::string& user) -> Gtk::Widget* {
        if (user == "u1") return Gtk::make_managed<Gtk::Label>("settings");
        return gate = Gtk::make_managed<TermsGate>(
                   *container, [] { return Gtk::make_managed<Gtk::Label>("shell"); }, [] {});
      };
      auto* root = Gtk::make_managed<app::CorvantaApp>(app::CorvantaAppDeps{
          appearance, widgets::AppearanceChoice{}, auth, texts, delegate, &platform, corvanta::test::sourceDir() + "/assets"});
      widgets::provideLocalizationScope(*root, scope);
      window = corvanta::test::showInWindow(*root, corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
      // Opened from a page before it, as Settings opens it: with the way back in its bar.
      devices = Gtk::make_managed<ActiveDevicesScreen>(*container);
      root->navigator().push(*devices);
      corvanta::test::settle();
      // answer() searches below `host`, which the fixture's show() would set; this test makes its
      // own window, so it takes the root view's host.
      host = widgets::OverlayHost::of(*devices);
      const std::string name = std::string(language) + (mode == widgets::ThemeMode::dark ? "-dark" : "-light");
      // Renders the root even when no directory is given, so a failed rendering still fails the
      // test. With one, the files are named like account-fa-dark-terms.png. The ASSERT leaves only
      // this lambda, and the test goes on after it.
      auto capture = [&](const std::string& what) {
        corvanta::test::settle();
        corvanta::test::settle();
        auto pixbuf = corvanta::test::renderWidget(*root);
        ASSERT_TRUE(pixbuf);
        if (dir) pixbuf->save(std::string(dir) + "/account-" + name + "-" + what + ".png", "png");
      };

      ASSERT_TRUE(runUntil([&] { return devices->shown() == ActiveDevicesScreen::Shown::data; }));
      EXPECT_NE(named(*devices, "this-device-chip"), nullptr);
      capture("devices");
      named<Gtk::Button>(*devices, "sign-out-others")->clicked();
      capture("devices-confirm");
      ASSERT_TRUE(answer("sign-out-others-dialog", "confirm-no"));

      showDeleteAccountSheet(*devices, [](std::string) -> async::Task<bool> { co_return true; }, {});
      auto* form = named<DeleteAccountForm>(*root, "delete-account-form");
      ASSERT_NE(form, nullptr);
      capture("delete-sheet");
      // A bare dial code is not a whole phone number; pressing delete with it is meant to bring up
      // the form's error for the next picture.
      form->field().set_text("+98");
      form->deleteButton().clicked();
      capture("delete-sheet-error");
      form->closeButton().clicked();

      // The change of user makes the root ask the delegate for a page again, and that call fills
      // `gate`.
      auth.publish(app::AuthPhase::authenticated, std::string("u2"));
      ASSERT_NE(gate, nullptr);
      ASSERT_TRUE(runUntil([&] { return gate->showsTermsPage(); }));
      capture("terms");
      // The window goes while the fakes and the scope it was built on still exist. `host` pointed
      // into it and is cleared with it.
      window.reset();
      host = nullptr;
    }
  }
}

}  // namespace
}  // namespace corvanta::authentication
