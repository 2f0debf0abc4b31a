#include "features/library/presentation/media_details_view.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>

#include "app/presentation/catalogue_texts.h"
#include "app/presentation/corvanta_app.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_paths.h"
#include "tests/support/widget_render.h"

namespace corvanta::library {
namespace {

class MediaDetailsViewTest : public ::testing::Test {
 protected:
  ~MediaDetailsViewTest() override {
    window_.reset();
    corvanta::test::drainMainLoop();
  }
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
    place(*Gtk::make_managed<Gtk::Label>("page"));
    route_ = showEditDetailsDialog(*page_, item, [this](std::optional<EditedMediaDetails> result) {
      answered_ = true;
      answer_ = std::move(result);
    });
    ASSERT_NE(route_, nullptr);
    corvanta::test::settle();
  }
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
  section->set_expanded(true);
  place(*section);
  const int folded = section->caption()->get_allocated_height();
  section->toggleCaption();
  corvanta::test::settle();
  const int whole = section->caption()->get_allocated_height();
  EXPECT_GT(whole, folded * 2) << "ten lines against four";
  section->toggleCaption();
  corvanta::test::settle();
  EXPECT_EQ(section->caption()->get_allocated_height(), folded);
  EXPECT_EQ(makeMediaDetailsSection(MediaItem({.id = "b", .title = "T", .caption = "   "}), *texts_), nullptr);
}

TEST_F(MediaDetailsViewTest, ResetAndBlankSaveBothGiveEmptyTexts) {
  openDialog(MediaItem({.id = "e", .title = "Old", .artist = "Someone", .detailsEdited = true}));
  named<Gtk::Button>("edit-details-reset")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return answered_; }));
  EXPECT_EQ(answer_, EditedMediaDetails{});

  answered_ = false;
  window_.reset();
  openDialog(MediaItem({.id = "e", .title = "Old", .artist = "Someone"}));
  EXPECT_EQ(named<Gtk::Button>("edit-details-reset"), nullptr) << "never edited: no reset";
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
  const std::string flag = "\U0001F1EE\U0001F1F7";
  std::string long_;
  for (int i = 0; i < 600; ++i) long_ += flag;
  title->set_text(long_);
  artist->set_text(long_);
  EXPECT_EQ(title->get_text().raw(), long_.substr(0, 512 * flag.size()));
  EXPECT_EQ(artist->get_text().raw(), long_.substr(0, 255 * flag.size()));
  named<Gtk::Button>("edit-details-cancel")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return answered_; }));
  EXPECT_FALSE(answer_);
}

TEST_F(MediaDetailsViewTest, AnOpaqueTitleIsSelectedWhole) {
  openDialog(MediaItem({.id = "e", .title = "5f3c9a0b7d2e4f61a8c0", .fileName = "5f3c9a0b7d2e4f61a8c0.mp3"}));
  auto* title = named<Gtk::Entry>("edit-details-title");
  int start = 0, end = 0;
  ASSERT_TRUE(title->get_selection_bounds(start, end));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, static_cast<int>(title->get_text_length()));
  window_.reset();
  openDialog(MediaItem({.id = "e", .title = "Morning Song"}));
  title = named<Gtk::Entry>("edit-details-title");
  EXPECT_FALSE(title->get_selection_bounds(start, end));
  EXPECT_EQ(title->get_position(), static_cast<int>(title->get_text_length()));
}

class DetailsGalleryDelegate final : public app::RootDelegate {
 public:
  std::function<Gtk::Widget*()> build;
  Gtk::Widget* buildAuthScreen() override { return Gtk::make_managed<Gtk::Label>("sign in"); }
  Gtk::Widget* buildSignedIn(const std::string&) override { return build(); }
  void clearPendingLink() override {}
};

// The details entry and the dialog in English and Persian, light and dark; with
// CORVANTA_GALLERY_DIR set the pictures are saved there.
TEST(MediaDetailsGalleryTest, SectionAndDialog) {
  const char* dir = std::getenv("CORVANTA_GALLERY_DIR");
  Gtk::IconTheme::get_default()->append_search_path(corvanta::test::sourceDir() + "/assets/icons");
  const time::DateTime when = time::DateTime::utc(time::Instant(std::chrono::seconds(1765000000)));
  const MediaItem item({.id = "g", .title = "Morgh-e Sahar", .artist = "شجریان", .fileName = "sahar.flac",
                        .sizeBytes = 31'000'000, .durationSeconds = 420, .publishedAt = when, .editedAt = when,
                        .caption = "از کنسرت ۱۳۶۰\nضبط زنده با ارکستر\nیک\nدو\nسه\nچهار", .playCount = 7,
                        .lastPlayedAt = when, .detailsEdited = true, .views = 12500});
  for (const char* language : {"en", "fa"}) {
    for (widgets::ThemeMode mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      corvanta::test::FakeAppearance appearance;
      appearance.value = widgets::AppearanceChoice{.localeCode = std::string(language), .themeMode = mode};
      app::CatalogueTexts catalogue(l10n::AppLocalizationsDelegate().load(language));
      l10n::LocalizationScope localization;
      localization.setLocale(language);
      corvanta::test::FakeAuth auth;
      auth.state = {app::AuthPhase::authenticated, std::string("u1")};
      corvanta::test::FakePlatform platform;
      DetailsGalleryDelegate delegate;
      auto texts = l10n::lookupAppLocalizations(language);
      Gtk::Box* home = nullptr;
      delegate.build = [&]() -> Gtk::Widget* {
        home = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        auto* section = makeMediaDetailsSection(item, *texts);
        section->set_expanded(true);
        home->pack_start(*section, Gtk::PACK_SHRINK);
        return home;
      };
      Gtk::Widget::set_default_direction(std::string(language) == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
      auto* root = Gtk::make_managed<app::CorvantaApp>(app::CorvantaAppDeps{appearance, widgets::AppearanceChoice{}, auth,
                                                                           catalogue, delegate, &platform,
                                                                           corvanta::test::sourceDir() + "/assets"});
      widgets::provideLocalizationScope(*root, localization);
      auto window = corvanta::test::showInWindow(*root, 480, 640);
      ASSERT_TRUE(corvanta::test::runUntil([&] { return home != nullptr; }));
      const std::string name = std::string(language) + (mode == widgets::ThemeMode::dark ? "-dark" : "-light");
      auto capture = [&](const std::string& what) {
        corvanta::test::settle();
        corvanta::test::settle();
        auto pixbuf = corvanta::test::renderWidget(*root);
        ASSERT_TRUE(pixbuf);
        if (dir) pixbuf->save(std::string(dir) + "/media-details-" + name + "-" + what + ".png", "png");
      };
      capture("section");
      auto route = showEditDetailsDialog(*home, item, nullptr);
      capture("dialog");
      route->close();
      window.reset();
      corvanta::test::drainMainLoop();
    }
  }
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

}  // namespace
}  // namespace corvanta::library
