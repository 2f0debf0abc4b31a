/*
 * Checks the appearance rows, the choosers they open and the sheet behind the menu button, against
 * a fake store and a fake source of texts. A click or a choice goes from the widget to the store,
 * which logs the write in calls, and the new value comes back to the subtitles, switches and
 * accessibles. publish() changes the store from outside and logs nothing, so calls holds only what
 * the widgets wrote. Texts change by a signal of their own. Choosers and the sheet open in the
 * overlay host, and the tests settle the main loop before they look for them.
 */
#include "app/widgets/appearance_tiles.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/widgets/overlay_host.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::widgets {
namespace {

class AppearanceTilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = Gtk::make_managed<OverlayHost>();
    column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    language = Gtk::make_managed<LanguageSettingsTile>(deps);
    themeTile = Gtk::make_managed<ThemeSettingsTile>(deps);
    contrast = Gtk::make_managed<HighContrastSettingsTile>(deps);
    black = Gtk::make_managed<PureBlackSettingsTile>(deps);
    menu = Gtk::make_managed<AppearanceMenuButton>(deps);
    // The list's type is spelled out because the five pointers are of different classes, from
    // which a plain braced list could not deduce one.
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{language, themeTile, contrast, black, menu})
      column->pack_start(*w, Gtk::PACK_SHRINK);
    host->add(*column);
    window = test::showInWindow(*host, 800, 700);
  }
  // The search result is dereferenced unchecked, so call this only while a chooser is open and the
  // loop has settled.
  Gtk::Widget& dialog() { return *test::findByName(*host, "app-option-selector-dialog"); }
  // The mark is a child widget of the row's button, present only in the chosen row. The row itself
  // must exist: a misspelt label gives a null pointer here, not false.
  bool checked(const std::string& row) {
    return test::findByName(*test::findButton(dialog(), row), "option-check") != nullptr;
  }
  void choose(const std::string& row) {
    test::findButton(dialog(), row)->clicked();
    test::settle();
  }

  test::FakeAppearance appearance;
  // Gives each key back in square brackets unless overrides has a text for it, so the tests can
  // tell which key a widget asked for. Language names such as "English" appear without brackets,
  // as they are not looked up by key.
  test::KeyTexts texts;
  // Built from the two fakes above, so it stays declared after them.
  AppearanceDeps deps{appearance, texts};
  OverlayHost* host = nullptr;
  Gtk::Box* column = nullptr;
  LanguageSettingsTile* language = nullptr;
  ThemeSettingsTile* themeTile = nullptr;
  HighContrastSettingsTile* contrast = nullptr;
  PureBlackSettingsTile* black = nullptr;
  AppearanceMenuButton* menu = nullptr;
  // Declared last and so destroyed first: the tiles go with it while the fakes they follow are
  // still alive.
  std::unique_ptr<Gtk::Window> window;
};

TEST_F(AppearanceTilesTest, LanguageSubtitleFollowsTheChoice) {
  EXPECT_EQ(language->title().get_text(), "[language]");
  EXPECT_EQ(language->subtitle().get_text(), "[systemDefault]");
  appearance.publish({.localeCode = "fa"});
  EXPECT_EQ(language->subtitle().get_text(), "فارسی");
  // A stored code outside the five reads as the system default.
  appearance.publish({.localeCode = "de"});
  EXPECT_EQ(language->subtitle().get_text(), "[systemDefault]");
  // Not loaded yet: the defaults.
  appearance.value.reset();
  // Clearing the value by itself tells no one, so the signal is sent by hand to make the tile read
  // the empty store.
  appearance.signalChanged().emit();
  EXPECT_EQ(language->subtitle().get_text(), "[systemDefault]");
}

