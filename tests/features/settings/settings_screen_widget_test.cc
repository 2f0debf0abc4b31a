// The settings screen in a real window on a root navigator: layouts, search, deep targets and the
// rows that open other screens or sign out.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/widgets/accessibility.h"
#include "app/widgets/default_direction.h"
#include "app/widgets/keyboard_focus.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/widget_life.h"
#include "core/state/provider.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/support/application/support_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/accessible_reading.h"
#include "tests/support/finalized_flag.h"
#include "tests/support/widget_render.h"

namespace corvanta::settings {
namespace {

// Which way each shown "go-next-symbolic" image below `root` points as drawn, '>' or '<', in
// widget order. The drawn pixels are what counts: the icon theme picks the arrow by direction.
std::string settingsChevronWays(Gtk::Widget& root) {
  std::string ways;
  for (Gtk::Widget* w : corvanta::test::descendants(root)) {
    auto* image = dynamic_cast<Gtk::Image*>(w);
    if (!image || !image->get_is_drawable() || image->get_storage_type() != Gtk::IMAGE_ICON_NAME) continue;
    const gchar* name = nullptr;
    gtk_image_get_icon_name(image->gobj(), &name, nullptr);
    if (!name || std::string(name) != "go-next-symbolic") continue;
    auto pixbuf = corvanta::test::renderWidget(*image);
    const int stride = pixbuf->get_rowstride();
    const int channels = pixbuf->get_n_channels();
    const guint8* pixels = pixbuf->get_pixels();
    auto alpha = [&](int x, int y) { return double(pixels[y * stride + x * channels + 3]); };
    // The arrow sits centred in a taller allocation: find its rows, then see which side the top
    // of the arrow leans to ('>' starts at the left).
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < pixbuf->get_height(); ++y)
      for (int x = 0; x < pixbuf->get_width(); ++x)
        if (alpha(x, y) > 0) {
          if (top < 0) top = y;
          bottom = y;
        }
    if (top < 0) continue;
    double weighted = 0;
    double ink = 0;
    for (int y = top; y <= top + (bottom - top) / 4; ++y)
      for (int x = 0; x < pixbuf->get_width(); ++x) {
        weighted += alpha(x, y) * x;
        ink += alpha(x, y);
      }
    ways += weighted / ink < pixbuf->get_width() / 2.0 ? '>' : '<';
  }
  return ways;
}

class SettingsScreenWidgetTest : public ::testing::Test {
 protected:
  ~SettingsScreenWidgetTest() override {
    window_.reset();
    corvanta::test::drainMainLoop();
  }

  SettingsScreen& open(int width, std::optional<SettingsTarget> target = std::nullopt, int unread = 0) {
    window_.reset();
    corvanta::test::drainMainLoop();
    container_ = std::make_unique<state::ProviderContainer>(
        std::vector<state::Override>{support::supportUnreadCountProvider.overrideWithValue(unread)});
    navigator_ = Gtk::make_managed<widgets::Navigator>();
    widgets::provideLocalizationScope(*navigator_, scope_);
    auto* home = Gtk::make_managed<Gtk::Label>("home");
    navigator_->push(*home, "home");
    window_ = corvanta::test::showInWindow(*navigator_, width, 700);
    SettingsCallbacks callbacks;
    callbacks.session.userId = "u1";
    callbacks.session.telegramId = 42;
    callbacks.session.firstName = "Sara";
    callbacks.session.lastName = "Ahmadi";
    callbacks.onSignOut = [this]() -> async::Task<void> {
      ++signOuts_;
      co_return;
    };
    callbacks.openMonthRecap = [this] { ++recaps_; };
    callbacks.appearance = std::make_shared<corvanta::test::FakeAppearance>();
    callbacks.appearanceTexts = std::make_shared<corvanta::test::KeyTexts>();
    SettingsScreen* screen = pushSettingsScreen(*navigator_, *container_, std::move(callbacks), std::move(target));
    EXPECT_NE(screen, nullptr);
    screen->setTimer(timer_);
    corvanta::test::settle();
    return *screen;
  }

