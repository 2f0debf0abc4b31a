// Renders every sign-in step inside the root view, in English and Persian, dark and light, and
// checks that the Persian card sits at the left (the end side) of the wide layout. `make
// gallery` saves the pictures for a person to look at.

#include <gtest/gtest.h>
#include "tests/support/test_paths.h"
#include <gtkmm.h>

#include <cstdlib>

#include "app/presentation/catalogue_texts.h"
#include "app/presentation/corvanta_app.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "core/async/fake_clock.h"
#include "features/authentication/presentation/auth_screen.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::authentication {
namespace {

using namespace std::chrono_literals;

// A sign-in source that moves only when the test publishes a state. The commands do nothing, so
// whatever the screen asks for cannot change the step about to be pictured.
class StillSignIn final : public SignInPort {
 public:
  // Empty until the test sets it, which it does before the screen is built.
  std::optional<AuthState> value;
  std::optional<AuthState> state() const override { return value; }
  void requestCode(std::string, std::string) override {}
  void resendCode() override {}
  void verifyCode(std::string) override {}
  void verifyPassword(std::string) override {}
  void editPhoneNumber() override {}
  // The value is stored before the signal goes out: the signal carries nothing, so a listener
  // learns the new state by calling state().
  void publish(AuthState s) {
    value = std::move(s);
    signalChanged().emit();
  }
};

// The same for the QR sign-in: start, retry and activity changes are ignored, so a code stays as
// published and is never polled or replaced.
class StillQr final : public QrLoginSource {
 public:
  QrLoginState value;
  QrLoginState current() const override { return value; }
  void start() override {}
  void retry() override {}
  void cancel() override {}
  void setActivity(QrPollingActivity) override {}
  void publish(QrLoginState s) {
    value = std::move(s);
    signalChanged().emit();
  }
};

// Gives the root view the real sign-in screen over the still sources, and a plain label where the
// signed-in pages would be.
class ScreenDelegate final : public app::RootDelegate {
 public:
  explicit ScreenDelegate(AuthScreenDeps deps) : deps_(std::move(deps)) {}
  Gtk::Widget* buildAuthScreen() override {
    // The pointer is kept so the test can submit and search the screen; the widget itself is
    // managed and belongs to the container it is put in.
    screen = Gtk::make_managed<AuthScreen>(deps_);
    return screen;
  }
  Gtk::Widget* buildSignedIn(const std::string&) override { return Gtk::make_managed<Gtk::Label>("shell"); }
  void clearPendingLink() override {}
  // Null until the root view asks for the sign-in screen, which the test asserts before using it.
  AuthScreen* screen = nullptr;