TEST_F(AppearanceTilesTest, LanguageChooserListsSystemThenTheFiveAndWritesChanges) {
  appearance.publish({.localeCode = "fa"});
  language->clicked();
  test::settle();
  EXPECT_TRUE(checked("فارسی"));
  EXPECT_FALSE(checked("[systemDefault]"));
  for (const char* name : {"English", "Türkçe", "العربية", "Русский"}) EXPECT_NE(test::findButton(dialog(), name), nullptr);
  // Choosing the system default while Persian is chosen sets no locale.
  choose("[systemDefault]");
  EXPECT_EQ(appearance.calls, std::vector<std::string>{"setLocale:none"});
  // Nothing was published by the test here: the subtitle changed because the write itself reached
  // the store and came back.
  EXPECT_EQ(language->subtitle().get_text(), "[systemDefault]");

  // The language already chosen changes nothing.
  language->clicked();
  test::settle();
  EXPECT_TRUE(checked("[systemDefault]"));
  choose("[systemDefault]");
  EXPECT_EQ(appearance.calls.size(), 1u);

  language->clicked();
  test::settle();
  choose("Türkçe");
  EXPECT_EQ(appearance.calls.back(), "setLocale:tr");
}

// The chooser differs from the subtitle here: for the same "de" the subtitle falls back to the
// system default, but no row gets the check mark, not even that one.
TEST_F(AppearanceTilesTest, UnsupportedStoredCodeChecksNoRow) {
  appearance.publish({.localeCode = "de"});
  language->clicked();
  test::settle();
  for (const char* row : {"[systemDefault]", "English", "فارسی"}) EXPECT_FALSE(checked(row)) << row;
}

TEST_F(AppearanceTilesTest, ThemeSubtitleAndChooser) {
  EXPECT_EQ(themeTile->subtitle().get_text(), "[systemTheme]");
  appearance.publish({.themeMode = ThemeMode::dark});
  EXPECT_EQ(themeTile->subtitle().get_text(), "[darkTheme]");
  appearance.publish({.themeMode = ThemeMode::light});
  EXPECT_EQ(themeTile->subtitle().get_text(), "[lightTheme]");
  themeTile->clicked();
  test::settle();
  EXPECT_TRUE(checked("[lightTheme]"));
  choose("[lightTheme]");
  EXPECT_TRUE(appearance.calls.empty());
  themeTile->clicked();
  test::settle();
  choose("[darkTheme]");
  // The fake logs the mode as a number, 2 being dark, so reordering the enum's values would change
  // this string.
  EXPECT_EQ(appearance.calls, std::vector<std::string>{"setThemeMode:2"});
  EXPECT_EQ(themeTile->subtitle().get_text(), "[darkTheme]");
}