  SettingsScreen* top() const { return dynamic_cast<SettingsScreen*>(navigator_->currentPage()); }

  std::string snackText() const {
    widgets::SnackBarMessenger* messenger = widgets::MessengerRef::of(*navigator_).get();
    return messenger ? corvanta::test::firstLabelText(messenger->currentView()) : "";
  }

  void click(Gtk::Widget& root, const std::string& name) {
    auto* button = dynamic_cast<Gtk::Button*>(corvanta::test::findByName(root, name));
    ASSERT_NE(button, nullptr) << name;
    button->clicked();
    corvanta::test::settle();
  }

  l10n::LocalizationScope scope_;
  std::unique_ptr<state::ProviderContainer> container_;
  widgets::Navigator* navigator_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
  corvanta::test::FakeTimer timer_;
  int signOuts_ = 0;
  int recaps_ = 0;
};

TEST_F(SettingsScreenWidgetTest, FirstBuildFollowsTheWidthAndTheTarget) {
  const struct {
    int width;
    std::optional<SettingsTarget> target;
    bool wide;
    std::optional<SettingsCategory> shown;
  } cases[] = {
      {1100, std::nullopt, true, SettingsCategory::appearance},
      {700, std::nullopt, false, std::nullopt},
      {1100, SettingsTarget{SettingsCategory::library, std::nullopt}, true, SettingsCategory::library},
      {700, SettingsTarget{SettingsCategory::library, std::nullopt}, false, SettingsCategory::library},
  };
  for (const auto& c : cases) {
    SettingsScreen& screen = open(c.width, c.target);
    EXPECT_EQ(screen.wide(), c.wide) << c.width;
    EXPECT_EQ(screen.shownCategory(), c.shown) << c.width;
    // A target with a category alone opens it without a message.
    EXPECT_EQ(snackText(), "") << c.width;
  }
}

TEST_F(SettingsScreenWidgetTest, ASearchResultOnAWideWindowRevealsTheRowForOneSecond) {
  SettingsScreen& screen = open(1100);
  screen.searchField().set_text("Recap");
  corvanta::test::settle();
  click(screen.listRows(), "settings-result-library.monthRecap");
  EXPECT_EQ(screen.shownCategory(), SettingsCategory::library);
  EXPECT_EQ(screen.highlightedEntry(), "library.monthRecap");
  EXPECT_TRUE(screen.rowOf("library.monthRecap")->get_style_context()->has_class("settings-highlighted"));
  EXPECT_EQ(screen.query(), "Recap");
  EXPECT_EQ(navigator_->depth(), 2);

  timer_.advance(std::chrono::milliseconds(999));
  EXPECT_EQ(screen.highlightedEntry(), "library.monthRecap");
  timer_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(screen.highlightedEntry(), std::nullopt);
  // Later rebuilds (typing) do not reveal it again.
  screen.searchField().set_text("Recap ");
  corvanta::test::settle();
  EXPECT_EQ(screen.highlightedEntry(), std::nullopt);

  // Another category drops the pending target: coming back shows no highlight.
  screen.chooseCategory(SettingsCategory::about);
  screen.chooseCategory(SettingsCategory::library);
  corvanta::test::settle();
  EXPECT_EQ(screen.highlightedEntry(), std::nullopt);
}

TEST_F(SettingsScreenWidgetTest, ASearchResultOnANarrowWindowPushesTheCategoryPage) {
  SettingsScreen& screen = open(700);
  screen.searchField().set_text("month");
  corvanta::test::settle();
  click(screen.listRows(), "settings-result-library.monthRecap");
  ASSERT_EQ(navigator_->depth(), 3);
  EXPECT_EQ(navigator_->nameAt(2), "settings.library");
  ASSERT_NE(top(), nullptr);
  EXPECT_EQ(top()->shownCategory(), SettingsCategory::library);
  EXPECT_EQ(top()->highlightedEntry(), "library.monthRecap");
  EXPECT_EQ(screen.query(), "month");

  // The row itself works on the pushed page.
  auto* holder = dynamic_cast<Gtk::Box*>(top()->rowOf("library.monthRecap"));
  ASSERT_NE(holder, nullptr);
  auto* button = dynamic_cast<Gtk::Button*>(holder->get_children().front());
  ASSERT_NE(button, nullptr);
  button->clicked();
  EXPECT_EQ(recaps_, 1);
}

TEST_F(SettingsScreenWidgetTest, SearchShowsResultsOrTheNoResultsText) {
  SettingsScreen& screen = open(700);
  screen.searchField().set_text("zzzz");
  corvanta::test::settle();
  EXPECT_NE(corvanta::test::findByName(screen.listRows(), "settings-no-results"), nullptr);
  screen.searchField().set_text("sign");
  corvanta::test::settle();
  const auto rows = screen.listRows().get_children();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->get_name(), "settings-result-account.activeDevices");
  EXPECT_EQ(corvanta::test::firstLabelText(rows[0]), "Signed-in devices");
  EXPECT_NE(corvanta::test::findLabel(*rows[1], "Account > Sign out"), nullptr);
}

