/*
 * Puts the root widget in a real window over fakes and checks which home page it shows, which
 * theme, language and text direction it applies, and what the end of a session takes away. A test
 * first sets the fakes' values, then builds the root, through start() or by hand, and after that
 * publishes changes and reads the outcome from the navigator, the theme and the delegate's
 * counters. The default text direction and the animation setting belong to the whole process, so a
 * test that changes them must put them back. The page for a missing playback library is built
 * without the root widget or the fixture.
 */
#include "app/presentation/corvanta_app.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/presentation/missing_playback_library_app.h"
#include "app/presentation/restoring_session_screen.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::app {
namespace {

using widgets::AppearanceChoice;
using widgets::ThemeMode;

// Members are destroyed in reverse order, so the window, declared last, goes before the fakes its
// widgets refer to; TearDown drops it earlier still. root is a borrowed pointer to a managed
// widget that lives in the window, and dangles once the window is reset.
class CorvantaAppTest : public ::testing::Test {
 protected:
  void start(AuthPhase phase, std::optional<std::string> user = std::nullopt) {
    // The state is set before the root is built, so the first home page is the one of this phase
    // and is not reached through a change.
    auth.state = {phase, std::move(user)};
    root = Gtk::make_managed<CorvantaApp>(CorvantaAppDeps{appearance, AppearanceChoice{}, auth, texts, delegate,
                                                          &platform, corvanta::test::sourceDir() + "/assets"});
    // A second start() in one test destroys the previous window here, after the new root has been
    // built, which lets the looping tests begin afresh in each round.
    window = test::showInWindow(*root, 900, 600);
  }
  void TearDown() override {
    window.reset();
    // GTK keeps one default direction for the process; a test that ended in Persian would leave
    // the next one laid out right to left.
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }
  // Page 0 is the lowest page of the stack, so this still gives the home page while routes lie
  // above it.
  Gtk::Widget* home() { return root->navigator().pageAt(0); }

