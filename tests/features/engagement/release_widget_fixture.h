/*
 * Sets up release screens so that a test can steer what surrounds them and look into the widgets
 * that result. The constructor opens the preferences, builds the provider overrides from them and
 * passes these to the harness, whose container then serves the screens. A test scripts its server
 * answers, calls `show`, and searches the navigator's tree with the lookup helpers, which need
 * that call to have been made. Comments are switched through a controller watched by the
 * overridden provider, so a change in the middle of a test reaches the open screen.
 */
#pragma once

// A window for the release screens: a navigator with one page, the theme and language chosen per
// test, the engagement client over a loopback server, the snooze in a temporary folder, a recording
// link launcher and a switch for the comments of the client configuration.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar.h"
#include "core/async/task_scope.h"
#include "core/state/controller.h"
#include "core/storage/preferences.h"
#include "features/engagement/application/app_update.h"
#include "features/engagement/application/comment_rules.h"
#include "features/engagement/presentation/feedback_sheet.h"
#include "features/engagement/presentation/roadmap_screen.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/engagement/engagement_test_support.h"
#include "tests/features/engagement/engagement_widget_lookup.h"
#include "tests/features/engagement/navigator_window.h"
#include "tests/features/engagement/release_test_support.h"
#include "tests/support/temp_dir.h"

namespace corvanta::engagement::testing_support {

class ReleaseCommentsSwitch : public state::Controller<bool> {
 public:
  ReleaseCommentsSwitch() : Controller(true) {}
  void set(bool on) { setState(on); }
};

// `keepAlive` holds the chosen value while nothing watches it, as when a test turns comments off
// before `show`.
inline const state::ControllerProvider<ReleaseCommentsSwitch> releaseCommentsSwitchProvider(
    [](state::Ref&) { return std::make_unique<ReleaseCommentsSwitch>(); }, state::Lifetime::keepAlive);

class ReleaseWidgetFixture : public testing::Test {
 protected:
  // `snoozeWritesFail`: the snooze's preferences sit where no file can be written.
  explicit ReleaseWidgetFixture(bool signedIn = true, bool snoozeWritesFail = false)
      : prefs_(openPreferences(snoozeWritesFail)), h_(overrides(signedIn)) {}
  // The window goes first, while the container, tasks and theme are still there for its widgets.
  // The text direction is global to GTK and would otherwise carry over into the next test.
  ~ReleaseWidgetFixture() override {
    window_.reset();
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }

  std::shared_ptr<storage::Preferences> openPreferences(bool failing) {
    if (!failing) return storage::Preferences::openSync(dir_.file("preferences.json"));
    // "blocked" is made a plain file, so `blocked/preferences.json` has no folder to lie in and
    // writing it fails.
    dir_.write("blocked", "a file where the folder should be");
    return storage::Preferences::openSync(dir_.file("blocked/preferences.json"));
  }

  // Called while `h_` is being built, so it may use only members declared before `h_`. The
  // launcher handed over is the fixture's own `launcher_`, which lets a test read what the screens
  // asked to open.
  std::vector<state::Override> overrides(bool signedIn) {
    std::vector<state::Override> list = {
        updateSnoozeStoreProvider.overrideWithValue(std::make_shared<UpdateSnoozeStore>(prefs_)),
        telegram::externalLinkLauncherProvider.overrideWithValue(
            std::shared_ptr<telegram::ExternalLinkLauncher>(launcher_)),
        roadmapCommentsShownProvider.overrideWith(
            [](state::Ref& ref) { return ref.watch(releaseCommentsSwitchProvider); }),
        commentAuthorNameProvider.overrideWithValue(std::string("Sara")),
    };
    // When signed in, no override is added and the harness's own token resolver stays in place.
    if (!signedIn)
      list.push_back(telegram_sources::accessTokenResolverProvider.overrideWithValue(
          std::shared_ptr<telegram_sources::AccessTokenResolver>(std::make_shared<SignedOutTokens>())));
    return list;
  }

  // The window with the navigator and its first page.
  void show(const std::string& locale = "en", bool dark = false, int width = 720, int height = 900) {
    auto shown = testing_support::showNavigatorWindow(themed_, scope_, locale, dark, width, height);
    navigator_ = shown.navigator;
    page_ = shown.page;
    window_ = std::move(shown.window);
  }

  FeedbackSheetHost host() { return {*h_.container, tasks_}; }
  void setCommentsShown(bool on) { h_.container->controller(releaseCommentsSwitchProvider).set(on); }

  template <typename W>
  W* findIn(Gtk::Widget& root, const std::string& name = {}) {
    // Several matches give the first one found and no match gives null, so check the result before
    // using it.
    auto found = engagementWidgetsOf<W>(root, name);
    return found.empty() ? nullptr : found.front();
  }
  template <typename W>
  W* find(const std::string& name = {}) {
    return findIn<W>(*navigator_, name);
  }
  // The scrim of the topmost modal.
  Gtk::Widget* topScrim() {
    Gtk::Widget* scrim = nullptr;
    // Keeps the last match where `findIn` takes the first: with two modals open, the scrim of the
    // later one in the tree wins.
    for (Gtk::Widget* w : corvanta::test::descendants(*navigator_))
      if (w->get_style_context()->has_class("scrim")) scrim = w;
    return scrim;
  }
  // The text of the snack bar showing, or empty.
  std::string snackText() {
    // Reads the first label in the bar. The result is also empty when the bar has no label, so
    // empty text alone does not prove that no bar is showing.
    auto* view = navigator_->messenger().currentView();
    auto* label = view ? findIn<Gtk::Label>(*view) : nullptr;
    return label ? std::string(label->get_text()) : std::string();
  }

  // The order of the members matters: `prefs_` is opened inside `dir_`, and the overrides given to
  // `h_` use `prefs_` and `launcher_`. Moving `h_` up would hand it members not yet built.
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_;
  std::shared_ptr<ReleaseLinkLauncher> launcher_ = std::make_shared<ReleaseLinkLauncher>();
  EngagementHarness h_;
  async::TaskScope tasks_;
  theme::ThemeApplier themed_;
  l10n::LocalizationScope scope_;
  // Borrowed from the window and null until `show`; the window owns the widgets.
  widgets::Navigator* navigator_ = nullptr;
  Gtk::Label* page_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

}  // namespace corvanta::engagement::testing_support