 private:
  AuthScreenDeps deps_;
};

GALLERY_TEST(SignInGalleryTest, EveryStepInBothLanguages) {
  // May be null: then the steps are still rendered and checked, but no picture is written.
  const char* dir = corvanta::test::galleryDir();
  async::FakeClock clock;
  // In place before any widget is built, so the countdowns below are measured on the same clock
  // that their end times are taken from.
  async::ScopedClockOverride useClock(clock);
  for (const char* language : {"en", "fa"}) {
    for (widgets::ThemeMode mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      test::FakeAppearance appearance;
      appearance.value = widgets::AppearanceChoice{.localeCode = std::string(language), .themeMode = mode};
      app::CatalogueTexts texts(l10n::AppLocalizationsDelegate().load(language));
      test::FakeAuth auth;
      // The signing-in phase makes the root view ask the delegate for the sign-in screen.
      auth.state = {app::AuthPhase::signingIn, std::nullopt};
      test::FakePlatform platform;
      StillSignIn signIn;
      signIn.value = AuthState{};
      StillQr qr;
      AuthScreenDeps deps{signIn, qr, [&texts] { return texts.catalogue(); }, texts};
      deps.appearance = &appearance;
      // The region follows the language rather than the machine, so the pictures do not depend on
      // where they are made.
      deps.systemRegion = std::string(language) == "fa" ? "IR" : "US";
      deps.openLink = [](const std::string&) { return true; };
      // The delegate takes a copy of `deps`, so the fields above must be filled in before this
      // line.
      ScreenDelegate delegate(deps);
      auto* root = Gtk::make_managed<app::CorvantaApp>(app::CorvantaAppDeps{
          appearance, widgets::AppearanceChoice{}, auth, texts, delegate, &platform, corvanta::test::sourceDir() + "/assets"});
      // The language's catalogue for every widget below, as the program's root view gives it.
      l10n::LocalizationScope scope;
      scope.setLocale(language);
      widgets::provideLocalizationScope(*root, scope);
      auto window = test::showInWindow(*root, test::screenWidth(1120), test::screenHeight(780));
      ASSERT_NE(delegate.screen, nullptr);
      AuthScreen& screen = *delegate.screen;
      const std::string name = std::string(language) + (mode == widgets::ThemeMode::dark ? "-dark" : "-light");
      // Renders the whole root view and fails if nothing comes out. With a directory set, the
      // Persian dark phone step is saved as "signin-fa-dark-phone.png".
      auto capture = [&](const std::string& what) {
        test::settle();
        test::settle();
        auto pixbuf = corvanta::test::renderWidget(*root);
        ASSERT_TRUE(pixbuf);
        if (dir) pixbuf->save(std::string(dir) + "/signin-" + name + "-" + what + ".png", "png");
      };

      capture("phone");
      if (std::string(language) == "fa") {
        int heroX = 0, cardX = 0, y = 0;
        // Both left edges are taken in the screen's own coordinates so they can be compared; a
        // hero further right than the card means that the card is on the left. `y` is only there
        // because the call needs it.
        test::findByName(screen, "hero-copy")->translate_coordinates(screen, 0, 0, heroX, y);
        test::findByName(screen, "auth-card")->translate_coordinates(screen, 0, 0, cardX, y);
        EXPECT_GT(heroX, cardX);
      }
      if (mode == widgets::ThemeMode::dark) continue;  // the steps once per language

      auto* phone = dynamic_cast<Gtk::Entry*>(test::findByName(screen, "phone-number"));
      phone->set_text("12");
      // The still source ignores code requests, so the change in this picture comes from the
      // screen's own check of "12".
      screen.submit();
      capture("phone-invalid");

      // A new state for each kind of step, so that no failure or limit of the one before is
      // carried over.
      AuthState failed;
      failed.failure = AuthFailure::noTelegramAccount;
      signIn.publish(failed);
      capture("phone-no-account");

      AuthState throttled;
      throttled.failure = AuthFailure::throttled;
      throttled.rateLimitAfterSeconds = 600;
      // The end time and the length above describe the same wait: 600 seconds, ten minutes from
      // the clock's present time.
      throttled.rateLimitedUntil[AuthAction::requestCode] = clock.now() + 600s;
      signIn.publish(throttled);
      capture("phone-throttled");

      AuthState code;
      code.step = AuthStep::code;
      code.phoneNumber = "+12025550123";
      code.challengeId = "c";
      code.delivery = CodeDelivery::sms;
      // Leaves 42 seconds to go, so the picture has the resend countdown running.
      code.resendAvailableAt = clock.now() + 42s;
      signIn.publish(code);
      capture("code");
      // The same state with only the failure changed: publish() takes a copy, so the number, the
      // challenge and the resend time stay as they were.
      code.failure = AuthFailure::invalidInput;
      signIn.publish(code);
      capture("code-wrong");
      code.failure = AuthFailure::expired;
      signIn.publish(code);
      capture("code-expired");

      AuthState password;
      password.step = AuthStep::password;
      password.phoneNumber = "+12025550123";
      signIn.publish(password);
      capture("password");

      // The sign-in source goes back to its starting state first, so the QR pictures do not follow
      // from the password step.
      signIn.publish(AuthState{});
      qr.publish({QrLoginPhase::showing, "tg://login?token=AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA", {}, {}});
      capture("qr");
      // An error carries no link, only the failure to explain.
      qr.publish({QrLoginPhase::error, "", AuthFailure::connection, {}});
      capture("qr-offline");
      // Ends the QR step, so the compact pictures start from the phone step again.
      qr.publish({});

      window->resize(480, 860);
      // A resize takes effect only as the main loop runs; the picture waits until the root view is
      // really narrower than 600.
      corvanta::test::runUntil([&] { return root->get_allocated_width() < 600; }, std::chrono::seconds(5));
      capture("phone-compact");
      dynamic_cast<Gtk::Button*>(test::findByName(screen, "country-control"))->clicked();
      capture("country-picker");
      // The picker is a modal of this root view's navigator, so it is closed before the window
      // goes.
      root->navigator().closeAllModals();
      // The window goes while the sources, texts and delegate that its widgets refer to are still
      // alive.
      window.reset();
      Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
    }
  }
}

}  // namespace
}  // namespace corvanta::authentication
