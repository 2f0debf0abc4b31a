/*
 * Checks the details section of a media item and the dialog that edits its title and artist. Tests
 * for the section build it, expand it and measure or read it once place() has put it in a window.
 * Tests for the dialog go through openDialog, which stores the answer in the fixture; they press a
 * button by name and wait until answered_ is set. A test that needs a second dialog resets the
 * window first. The last test captures both for the gallery.
 */
#include "features/library/presentation/media_details_view.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/gallery.h"

namespace corvanta::library {
namespace {

// Keeps one window with a navigator and a page, and the last answer the dialog gave. The widget
// pointers are borrowed from the window's tree, so they are replaced by the next place() and must
// not be used between a reset of window_ and that call.
class MediaDetailsViewTest : public ::testing::Test {
 protected:
  // The leftover work of a closed dialog may still call back into answered_ and answer_, so the
  // loop is drained while the members exist.
  ~MediaDetailsViewTest() override {
    window_.reset();
    corvanta::test::drainMainLoop();
  }
  // May be called again for a second window. The content has to be a widget the page can hold, and
  // it is packed to shrink so that it keeps its natural height; the caption test compares such
  // heights.
  void place(Gtk::Widget& content) {
    scope_.setLocale("en");
    navigator_ = Gtk::make_managed<widgets::Navigator>();
    widgets::provideLocalizationScope(*navigator_, scope_);
    page_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    page_->pack_start(content, Gtk::PACK_SHRINK);
    navigator_->push(*page_, "/");
    window_ = corvanta::test::showInWindow(*navigator_, 400, 800);
    corvanta::test::settle();
  }
  // Opens the dialog for `item` and keeps its answer.
  void openDialog(const MediaItem& item) {
    // The label is there just to give the page some content; the dialog is opened from the page.
    place(*Gtk::make_managed<Gtk::Label>("page"));
    route_ = showEditDetailsDialog(*page_, item, [this](std::optional<EditedMediaDetails> result) {
      // A separate flag is needed because an empty answer is a valid one: it is what cancelling
      // gives.
      answered_ = true;
      answer_ = std::move(result);
    });
    ASSERT_NE(route_, nullptr);
    corvanta::test::settle();
  }
  // Null means either no widget of that name or one of another type, so a test can check with it
  // that a button is absent.
  template <typename W>
  W* named(const std::string& name) {
    return dynamic_cast<W*>(corvanta::test::findByName(*navigator_, name));
  }

  std::unique_ptr<l10n::AppLocalizations> texts_ = l10n::lookupAppLocalizations("en");
  l10n::LocalizationScope scope_;
  widgets::Navigator* navigator_ = nullptr;
  Gtk::Box* page_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
  std::shared_ptr<widgets::ModalRoute> route_;
  bool answered_ = false;
  std::optional<EditedMediaDetails> answer_;
};

TEST_F(MediaDetailsViewTest, ALongCaptionFoldsToFourLinesAndATapTogglesIt) {
  std::string caption;
  for (int i = 1; i <= 10; ++i) caption += "Line " + std::to_string(i) + "\n";
  auto* section = makeMediaDetailsSection(MediaItem({.id = "c", .title = "T", .caption = caption}), *texts_);
  ASSERT_NE(section, nullptr);
  // Expanded so that the caption is laid out; its allocated height means nothing while the section
  // is closed.
  section->set_expanded(true);
  place(*section);
  const int folded = section->caption()->get_allocated_height();
  section->toggleCaption();
  corvanta::test::settle();
  const int whole = section->caption()->get_allocated_height();
  // Ten lines are 2.5 times four lines, so the factor of 2 leaves room for spacing. With lines of
  // 20 pixels it would be 200 against 80, and 200 is more than 160.
  EXPECT_GT(whole, folded * 2) << "ten lines against four";
  section->toggleCaption();
  corvanta::test::settle();
  EXPECT_EQ(section->caption()->get_allocated_height(), folded);
  // A caption of spaces counts as none, and with nothing else to tell there is no section: callers
  // have to expect null.
  EXPECT_EQ(makeMediaDetailsSection(MediaItem({.id = "b", .title = "T", .caption = "   "}), *texts_), nullptr);
}

// The line of facts is read out as it shows; what it is about (the file and its name) follows as
// its description.
TEST_F(MediaDetailsViewTest, TheFactsLineIsNamedAsItShows) {
  const MediaItem item({.id = "f", .title = "T", .fileName = "m015.mp3", .sizeBytes = 3'400'000, .durationSeconds = 170});
  auto* section = makeMediaDetailsSection(item, *texts_);
  ASSERT_NE(section, nullptr);
  section->set_expanded(true);
  place(*section);
  auto* line = named<Gtk::Label>("media-details-technical");
  ASSERT_NE(line, nullptr);
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(line->gobj()));
  EXPECT_EQ(std::string(atk_object_get_name(accessible)), line->get_text().raw());
  // The expected description is worked out from the same item and texts as the section, so this
  // checks the wiring and not the wording.
  EXPECT_EQ(std::string(atk_object_get_description(accessible)), mediaDetailsText(item, *texts_).technicalLabel);
}

TEST_F(MediaDetailsViewTest, ResetAndBlankSaveBothGiveEmptyTexts) {
  // The reset button is there because detailsEdited is set; the second dialog below leaves it
  // unset.
  openDialog(MediaItem({.id = "e", .title = "Old", .artist = "Someone", .detailsEdited = true}));
  named<Gtk::Button>("edit-details-reset")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return answered_; }));
  EXPECT_EQ(answer_, EditedMediaDetails{});

  // Cleared before the second dialog, or runUntil would return at once and the first answer would
  // be checked again.
  answered_ = false;
  window_.reset();
  openDialog(MediaItem({.id = "e", .title = "Old", .artist = "Someone"}));
  EXPECT_EQ(named<Gtk::Button>("edit-details-reset"), nullptr) << "never edited: no reset";
  // Saving trims the fields, so texts of spaces give the same empty answer as a reset.
  named<Gtk::Entry>("edit-details-title")->set_text("   ");
  named<Gtk::Entry>("edit-details-artist")->set_text(" ");
  named<Gtk::Button>("edit-details-save")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return answered_; }));
  EXPECT_EQ(answer_, EditedMediaDetails{});
}