  test::FakeAppearance appearance;
  test::FakeAuth auth;
  test::KeyTexts texts;
  test::FakeDelegate delegate;
  test::FakePlatform platform;
  CorvantaApp* root = nullptr;
  std::unique_ptr<Gtk::Window> window;
};

TEST_F(CorvantaAppTest, RoutesOnEachSignInState) {
  start(AuthPhase::loading);
  EXPECT_NE(dynamic_cast<RestoringSessionScreen*>(home()), nullptr);
  EXPECT_EQ(delegate.authScreensBuilt, 0);  // never the sign-in screen while restoring

  auth.publish(AuthPhase::signingIn);
  EXPECT_EQ(home()->get_name(), "auth-screen");
  // Moving between sign-in steps or to an error keeps the same screen.
  auth.publish(AuthPhase::error);
  auth.publish(AuthPhase::signingIn);
  // Three states were published since the splash (signingIn, error, signingIn), and the count of 1
  // shows that they shared one screen.
  EXPECT_EQ(delegate.authScreensBuilt, 1);

  auth.publish(AuthPhase::authenticated, "u1");
  EXPECT_EQ(home()->get_name(), "shell-u1");
  EXPECT_EQ(root->navigator().depth(), 1);
  EXPECT_EQ(window->get_title(), "[appName]");
}

// A returning user's Home (or the sign-in screen) replaces the restoring splash at once; a change
// between the sign-in screen and a signed-in home still cross-fades.
TEST_F(CorvantaAppTest, TheSplashGivesWayAtOnceAndOtherHomesCrossFade) {
  const struct {
    AuthPhase from, to;
    bool crossFades;
  } cases[] = {{AuthPhase::loading, AuthPhase::authenticated, false},
               {AuthPhase::loading, AuthPhase::signingIn, false},
               {AuthPhase::signingIn, AuthPhase::authenticated, true}};
  for (const auto& c : cases) {
    start(c.from);
    // GtkStack changes pages without a transition while this setting is off, so the cross-fade of
    // the third case could not be observed.
    Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
    // Work left from the first showing ends here, so a transition seen after the publish comes
    // from the publish.
    test::settle();
    Gtk::Stack* pages = nullptr;
    for (Gtk::Widget* w : test::descendants(root->navigator()))
      if (!pages) pages = dynamic_cast<Gtk::Stack*>(w);
    ASSERT_NE(pages, nullptr);
    auth.publish(c.to, c.to == AuthPhase::authenticated ? std::optional<std::string>("u1") : std::nullopt);
    // Read without settling in between: a cross-fade that had already finished would look the same
    // as none.
    EXPECT_EQ(pages->get_transition_running(), c.crossFades) << static_cast<int>(c.from);
  }
  // The settings object is shared by the process, so the tests that follow would otherwise run
  // with animations.
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
}

// The delegate's count of cleared links carries the rule through the test: 0 after the first
// sign-in, 1 when u1 gives way to u2, 2 after signing out.
TEST_F(CorvantaAppTest, ChangeOfUserPopsToFirstAndDropsThePendingLink) {
  start(AuthPhase::signingIn);
  root->navigator().push(*Gtk::make_managed<Gtk::Label>("pushed"));
  // First sign-in after start: back to the first page, the pending link kept.
  auth.publish(AuthPhase::authenticated, "u1");
  EXPECT_EQ(root->navigator().depth(), 1);
  EXPECT_EQ(delegate.clearedLinks, 0);

  // A token refresh for the same user changes nothing.
  root->navigator().push(*Gtk::make_managed<Gtk::Label>("route"));
  auth.publish(AuthPhase::authenticated, "u1");
  EXPECT_EQ(root->navigator().depth(), 2);
  EXPECT_EQ(delegate.shellsBuilt, std::vector<std::string>{"u1"});

  // Another user: a new shell, the first page (open sheets close too), and the link goes.
  auto* sheetContent = Gtk::make_managed<Gtk::Label>("sheet");
  // The handle is kept so that the sheet can still be asked whether it is open after the navigator
  // has closed it.
  auto sheet = root->navigator().pushModal(*sheetContent, {});
  auth.publish(AuthPhase::authenticated, "u2");
  EXPECT_FALSE(sheet->isOpen());
  EXPECT_EQ(root->navigator().depth(), 1);
  EXPECT_EQ(delegate.clearedLinks, 1);
  EXPECT_EQ(home()->get_name(), "shell-u2");
  EXPECT_EQ(delegate.shellsBuilt, (std::vector<std::string>{"u1", "u2"}));

  // Signing out drops it too.
  auth.publish(AuthPhase::signingIn);
  EXPECT_EQ(delegate.clearedLinks, 2);
  EXPECT_EQ(home()->get_name(), "auth-screen");
}

// The snack bars of a session go when it ends (signed out, or ended by the service): none stays
// over the sign-in screen, shown or queued. A token refresh keeps them.
TEST_F(CorvantaAppTest, ASessionsEndTakesItsSnackBars) {
  const struct {
    const char* how;
    AuthPhase phase;
    std::optional<std::string> user;
  } ends[] = {{"signed out", AuthPhase::signingIn, std::nullopt},
              {"ended by the service", AuthPhase::error, std::nullopt},
              {"another user", AuthPhase::authenticated, "u2"}};
  for (const auto& end : ends) {
    SCOPED_TRACE(end.how);
    start(AuthPhase::authenticated, "u1");
    widgets::SnackBarMessenger& bars = root->navigator().messenger();
    test::FakeTimer timer;
    widgets::SnackBarContent report;
    report.message = "14 duplicates skipped";
    auto shown = bars.show(report, timer);
    widgets::UndoSnackBarOptions o;
    // Both bars go to the same messenger, so the second has to wait behind the first; with the
    // fake timer no real time runs out on either.
    o.messenger = &bars;
    o.timer = &timer;
    o.texts = &texts;
    auto queued = widgets::showUndoSnackBar(*home(), "Removed from the queue", [] {}, o);
    std::vector<widgets::SnackBarClosedReason> closed;
    // The loop borrows raw pointers, while shown and queued keep owning the bars, so their state
    // can be read after the messenger has let them go.
    for (auto* c : {shown.get(), queued.get()})
      c->onClosed([&closed](widgets::SnackBarClosedReason r) { closed.push_back(r); });

    auth.publish(AuthPhase::authenticated, "u1");
    EXPECT_TRUE(shown->isShowing());
    EXPECT_EQ(bars.queued(), 1);

    auth.publish(end.phase, end.user);
    EXPECT_EQ(bars.current(), nullptr);
    EXPECT_EQ(bars.queued(), 0);
    // The parentheses build a vector of two entries, both remove: the waiting bar is told of its
    // end just like the visible one.
    EXPECT_EQ(closed, std::vector<widgets::SnackBarClosedReason>(2, widgets::SnackBarClosedReason::remove));
    // A queued bar could also come up on a later turn of the main loop, hence the second look
    // after settling.
    test::settle();
    EXPECT_EQ(bars.current(), nullptr);
  }
}

TEST_F(CorvantaAppTest, AppliesThemeModeContrastAndPureBlack) {
  appearance.value = AppearanceChoice{.themeMode = ThemeMode::dark};
  start(AuthPhase::signingIn);
  // The addresses are compared: the root must use the shared theme object that darkFor returns for
  // the language, not an equal copy.
  EXPECT_EQ(&root->theme(), &theme::CorvantaTheme::darkFor("en"));
  EXPECT_EQ(theme::themeFor(*root), &root->theme());

  appearance.publish({.themeMode = ThemeMode::dark, .pureBlack = true});
  // Opaque black: the top byte is the alpha, and the three colour bytes are zero.
  EXPECT_EQ(root->theme().tokens.bg, 0xFF000000u);
  EXPECT_TRUE(root->themes().highContrastDark->pureBlack);
  EXPECT_FALSE(root->themes().light->pureBlack);

  appearance.publish({.themeMode = ThemeMode::light, .highContrast = true});
  EXPECT_EQ(&root->theme(), &theme::CorvantaTheme::lightFor("en", true));

  // The system mode follows the platform's preference and its high-contrast request.
  appearance.publish({});
  EXPECT_EQ(root->theme().brightness, theme::Brightness::light);
  platform.dark = true;
  platform.contrast = true;
  // The fake's fields are plain values that tell nobody of a change; both are set first, so that
  // one signal brings the dark and the high-contrast request together.
  platform.signalChanged().emit();
  EXPECT_EQ(&root->theme(), &theme::CorvantaTheme::darkFor("en", true));
}

TEST_F(CorvantaAppTest, UsesTheStartupAppearanceUntilTheStoreHasAValue) {
  // An empty optional means that the store has not answered yet, which is the case where the
  // startup appearance counts.
  appearance.value.reset();
  auth.state = {AuthPhase::loading, std::nullopt};
  // Built by hand because start() passes a default startup appearance, from which Persian and dark
  // could not be told to come.
  root = Gtk::make_managed<CorvantaApp>(CorvantaAppDeps{appearance,
                                                        AppearanceChoice{.localeCode = "fa", .themeMode = ThemeMode::dark},
                                                        auth, texts, delegate, &platform, ""});
  window = test::showInWindow(*root, 600, 400);
  EXPECT_EQ(root->languageCode(), "fa");
  EXPECT_EQ(root->theme().brightness, theme::Brightness::dark);
}

TEST_F(CorvantaAppTest, PersianAndArabicTurnTheLayoutRightToLeft) {
  start(AuthPhase::signingIn);
  EXPECT_EQ(Gtk::Widget::get_default_direction(), Gtk::TEXT_DIR_LTR);
  appearance.publish({.localeCode = "fa"});
  EXPECT_EQ(Gtk::Widget::get_default_direction(), Gtk::TEXT_DIR_RTL);
  EXPECT_EQ(home()->get_direction(), Gtk::TEXT_DIR_RTL);
  EXPECT_EQ(root->theme().fontFamily, "Vazirmatn");
  appearance.publish({.localeCode = "en"});
  EXPECT_EQ(home()->get_direction(), Gtk::TEXT_DIR_LTR);
  // The first "en" is reported when the root is built, the other two by the published changes.
  EXPECT_EQ(delegate.languages, (std::vector<std::string>{"en", "fa", "en"}));
}

TEST_F(CorvantaAppTest, SplashShowsTheMarkOfTheBrightness) {
  appearance.value = AppearanceChoice{.themeMode = ThemeMode::light};
  start(AuthPhase::loading);
  auto* splash = dynamic_cast<RestoringSessionScreen*>(home());
  ASSERT_NE(splash, nullptr);
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(splash->gobj()))), "[appName]");
  // Without the image files the splash is the plain page.
  if (!splash->imagePath().empty()) {
    EXPECT_NE(splash->imagePath().find("splash_mark_light.png"), std::string::npos);
    // The splash pointer from before is used again: a change of brightness swaps the picture and
    // keeps the page.
    appearance.publish({.themeMode = ThemeMode::dark});
    EXPECT_NE(splash->imagePath().find("splash_mark_dark.png"), std::string::npos);
  }
}