// The Language and Theme rows read as they show: named by the title and described by the choice
// under it; in each chooser the row with the check mark is the checked one of its radio buttons.
TEST_F(AppearanceTilesTest, RowsAndChoosersReadTheCurrentChoiceAsShown) {
  // ATK may return null for a name or description that is not set, and a std::string must not be
  // built from null.
  const auto text = [](const char* value) { return std::string(value ? value : ""); };
  // The state set comes with a reference of its own, which has to be given back.
  const auto checkedState = [](Gtk::Widget* row) {
    AtkStateSet* states = atk_object_ref_state_set(gtk_widget_get_accessible(row->gobj()));
    const bool on = atk_state_set_contains_state(states, ATK_STATE_CHECKED);
    g_object_unref(states);
    return on;
  };
  appearance.publish({.localeCode = "fa", .themeMode = ThemeMode::dark});
  // shown is the label of the choice in force at the start, and others are rows that must then be
  // unchecked. later is the label expected once next is published.
  struct Case {
    SettingsRow* row;
    std::string title, shown, later;
    std::vector<std::string> others;
    AppearanceChoice next;
  };
  for (const Case& c : {Case{language, "[language]", "فارسی", "English", {"[systemDefault]", "English"}, {.localeCode = "en"}},
                        Case{themeTile, "[theme]", "[darkTheme]", "[lightTheme]", {"[systemTheme]", "[lightTheme]"},
                             {.themeMode = ThemeMode::light}}}) {
    SCOPED_TRACE(c.title);
    AtkObject* row = gtk_widget_get_accessible(GTK_WIDGET(c.row->gobj()));
    EXPECT_EQ(text(atk_object_get_name(row)), c.title);
    EXPECT_EQ(text(atk_object_get_description(row)), c.shown);
    c.row->clicked();
    test::settle();
    Gtk::Button* current = test::findButton(dialog(), c.shown);
    ASSERT_NE(current, nullptr);
    AtkObject* choice = gtk_widget_get_accessible(GTK_WIDGET(current->gobj()));
    EXPECT_EQ(atk_object_get_role(choice), ATK_ROLE_RADIO_BUTTON);
    EXPECT_EQ(text(atk_object_get_name(choice)), c.shown);
    EXPECT_TRUE(checkedState(current));
    for (const std::string& other : c.others) EXPECT_FALSE(checkedState(test::findButton(dialog(), other))) << other;
    // Picking the current choice again closes the chooser, so that the next case does not find
    // this dialog in place of its own.
    choose(c.shown);
    // A new choice is the new description.
    appearance.publish(c.next);
    EXPECT_EQ(text(atk_object_get_description(row)), c.later);
    // next names one field and leaves the others at their defaults. After the language case the
    // theme would be back at the system's, and the theme case, which expects dark, would fail.
    appearance.publish({.localeCode = "fa", .themeMode = ThemeMode::dark});
  }
}

TEST_F(AppearanceTilesTest, SwitchesWriteAndFollowTheStore) {
  EXPECT_FALSE(contrast->toggle()->get_active());
  // One switch is changed by clicking its row and the other by setting the toggle itself; both
  // ways must write once.
  contrast->clicked();
  black->toggle()->set_active(true);
  EXPECT_EQ(appearance.calls, (std::vector<std::string>{"setHighContrast:true", "setPureBlack:true"}));
  // A restored value (a failed write) shows without writing again.
  appearance.publish({.highContrast = false, .pureBlack = false});
  EXPECT_FALSE(contrast->toggle()->get_active());
  EXPECT_FALSE(black->toggle()->get_active());
  // If following the store counted as a user's change, each switch going back to off would have
  // added a write.
  EXPECT_EQ(appearance.calls.size(), 2u);
  EXPECT_EQ(contrast->subtitle().get_text(), "[highContrastSettingDescription]");
  EXPECT_EQ(black->title().get_text(), "[pureBlackSetting]");
  EXPECT_TRUE(black->toggle()->get_sensitive());
}