TEST_F(MediaDetailsViewTest, CapsCountUserPerceivedCharactersAndCancelGivesNone) {
  openDialog(MediaItem({.id = "e", .title = "Old"}));
  auto* title = named<Gtk::Entry>("edit-details-title");
  auto* artist = named<Gtk::Entry>("edit-details-artist");
  // One flag is a single character to a reader but two code points and 8 bytes. That tells the
  // possible ways of counting apart: a cap of 512 code points would keep 256 flags, not 512.
  const std::string flag = "\U0001F1EE\U0001F1F7";
  std::string long_;
  for (int i = 0; i < 600; ++i) long_ += flag;
  title->set_text(long_);
  artist->set_text(long_);
  // 600 flags are 4800 bytes. The title keeps 512 of them, or 4096 bytes, and the artist 255, or
  // 2040 bytes, so no flag is cut in half.
  EXPECT_EQ(title->get_text().raw(), long_.substr(0, 512 * flag.size()));
  EXPECT_EQ(artist->get_text().raw(), long_.substr(0, 255 * flag.size()));
  named<Gtk::Button>("edit-details-cancel")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return answered_; }));
  // Cancelling does answer, but with no value, so the long texts typed above are not handed on.
  EXPECT_FALSE(answer_);
}

// A selection lasts only while the entry owns the display's primary selection: another test's
// selection on a shared display would clear it, so this one runs on a display of its own (see
// tests/CMakeLists.txt).
TEST_F(MediaDetailsViewTest, AnOpaqueTitleIsSelectedWhole) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  // The title is a run of letters and digits that also names the file. Such a title opens
  // selected, so typing replaces it.
  openDialog(MediaItem({.id = "e", .title = "5f3c9a0b7d2e4f61a8c0", .fileName = "5f3c9a0b7d2e4f61a8c0.mp3"}));
  auto* title = named<Gtk::Entry>("edit-details-title");
  int start = 0, end = 0;
  ASSERT_TRUE(title->get_selection_bounds(start, end));
  EXPECT_EQ(start, 0);
  // The bounds count characters, here 0 to 20.
  EXPECT_EQ(end, static_cast<int>(title->get_text_length()));
  window_.reset();
  openDialog(MediaItem({.id = "e", .title = "Morning Song"}));
  title = named<Gtk::Entry>("edit-details-title");
  // A readable title is not selected; the cursor stands at its end, after 12 characters, ready to
  // add to it.
  EXPECT_FALSE(title->get_selection_bounds(start, end));
  EXPECT_EQ(title->get_position(), static_cast<int>(title->get_text_length()));
}

// The details entry and the dialog in English and Persian, light and dark; with
// CORVANTA_GALLERY_DIR set the pictures are saved there.
GALLERY(MediaDetailsGalleryTest, SectionAndDialog) {
  // A fixed moment rather than the current time, so the dates in the pictures do not change from
  // run to run.
  const time::DateTime when = time::DateTime::utc(time::Instant(std::chrono::seconds(1765000000)));
  const MediaItem item({.id = "g", .title = "Morgh-e Sahar", .artist = "شجریان", .fileName = "sahar.flac",
                        .sizeBytes = 31'000'000, .durationSeconds = 420, .publishedAt = when, .editedAt = when,
                        .caption = "از کنسرت ۱۳۶۰\nضبط زنده با ارکستر\nیک\nدو\nسه\nچهار", .playCount = 7,
                        .lastPlayedAt = when, .detailsEdited = true, .views = 12500});
  for (const char* language : {"en", "fa"}) {
    for (widgets::ThemeMode mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      auto texts = l10n::lookupAppLocalizations(language);
      gallery::LibraryGalleryRoot root(
          language, mode,
          [&]() -> Gtk::Widget* {
            // The builder reads item and texts by reference; both are declared outside it and
            // outlive the root.
            auto* home = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
            auto* section = makeMediaDetailsSection(item, *texts);
            section->set_expanded(true);
            home->pack_start(*section, Gtk::PACK_SHRINK);
            return home;
          },
          480, 640);
      EXPECT_TRUE(root.capture("media-details-section"));
      // The section is captured in a 480 by 640 window, and the window is then enlarged for the
      // dialog's picture.
      corvanta::test::showAtDesktopSize(root.window());
      // No callback is given, as the dialog is closed through its route and its answer is not
      // looked at.
      auto route = showEditDetailsDialog(root.home(), item, nullptr);
      EXPECT_TRUE(root.capture("media-details-dialog"));
      route->close();
    }
  }
}

}  // namespace
}  // namespace corvanta::library