TEST_F(SettingsScreenWidgetTest, EscapeClearsTheSearchThenLeavesThePage) {
  SettingsScreen& screen = open(700);
  screen.searchField().set_text("sign");
  corvanta::test::settle();
  corvanta::test::sendKey(*window_, GDK_KEY_Escape);
  corvanta::test::settle();
  EXPECT_EQ(screen.query(), "");
  EXPECT_EQ(navigator_->depth(), 2);
  corvanta::test::sendKey(*window_, GDK_KEY_Escape);
  corvanta::test::settle();
  EXPECT_EQ(navigator_->depth(), 1);
}

TEST_F(SettingsScreenWidgetTest, CtrlFFocusesTheSearchField) {
  SettingsScreen& screen = open(1100);
  screen.grab_focus();
  corvanta::test::sendKey(*window_, GDK_KEY_f, GDK_CONTROL_MASK);
  corvanta::test::settle();
  EXPECT_EQ(window_->get_focus(), &screen.searchField());
}

// Opening Settings gives its first control the focus; a switch of language, which builds the page
// anew, leaves it on the language row that made it. Each Tab on the way is a control, never a bare
// container, and Escape then leaves the page.
TEST_F(SettingsScreenWidgetTest, TheFocusStaysOnAControlThroughALanguageSwitch) {
  // Moves the keyboard's focus, which another program's window on a shared display can take.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  SettingsScreen& screen = open(1280);
  ASSERT_TRUE(corvanta::test::holdKeyboard(*window_));
  auto isControl = [](Gtk::Widget* w) {
    return w && (GTK_IS_BUTTON(w->gobj()) || GTK_IS_ENTRY(w->gobj()) || GTK_IS_SWITCH(w->gobj()) ||
                 GTK_IS_RANGE(w->gobj()));
  };
  Gtk::Widget* focus = window_->get_focus();
  EXPECT_TRUE(isControl(focus)) << (focus ? focus->get_name().raw() : "nothing") << " has the focus";
  Gtk::Widget* language = corvanta::test::findByName(screen, "language-settings-tile");
  ASSERT_NE(language, nullptr);
  const guint16 tab = corvanta::test::keycodeOf(GDK_KEY_Tab);
  for (int i = 0; i < 30 && window_->get_focus() != language; ++i) {
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      corvanta::test::sendKeyEvent(*window_, type, GDK_KEY_Tab, tab);
    corvanta::test::settle();
    focus = window_->get_focus();
    EXPECT_TRUE(isControl(focus)) << (focus ? focus->get_name().raw() : "nothing") << " has the focus";
  }
  ASSERT_EQ(window_->get_focus(), language) << "Tab does not reach the language row";

  scope_.setLocale("fa");
  corvanta::test::settle();
  Gtk::Widget* rebuilt = corvanta::test::findByName(screen, "language-settings-tile");
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(window_->get_focus(), rebuilt);
  corvanta::test::sendKey(*window_, GDK_KEY_Escape);
  EXPECT_EQ(navigator_->depth(), 1) << "Escape did not leave the page";
  scope_.setLocale("en");
}