// A screen reader meets each switch row as one toggle named and described as the row reads, checked
// while its switch is on, told when that changes, and flipped by its click.
TEST_F(AppearanceTilesTest, SwitchRowsAreTogglesThatReadTheirState) {
  // One switch starts on and the other off, so the cases cover a flip in each direction.
  appearance.publish({.highContrast = true, .pureBlack = false});
  struct Case {
    SettingsRow* row;
    const char* title;
    const char* subtitle;
    bool on;
    const char* write;
  };
  for (const Case& c : {Case{contrast, "[highContrastSetting]", "[highContrastSettingDescription]", true, "setHighContrast:false"},
                        Case{black, "[pureBlackSetting]", "[pureBlackSettingDescription]", false, "setPureBlack:true"}}) {
    SCOPED_TRACE(c.title);
    AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(c.row->gobj()));
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_TOGGLE_BUTTON);
    EXPECT_STREQ(atk_object_get_name(accessible), c.title);
    EXPECT_STREQ(atk_object_get_description(accessible), c.subtitle);
    // Reads the state afresh at each call, and also checks each time that the row is still marked
    // as checkable.
    auto checked = [&] {
      AtkStateSet* states = atk_object_ref_state_set(accessible);
      EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_CHECKABLE));
      const bool on = atk_state_set_contains_state(states, ATK_STATE_CHECKED);
      g_object_unref(states);
      return on;
    };
    EXPECT_EQ(checked(), c.on);
    using Told = std::vector<std::pair<std::string, bool>>;
    Told told;
    // The plus turns the lambda into a plain function pointer, which the signal macro needs. It
    // can capture nothing, so the list is passed as the data argument.
    auto heard = +[](AtkObject*, const gchar* name, gboolean on, gpointer data) {
      static_cast<Told*>(data)->emplace_back(name, on);
    };
    const gulong watch = g_signal_connect(accessible, "state-change", G_CALLBACK(heard), &told);
    ASSERT_TRUE(ATK_IS_ACTION(accessible));
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(accessible), 0));
    test::settle();
    // The accessible outlives this turn of the loop but told does not, so the handler must go
    // first.
    g_signal_handler_disconnect(accessible, watch);
    EXPECT_EQ(checked(), !c.on);
    const std::pair<std::string, bool> flipped{"checked", !c.on};
    // Searched for, not compared as a whole list, since other states may be reported along with
    // this one.
    EXPECT_NE(std::find(told.begin(), told.end(), flipped), told.end());
    EXPECT_EQ(appearance.calls.back(), c.write);
  }
  // A row without a switch stays a plain button.
  EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(GTK_WIDGET(language->gobj()))), ATK_ROLE_PUSH_BUTTON);
}

TEST_F(AppearanceTilesTest, MenuOpensTheSheetWithTheFourRowsAndCloses) {
  EXPECT_EQ(menu->get_tooltip_text(), "[appearance]");
  menu->clicked();
  test::settle();
  Gtk::Widget* sheet = test::findByName(*host, "appearance-sheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_NE(test::findLabel(*sheet, "[appearance]"), nullptr);
  // The search starts at the sheet and not the host, whose column holds rows of the same kinds
  // that would be found even if the sheet were empty.
  for (const char* name : {"language-settings-tile", "theme-settings-tile", "high-contrast-settings-tile",
                           "pure-black-settings-tile"})
    EXPECT_NE(test::findByName(*sheet, name), nullptr) << name;
  EXPECT_LE(sheet->get_allocated_width(), 560);
  static_cast<Gtk::Button*>(test::findByName(*sheet, "appearance-sheet-close"))->clicked();
  test::settle();
  EXPECT_EQ(host->modalCount(), 0);
  // Looked up again from the host: the sheet pointer from before the close may no longer be valid.
  EXPECT_EQ(test::findByName(*host, "appearance-sheet"), nullptr);
}

TEST_F(AppearanceTilesTest, TextsFollowALanguageChange) {
  texts.overrides["language"] = "زبان";
  // Setting an override is silent; the rows read their texts again on this signal.
  texts.signalChanged().emit();
  EXPECT_EQ(language->title().get_text(), "زبان");
}

// A language chosen in the open sheet reaches the sheet's own heading and close button at once.
TEST_F(AppearanceTilesTest, TheOpenSheetFollowsALanguageChosenInIt) {
  menu->clicked();
  test::settle();
  Gtk::Widget* sheet = test::findByName(*host, "appearance-sheet");
  ASSERT_NE(sheet, nullptr);
  texts.overrides["appearance"] = "ظاهر";
  texts.overrides["close"] = "بستن";
  // Both overrides are in place before the one signal, and the sheet is not reopened, so it has to
  // update the widgets it already shows.
  texts.signalChanged().emit();
  EXPECT_NE(test::findLabel(*sheet, "ظاهر"), nullptr);
  // The old heading must be gone, which rules out a second label added beside it.
  EXPECT_EQ(test::findLabel(*sheet, "[appearance]"), nullptr);
  EXPECT_EQ(static_cast<Gtk::Button*>(test::findByName(*sheet, "appearance-sheet-close"))->get_label(), "بستن");
}

}  // namespace
}  // namespace corvanta::widgets