TEST(MissingPlaybackLibraryAppTest, ExplainsTheInstallAndShowsTheError) {
  test::KeyTexts texts;
  test::FakePlatform platform;
  auto* page = Gtk::make_managed<MissingPlaybackLibraryApp>(AppearanceChoice{.themeMode = ThemeMode::dark}, "fa",
                                                            "libmpv.so.2: cannot open shared object file", texts,
                                                            &platform);
  auto window = test::showInWindow(*page, 800, 600);
  EXPECT_EQ(&page->theme(), &theme::CorvantaTheme::darkFor("fa"));
  EXPECT_NE(test::findLabel(*page, "[playbackLibraryMissingTitle]"), nullptr);
  EXPECT_NE(test::findLabel(*page, "[playbackLibraryMissingBody]"), nullptr);
  for (const char* text : {"Debian, Ubuntu", "libmpv2", "Fedora", "mpv-libs", "Arch, Manjaro", "mpv"})
    EXPECT_NE(test::findLabel(*page, text), nullptr) << text;
  auto* package = test::findLabel(*page, "libmpv2");
  EXPECT_TRUE(package->get_selectable());
  // Package names stay left to right even on the Persian page, and so does the error text below.
  EXPECT_EQ(package->get_direction(), Gtk::TEXT_DIR_LTR);
  auto* error = static_cast<Gtk::Label*>(test::findByName(*page, "missing-error-text"));
  EXPECT_EQ(error->get_text(), "libmpv.so.2: cannot open shared object file");
  EXPECT_EQ(error->get_direction(), Gtk::TEXT_DIR_LTR);
  auto* expander = static_cast<Gtk::Expander*>(test::findByName(*page, "missing-detail"));
  EXPECT_EQ(expander->get_label(), "[playbackLibraryMissingDetail]");
  EXPECT_FALSE(expander->get_expanded());
  window.reset();
  // This test has no fixture whose TearDown would undo the direction that the Persian page set.
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

}  // namespace
}  // namespace corvanta::app