TEST_F(SettingsScreenWidgetTest, TabVisitsTheCategoryListBeforeThePageBesideIt) {
  // Moves the keyboard's focus, which another program's window on a shared display can take.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  for (const char* locale : {"en", "fa"}) {
    scope_.setLocale(locale);
    SettingsScreen& screen = open(1280);
    ASSERT_TRUE(corvanta::test::holdKeyboard(*window_));
    Gtk::Widget* search = corvanta::test::findByName(screen, "settings-search");
    Gtk::Widget* language = corvanta::test::findByName(screen, "language-settings-tile");
    ASSERT_TRUE(search && language);
    // The first stop after the app bar's Back is the search field above the list, then the
    // categories, and only then the page of the chosen category.
    const auto tab = [this](guint state) {
      for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
        corvanta::test::sendKeyEvent(*window_, type, GDK_KEY_Tab, corvanta::test::keycodeOf(GDK_KEY_Tab), state);
      corvanta::test::settle();
    };
    std::optional<int> searchAt, languageAt;
    for (int i = 0; i < 30 && !(searchAt && languageAt); ++i) {
      tab(0);
      if (window_->get_focus() == search && !searchAt) searchAt = i;
      if (window_->get_focus() == language && !languageAt) languageAt = i;
    }
    ASSERT_TRUE(searchAt && languageAt) << locale;
    EXPECT_LT(*searchAt, *languageAt) << locale;
    // And Shift+Tab from the page's first row goes back to the list's last category.
    tab(GDK_SHIFT_MASK);
    Gtk::Widget* back = window_->get_focus();
    EXPECT_TRUE(back && back->is_ancestor(*corvanta::test::findByName(screen, "settings-list")))
        << locale << ": " << (back ? back->get_name().raw() : "nothing");
  }
  scope_.setLocale("en");
}

// A category chosen by keyboard puts the focus on its page's first control, also when the rows at
// the top of the page come after the ones below them (their values still loading).
TEST_F(SettingsScreenWidgetTest, AChosenPageGetsTheFocusOnItsFirstControlOnceItsRowsAreIn) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  for (const SettingsCategory category : {SettingsCategory::privacy, SettingsCategory::notifications}) {
    SettingsScreen& screen = open(1280);
    ASSERT_TRUE(corvanta::test::holdKeyboard(*window_));
    screen.chooseCategory(category);
    Gtk::Widget* detail = corvanta::test::findByName(screen, "settings-detail");
    ASSERT_NE(detail, nullptr);
    // Until every row is in: nothing on the page says it is still loading.
    corvanta::test::runUntil([&] {
      return corvanta::test::findByName(*detail, "settings-row-loading") == nullptr &&
             widgets::firstControlIn(*detail) != nullptr;
    });
    corvanta::test::settle();
    Gtk::Widget* first = widgets::firstControlIn(*detail);
    ASSERT_NE(first, nullptr) << settingsCategoryName(category);
    EXPECT_EQ(window_->get_focus(), first)
        << settingsCategoryName(category) << ": "
        << (window_->get_focus() ? corvanta::test::readingOf(*window_->get_focus()) : "nothing");
  }
}

