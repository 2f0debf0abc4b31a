// Renders the root view with the appearance sheet and an undo snack bar in dark and light, English
// and Persian, and checks that the page and the sheet are painted in the theme's colours. `make
// gallery` saves the pictures for a person to look at.

#include <gtest/gtest.h>
#include "tests/support/test_paths.h"
#include <gtkmm.h>

#include <cstdlib>

#include "app/presentation/catalogue_texts.h"
#include "app/presentation/corvanta_app.h"
#include "app/presentation/missing_playback_library_app.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/appearance_tiles.h"
#include "app/widgets/navigator.h"
#include "app/widgets/sheet_notice.h"
#include "app/widgets/snack_bar.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::app {
namespace {

using widgets::AppearanceChoice;
using widgets::ThemeMode;

// KeyTexts answers with the key in brackets unless it has an override, so the pictures need a word
// here for each text they show. The assignment replaces earlier overrides as a whole.
void fillPersian(test::KeyTexts& t) {
  t.overrides = {{"appName", "کوروانتا"},
                 {"appearance", "ظاهر"},
                 {"language", "زبان"},
                 {"systemDefault", "پیش‌فرض سیستم"},
                 {"theme", "پوسته"},
                 {"systemTheme", "سیستم"},
                 {"lightTheme", "روشن"},
                 {"darkTheme", "تیره"},
                 {"highContrastSetting", "کنتراست بیشتر"},
                 {"highContrastSettingDescription", "متن پررنگ‌تر و سطوح یکدست"},
                 {"pureBlackSetting", "سیاه خالص"},
                 {"pureBlackSettingDescription", "سیاه واقعی پشت پوسته تیره، برای صفحه‌های OLED"},
                 {"close", "بستن"},
                 {"undo", "واگرد"}};
}

// Copies the same 14 keys as the Persian table from the built-in English texts. A key added to one
// list belongs in the other too, or one language's picture shows the bare key.
void fillEnglish(test::KeyTexts& t) {
  auto& e = widgets::builtInEnglishTexts();
  for (const char* k : {"appName", "appearance", "language", "systemDefault", "theme", "systemTheme", "lightTheme",
                        "darkTheme", "highContrastSetting", "highContrastSettingDescription", "pureBlackSetting",
                        "pureBlackSettingDescription", "close", "undo"})
    t.overrides[k] = e.text(k);
}

// A sign-in-like page that uses the kit: type scale, buttons, a field, chips and the appearance button.
class SampleDelegate final : public RootDelegate {
 public:
  SampleDelegate(widgets::AppearanceSource& a, widgets::TextLookup& t) : deps{a, t} {}
  // The widgets are managed, so the container that receives the returned page takes over their
  // lifetime. The sample sentences are literals and look the same in both languages; the app name
  // and the button's sheet go through the text lookup.
  Gtk::Widget* buildAuthScreen() override {
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    page->set_border_width(32);
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    auto* mark = Gtk::make_managed<Gtk::Label>(deps.texts.text("appName"));
    theme::applyTextStyle(*mark, theme::TextRole::titleLarge);
    top->pack_start(*mark, Gtk::PACK_SHRINK);
    // Packed at the end, the button sits on the right in English and on the left in Persian, which
    // makes the mirroring visible in the pictures.
    top->pack_end(*Gtk::make_managed<widgets::AppearanceMenuButton>(deps), Gtk::PACK_SHRINK);
    page->pack_start(*top, Gtk::PACK_SHRINK);
    auto* headline = Gtk::make_managed<Gtk::Label>("Your Telegram music — موسیقی تلگرام شما");
    // GtkLabel mirrors this value in a right-to-left layout, so 0 means the side where reading
    // starts in both directions.
    headline->set_xalign(0);
    theme::applyTextStyle(*headline, theme::TextRole::displaySmall);
    page->pack_start(*headline, Gtk::PACK_SHRINK);
    auto* body = Gtk::make_managed<Gtk::Label>("Sign in with your phone number to see the audio and video of your chats.");
    body->set_xalign(0);
    body->get_style_context()->add_class("fg-textSecondary");
    theme::applyTextStyle(*body, theme::TextRole::bodyLarge);
    page->pack_start(*body, Gtk::PACK_SHRINK);
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_placeholder_text("+98 912 345 6789");
    page->pack_start(*entry, Gtk::PACK_SHRINK);
    page->pack_start(*Gtk::make_managed<widgets::SheetNotice>("That number doesn't look right."), Gtk::PACK_SHRINK);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* filled = Gtk::make_managed<Gtk::Button>("Continue");
    filled->get_style_context()->add_class("filled");
    auto* outlined = Gtk::make_managed<Gtk::Button>("Use a QR code");
    outlined->get_style_context()->add_class("outlined");
    auto* text = Gtk::make_managed<Gtk::Button>("Help");
    text->get_style_context()->add_class("text");
    // The order of this list is the order on the page.
    for (auto* b : {filled, outlined, text}) buttons->pack_start(*b, Gtk::PACK_SHRINK);
    page->pack_start(*buttons, Gtk::PACK_SHRINK);
    auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    for (const char* c : {"Music", "Videos", "Favourites"}) {
      auto* chip = Gtk::make_managed<Gtk::ToggleButton>(c);
      chip->get_style_context()->add_class("chip");
      // c is a char pointer, so it is turned into a string to compare the letters. The picture
      // gets one chip that is on and two that are off.
      chip->set_active(std::string(c) == "Music");
      chips->pack_start(*chip, Gtk::PACK_SHRINK);
    }
    page->pack_start(*chips, Gtk::PACK_SHRINK);
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    card->get_style_context()->add_class("card");
    card->set_border_width(16);
    auto* progress = Gtk::make_managed<Gtk::ProgressBar>();
    progress->set_fraction(0.4);
    card->pack_start(*Gtk::make_managed<Gtk::Label>("Indexing your chats"), Gtk::PACK_SHRINK);
    card->pack_start(*progress, Gtk::PACK_SHRINK);
    page->pack_start(*card, Gtk::PACK_SHRINK);
    return page;
  }
  // The gallery keeps the sign-in state at signingIn, so this page does not appear in the
  // pictures; it is here because the interface asks for it.
  Gtk::Widget* buildSignedIn(const std::string&) override { return Gtk::make_managed<Gtk::Label>("shell"); }
  void clearPendingLink() override {}
  widgets::AppearanceDeps deps;
};

// Leaves two steps for rounding while painting: 30 against 32 passes, 30 against 33 does not. The
// channel is widened to int so that the difference can be negative.
bool near(guint8 a, int b) { return std::abs(static_cast<int>(a) - b) <= 2; }

// Runs four rounds, two languages by two modes, each with fakes and a window of its own. The order
// inside a round matters: page, sheet, chooser over the sheet, then a snack bar over the bare
// page.
GALLERY_TEST(DesignGalleryTest, RootViewSheetAndSnackBarInBothThemesAndDirections) {
  // May be null: the colours are checked all the same and no picture is saved.
  const char* dir = corvanta::test::galleryDir();
  for (const char* language : {"en", "fa"}) {
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
      test::FakeAppearance appearance;
      appearance.value = AppearanceChoice{.localeCode = std::string(language), .themeMode = mode};
      test::KeyTexts texts;
      if (std::string(language) == "fa") {
        fillPersian(texts);
      } else {
        fillEnglish(texts);
      }
      test::FakeAuth auth;
      auth.state = {AuthPhase::signingIn, std::nullopt};
      test::FakePlatform platform;
      SampleDelegate delegate(appearance, texts);
      auto* root = Gtk::make_managed<CorvantaApp>(
          CorvantaAppDeps{appearance, AppearanceChoice{}, auth, texts, delegate, &platform, corvanta::test::sourceDir() + "/assets"});
      auto window = test::showInWindow(*root, test::screenWidth(900), test::screenHeight(640));
      // Starts the file names, so the sheet in Persian and light is saved as fa-light-sheet.png.
      const std::string name = std::string(language) + (mode == ThemeMode::dark ? "-dark" : "-light");
      const auto& tokens = root->theme().tokens;

      // Settles first so that whatever was just opened is laid out before it is drawn. It uses
      // EXPECT because gtest's ASSERT macros need a function that returns void, and this one
      // returns the picture for the pixel checks.
      auto capture = [&](const std::string& what) {
        test::settle();
        auto pixbuf = corvanta::test::renderWidget(*root);
        EXPECT_TRUE(pixbuf);
        if (pixbuf && dir) pixbuf->save(std::string(dir) + "/" + name + "-" + what + ".png", "png");
        return pixbuf;
      };
      // Rows can be padded, so y steps by the row stride, not by width times channels: with a
      // stride of 3600 and 4 channels, (2, 3) lies at 3 * 3600 + 2 * 4 = 10808. The pointer is
      // good while the pixbuf is held.
      auto pixel = [](const Glib::RefPtr<Gdk::Pixbuf>& p, int x, int y) {
        return p->get_pixels() + y * p->get_rowstride() + x * p->get_n_channels();
      };

      auto page = capture("page");
      // The page background is the theme's bg token.
      const guint8* corner = pixel(page, 2, root->get_allocated_height() - 3);
      EXPECT_TRUE(near(corner[0], theme::redOf(tokens.bg)) && near(corner[1], theme::greenOf(tokens.bg)) &&
                  near(corner[2], theme::blueOf(tokens.bg)))
          << name << ": " << int(corner[0]) << "," << int(corner[1]) << "," << int(corner[2]);

      auto* menu = static_cast<widgets::AppearanceMenuButton*>(test::findByName(*root, "appearance-menu-button"));
      ASSERT_NE(menu, nullptr);
      menu->clicked();
      auto sheet = capture("sheet");
      // The sheet is surface2, behind the scrim's translucent black at its corners.
      Gtk::Widget* sheetView = nullptr;
      // The sheet exists only after the click, so the search has to follow it. The loop runs on,
      // and the last match is kept.
      for (auto* w : test::descendants(*root))
        if (w->get_style_context()->has_class("app-sheet")) sheetView = w;
      ASSERT_NE(sheetView, nullptr);
      int sx = 0, sy = 0;
      // The picture shows the whole root, so a point in the sheet has to be converted: for a sheet
      // of 400 by 300 it is (200, 296) in its own coordinates, moved by where the sheet lies.
      sheetView->translate_coordinates(*root, sheetView->get_allocated_width() / 2,
                                       sheetView->get_allocated_height() - 4, sx, sy);
      const guint8* inSheet = pixel(sheet, sx, sy);
      EXPECT_TRUE(near(inSheet[0], theme::redOf(tokens.surface2)) && near(inSheet[1], theme::greenOf(tokens.surface2)))
          << name << ": " << int(inSheet[0]) << "," << int(inSheet[1]) << " at " << sx << "," << sy;
      // The language chooser over the sheet.
      static_cast<Gtk::Button*>(test::findByName(*root, "language-settings-tile"))->clicked();
      capture("chooser");
      EXPECT_NE(test::findByName(*root, "app-option-selector-dialog"), nullptr);
      // Closes the chooser and the sheet below it, so the next picture has the snack bar over the
      // page alone.
      root->navigator().closeAllModals();

      widgets::UndoSnackBarOptions o;
      test::FakeTimer timer;
      // With a fake timer the bar cannot run out while capture() settles and draws.
      o.timer = &timer;
      o.texts = &texts;
      auto bar = widgets::showUndoSnackBar(*root->navigator().currentPage(), language == std::string("fa") ? "۳ آهنگ حذف شد" : "Removed 3 tracks", [] {}, o);
      ASSERT_TRUE(bar);
      EXPECT_TRUE(bar->isShowing());
      capture("snackbar");
      // bar and timer are declared after the window and would be destroyed before it; the explicit
      // reset takes the widgets down while both still live.
      window.reset();
      Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
    }
  }
}

