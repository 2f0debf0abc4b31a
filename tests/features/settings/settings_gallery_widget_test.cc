// Pictures of the settings screen in the real root view, in English and Persian, light and dark,
// wide and narrow (saved to CORVANTA_GALLERY_DIR when set).

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/widgets/navigator.h"
#include "core/state/provider.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/support/application/support_controller.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/support/gallery.h"

namespace corvanta::settings {
namespace {

// Renders the settings screen in eight set-ups: two languages, two themes and two widths. Each one
// builds a new root whose builder creates the navigator and screen, captures the list, then
// captures a search. The desktop width goes on to show and capture the categories one after
// another. One provider container serves all the roots and is declared outside the loops, so it
// outlives them.
GALLERY_TEST(SettingsGalleryWidgetTest, ListSearchAndEveryCategory) {
  state::ProviderContainer container({support::supportUnreadCountProvider.overrideWithValue(2)});
  for (const std::string language : {"en", "fa"}) {
    for (const auto mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      for (const int width : {corvanta::test::kDesktopWidth, 700}) {
        // Filled in by the builder lambda while the root is set up; the navigator in that root
        // holds the screen, so the pointer is good for this pass only.
        SettingsScreen* screen = nullptr;
        library::gallery::LibraryGalleryRoot root(
            language, mode,
            [&]() -> Gtk::Widget* {
              auto* navigator = Gtk::make_managed<widgets::Navigator>();
              SettingsCallbacks callbacks;
              callbacks.session.userId = "u1";
              callbacks.session.telegramId = 42;
              callbacks.session.firstName = language == "fa" ? "سارا" : "Sara";
              callbacks.session.lastName = language == "fa" ? "احمدی" : "Ahmadi";
              callbacks.session.username = "sara_a";
              // The appearance rows, as the shell gives them: without these the page is empty.
              auto appearance = std::make_shared<corvanta::test::FakeAppearance>();
              appearance->value = widgets::AppearanceChoice{.localeCode = language, .themeMode = mode};
              callbacks.appearance = appearance;
              auto texts = std::make_shared<app::CatalogueTexts>(nullptr);
              texts->setLanguage(language);
              callbacks.appearanceTexts = texts;
              screen = Gtk::make_managed<SettingsScreen>(container, std::move(callbacks));
              navigator->push(*screen, "profile");
              navigator->show_all();
              return navigator;
            },
            width, 800);
        const std::string size = width >= 960 ? "wide" : "narrow";
        ASSERT_TRUE(root.capture("settings-list-" + size));
        // The screen's own choice of layout must agree with the 960 used here for the picture
        // names; 700 has to come out narrow.
        EXPECT_EQ(screen->wide(), width >= 960);
        // The query is in the shown language, since an English word would not be found among
        // Persian titles.
        screen->searchField().set_text(language == "fa" ? "حریم" : "privacy");
        ASSERT_TRUE(root.capture("settings-search-" + size));
        // Emptied so that the category pictures do not show leftover search results.
        screen->searchField().set_text("");
        if (width < 960) continue;
        for (SettingsCategory category : kSettingsCategories) {
          screen->chooseCategory(category);
          // Read with no turn of the main loop in between, so the choice has to take effect within
          // the call.
          EXPECT_EQ(screen->shownCategory(), category);
          ASSERT_TRUE(root.capture("settings-" + std::string(settingsCategoryName(category))));
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvanta::settings