TEST_F(SettingsScreenWidgetTest, TargetsThatCannotBeShownGiveTheUnavailableMessage) {
  const struct {
    int width;
    SettingsTarget target;
    std::optional<SettingsCategory> shown;
  } cases[] = {
      // Known, but without a row of its own.
      {1100, {SettingsCategory::playback, "playback.quickSettings"}, SettingsCategory::playback},
      {700, {SettingsCategory::notifications, "notifications.systemSettings"}, SettingsCategory::notifications},
      // Of another category: opens as if there were no target.
      {1100, {SettingsCategory::playback, "privacy.analytics"}, SettingsCategory::appearance},
      {700, {SettingsCategory::playback, "privacy.analytics"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SettingsScreen& screen = open(c.width, c.target);
    EXPECT_EQ(screen.shownCategory(), c.shown) << *c.target.entryId;
    EXPECT_EQ(screen.highlightedEntry(), std::nullopt) << *c.target.entryId;
    EXPECT_EQ(snackText(), "Could not be read. Click to try again.") << *c.target.entryId;
  }
}

TEST_F(SettingsScreenWidgetTest, TheHelpRowShowsUnreadRepliesOnly) {
  for (int unread : {0, 3}) {
    SettingsScreen& screen = open(700, std::nullopt, unread);
    auto* badge = corvanta::test::findByName(screen.listRows(), "settings-help-badge");
    EXPECT_EQ(badge != nullptr, unread > 0) << unread;
    if (badge) {
      EXPECT_EQ(dynamic_cast<Gtk::Label*>(badge)->get_text(), "3");
    }
  }
}

TEST_F(SettingsScreenWidgetTest, SignOutRunsOnlyAfterConfirmation) {
  SettingsScreen& screen = open(1100, SettingsTarget{SettingsCategory::account, std::nullopt});
  click(screen, "settings-sign-out");
  auto* dialog = corvanta::test::findByName(*navigator_, "settings-sign-out-dialog");
  ASSERT_NE(dialog, nullptr);
  Gtk::Button* cancel = corvanta::test::findButton(*dialog, "Cancel");
  ASSERT_NE(cancel, nullptr);
  // It opens on Cancel: Return right away keeps the session.
  EXPECT_EQ(window_->get_focus(), cancel);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
    corvanta::test::sendKeyEvent(*window_, type, GDK_KEY_Return, corvanta::test::keycodeOf(GDK_KEY_Return));
  corvanta::test::settle();
  EXPECT_EQ(signOuts_, 0);
  EXPECT_EQ(corvanta::test::findByName(*navigator_, "settings-sign-out-dialog"), nullptr);

  click(screen, "settings-sign-out");
  dialog = corvanta::test::findByName(*navigator_, "settings-sign-out-dialog");
  ASSERT_NE(dialog, nullptr);
  Gtk::Button* yes = corvanta::test::findButton(*dialog, "Sign out");
  ASSERT_NE(yes, nullptr);
  yes->clicked();
  corvanta::test::settle();
  EXPECT_EQ(signOuts_, 1);
}

TEST_F(SettingsScreenWidgetTest, TheCategoryListStaysPutWhicheverPageIsShown) {
  SettingsScreen& screen = open(1280);
  const auto listX = [&] {
    int x = 0, y = 0;
    screen.listRows().translate_coordinates(*window_, 0, 0, x, y);
    return x;
  };
  const int first = listX();
  for (SettingsCategory category : kSettingsCategories) {
    screen.chooseCategory(category);
    corvanta::test::settle();
    EXPECT_EQ(listX(), first) << settingsCategoryName(category);
  }
}

// A category's page is freed once another is chosen (it sits in the scrolled window's own viewport,
// which gtkmm drops on removal while keeping the page).
TEST_F(SettingsScreenWidgetTest, APageLeftForAnotherCategoryIsFreed) {
  SettingsScreen& screen = open(1100);
  Gtk::Widget* page = corvanta::test::findByName(screen, "settings-content-appearance");
  ASSERT_NE(page, nullptr);
  const auto pageFreed = corvanta::test::finalizedFlag(*page);
  screen.chooseCategory(SettingsCategory::library);
  corvanta::test::settle();
  EXPECT_NE(corvanta::test::findByName(screen, "settings-content-library"), nullptr);
  EXPECT_TRUE(corvanta::test::runUntil([&] { return *pageFreed; }));
}

// The toolkit names a search field, and its icon by the icon's file name, in the system's language.
TEST_F(SettingsScreenWidgetTest, TheSearchFieldIsNamedInThePagesLanguage) {
  widgets::keepIconNamesOutOfAccessibleNames();
  scope_.setLocale("fa");
  SettingsScreen& screen = open(1100);
  AtkObject* field = gtk_widget_get_accessible(GTK_WIDGET(screen.searchField().gobj()));
  auto names = [&] {
    std::string out = atk_object_get_name(field);
    for (int i = 0; i < atk_object_get_n_accessible_children(field); ++i) {
      AtkObject* icon = atk_object_ref_accessible_child(field, i);
      out += std::string("|") + (atk_object_get_name(icon) ? atk_object_get_name(icon) : "");
      g_object_unref(icon);
    }
    return out;
  };
  const std::string fa = l10n::lookupAppLocalizations("fa")->search();
  EXPECT_EQ(names(), fa + "|" + fa);
  scope_.setLocale("en");
  corvanta::test::settle();
  EXPECT_EQ(names(), "Search|Search");
}

TEST_F(SettingsScreenWidgetTest, ChevronsPointAlongTheReadingDirectionOnEveryPage) {
  struct DirectionRestore {
    ~DirectionRestore() { Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR); }
  } restore;
  for (const auto direction : {Gtk::TEXT_DIR_LTR, Gtk::TEXT_DIR_RTL}) {
    Gtk::Widget::set_default_direction(direction);
    const char wrong = direction == Gtk::TEXT_DIR_RTL ? '>' : '<';
    SettingsScreen& wide = open(1100);
    std::string ways = settingsChevronWays(wide);
    EXPECT_GE(ways.size(), 9u) << direction;
    EXPECT_EQ(ways.find(wrong), std::string::npos) << direction << " first: " << ways;
    // Choosing a category keeps the list's chevrons and builds the page's anew.
    for (SettingsCategory category : kSettingsCategories) {
      wide.chooseCategory(category);
      corvanta::test::settle();
      ways = settingsChevronWays(wide);
      EXPECT_EQ(ways.find(wrong), std::string::npos)
          << direction << " " << settingsCategoryName(category) << ": " << ways;
    }
    wide.searchField().set_text("sign");
    corvanta::test::settle();
    ways = settingsChevronWays(wide.listRows());
    EXPECT_FALSE(ways.empty());
    EXPECT_EQ(ways.find(wrong), std::string::npos) << direction << " results: " << ways;

    // Narrow, the page is pushed over the list.
    SettingsScreen& narrow = open(700);
    narrow.chooseCategory(SettingsCategory::library);
    corvanta::test::settle();
    ASSERT_NE(top(), nullptr);
    ways = settingsChevronWays(*top());
    EXPECT_FALSE(ways.empty());
    EXPECT_EQ(ways.find(wrong), std::string::npos) << direction << " pushed: " << ways;
  }
}


// A change of language while the page is open lays it out as a page built in the new language:
// the way back, the title, the category list and the page at the same places.
TEST_F(SettingsScreenWidgetTest, AfterADirectionChangeThePageIsLaidOutAsIfBuiltAnew) {
  struct DirectionRestore {
    ~DirectionRestore() { widgets::setDefaultDirection(Gtk::TEXT_DIR_LTR); }
  } restore;
  const auto places = [this](SettingsScreen& screen) {
    std::vector<std::string> out;
    for (const char* name : {"app-bar-back", "app-bar-title", "settings-list", "settings-detail"}) {
      Gtk::Widget* w = name == std::string("app-bar-title") ? nullptr : corvanta::test::findByName(screen, name);
      if (!w)
        for (Gtk::Widget* d : corvanta::test::descendants(screen))
          if (d->get_style_context()->has_class("title") && dynamic_cast<Gtk::Label*>(d)) w = d;
      int x = 0, y = 0;
      if (w) w->translate_coordinates(*window_, 0, 0, x, y);
      out.push_back(std::string(name) + " " + (w ? std::to_string(x) + "+" + std::to_string(w->get_allocated_width()) : "none"));
    }
    return out;
  };
  for (const auto to : {Gtk::TEXT_DIR_RTL, Gtk::TEXT_DIR_LTR}) {
    SCOPED_TRACE(to == Gtk::TEXT_DIR_RTL ? "to right to left" : "to left to right");
    widgets::setDefaultDirection(to);
    const auto built = places(open(1280));
    widgets::setDefaultDirection(to == Gtk::TEXT_DIR_RTL ? Gtk::TEXT_DIR_LTR : Gtk::TEXT_DIR_RTL);
    SettingsScreen& screen = open(1280);
    widgets::setDefaultDirection(to);
    corvanta::test::settle();
    EXPECT_EQ(places(screen), built);
  }
}

}  // namespace
}  // namespace corvanta::settings