GALLERY(DesignGalleryTest, MissingPlaybackLibraryPage) {
  const char* dir = corvanta::test::galleryDir();
  for (const char* language : {"en", "fa"}) {
    // The page in the language's own catalogue, as the program shows it.
    CatalogueTexts texts(l10n::AppLocalizationsDelegate().load(language));
    test::FakePlatform platform;
    // Persian is paired with light and English with dark, so two pictures cover both directions
    // and both themes.
    const bool fa = std::string(language) == "fa";
    auto* page = Gtk::make_managed<MissingPlaybackLibraryApp>(
        AppearanceChoice{.localeCode = std::string(language), .themeMode = fa ? ThemeMode::light : ThemeMode::dark},
        language, "Could not load libmpv: libmpv.so.2: cannot open shared object file: No such file or directory", texts,
        &platform);
    auto window = test::showInWindow(*page, test::kDesktopWidth, test::kDesktopHeight);
    // The detail is opened by hand so that the long error line appears in the picture.
    static_cast<Gtk::Expander*>(test::findByName(*page, "missing-detail"))->set_expanded(true);
    test::settle();
    auto pixbuf = corvanta::test::renderWidget(*page);
    ASSERT_TRUE(pixbuf);
    if (dir) pixbuf->save(std::string(dir) + "/missing-library-" + language + ".png", "png");
    window.reset();
    // The next round, or the next test in the process, must not inherit the Persian direction.
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }
}

}  // namespace
}  // namespace corvanta::app
