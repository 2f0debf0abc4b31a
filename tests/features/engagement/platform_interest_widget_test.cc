// The platform-interest row and sheet as real widgets over a loopback service, in every state of the
// controller. With CORVANTA_GALLERY_DIR set, the sheet is saved in English and Persian, dark and light.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "features/engagement/data/platform_interest_repository.h"
#include "features/engagement/presentation/platform_interest_tile.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/engagement/engagement_test_support.h"
#include "tests/support/accessible_reading.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::engagement {
namespace {

using corvanta::test::ScriptedResponse;
using testing_support::EngagementHarness;

constexpr const char* kInterestPath = "/api/v1/engagement/interests";

// Shows two rows, for Windows and iOS, in one window. Both are given the same container and user,
// so they follow the same controller state: a registration begun in one row also shows in the
// other.
class PlatformInterestTileTest : public testing::Test {
 protected:
  // Script the GET answer before calling this, since the rows read the interests once they are
  // built. A second call replaces the window and rows, after which pointers taken from the earlier
  // ones must not be used.
  void show(const std::string& locale = "en") {
    // Skipped when a theme is already current, so a later call does not replace it.
    if (!themed_.current()) themed_.apply(theme::CorvantaTheme::lightFor(locale));
    scope_.setLocale(locale);
    host_ = Gtk::make_managed<widgets::OverlayHost>();
    host_->get_style_context()->add_class("corvanta-root");
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    windows_ = Gtk::make_managed<PlatformInterestTile>(*h_.container, "u1", "windows");
    ios_ = Gtk::make_managed<PlatformInterestTile>(*h_.container, "u1", "ios");
    rows->pack_start(*windows_, Gtk::PACK_SHRINK);
    rows->pack_start(*ios_, Gtk::PACK_SHRINK);
    host_->add(*rows);
    widgets::provideLocalizationScope(*host_, scope_);
    window_ = corvanta::test::showInWindow(*host_, 640, 360);
  }
  // True once the read has ended, whether or not it succeeded: a 500 answer gets here too.
  bool loaded() { return !windows_->loading() && !ios_->loading(); }

  EngagementHarness h_;
  theme::ThemeApplier themed_;
  l10n::LocalizationScope scope_;
  // These three are borrowed. The widgets are managed by their parents, so the pointers are good
  // only while `window_` holds the tree, and null before `show`.
  widgets::OverlayHost* host_ = nullptr;
  PlatformInterestTile* windows_ = nullptr;
  PlatformInterestTile* ios_ = nullptr;
  // Declared last and so destroyed first, while the container, theme and localization scope used
  // by its widgets still exist.
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(PlatformInterestTileTest, RegisteredAndNotRegisteredRows) {
  h_.server.on("GET", kInterestPath, ScriptedResponse::json(200, R"(["windows"])"));
  show();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return loaded(); }));
  // U+2066 and U+2069 are the Unicode left-to-right isolate and its end. They keep the Latin name
  // in order inside right-to-left text, and are absent from the accessible reading below.
  EXPECT_EQ(windows_->title().get_text(), "\u2066Windows\u2069");
  EXPECT_EQ(windows_->trailing(), "registered");
  EXPECT_EQ(windows_->subtitle().get_text(), "Request saved. You will see the release announcement in the app.");
  // A registered row takes no further taps, so the same request cannot be sent again from it.
  EXPECT_FALSE(windows_->get_sensitive());
  EXPECT_EQ(ios_->title().get_text(), "\u2066iOS\u2069");
  EXPECT_EQ(ios_->trailing(), "bell");
  EXPECT_EQ(ios_->subtitle().get_text(), "Notify me in the app when this version is available.");
  EXPECT_TRUE(ios_->get_sensitive());
  EXPECT_TRUE(ios_->get_can_focus());
  // Read as shown: the platform, the line under it, and the check mark in place of the bell as
  // the row's checked state.
  EXPECT_EQ(corvanta::test::readingOf(*windows_),
            "toggle button 'Windows' Request saved. You will see the release announcement in the app. [checked]");
  EXPECT_EQ(corvanta::test::readingOf(*ios_),
            "toggle button 'iOS' Notify me in the app when this version is available.");
}

TEST_F(PlatformInterestTileTest, TappingRegistersAndAFailureIsToldAndEnablesTheRowAgain) {
  h_.server.on("GET", kInterestPath, ScriptedResponse::json(200, "[]"));
  // The first tap meets the refused 200, the second the accepted 204.
  h_.server.onSequence("POST", kInterestPath, {ScriptedResponse::json(200, ""), ScriptedResponse::json(204, "")});
  show();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return loaded(); }));

  // The checks that follow run before the main loop turns again, so the row must change within the
  // click itself.
  ios_->clicked();
  EXPECT_EQ(ios_->trailing(), "progress");
  EXPECT_FALSE(ios_->get_sensitive());
  // Only the tapped row shows progress, but both are disabled while the shared controller is busy.
  EXPECT_FALSE(windows_->get_sensitive());
  // The snack bar marks the end of the failed request, so the row can be checked after it without
  // another wait.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return host_->messenger().current() != nullptr; }));
  auto* snack = host_->messenger().currentView();
  ASSERT_NE(snack, nullptr);
  bool told = false;
  for (auto* w : corvanta::test::descendants(*snack)) {
    if (auto* label = dynamic_cast<Gtk::Label*>(w)) told |= label->get_text() == "Could not save your request. Try again.";
  }
  EXPECT_TRUE(told);
  EXPECT_TRUE(ios_->get_sensitive());
  EXPECT_EQ(ios_->trailing(), "bell");

  EXPECT_EQ(corvanta::test::readingOf(*ios_), "toggle button 'iOS' Notify me in the app when this version is available.");
  ios_->clicked();
  // GET still answers with an empty list, so the row becomes registered through the accepted POST.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return ios_->registered(); }));
  EXPECT_EQ(ios_->trailing(), "registered");
  EXPECT_EQ(corvanta::test::readingOf(*ios_),
            "toggle button 'iOS' Request saved. You will see the release announcement in the app. [checked]");
  EXPECT_FALSE(ios_->get_sensitive());
  // Only the registered row stays disabled; the other can be tapped again once the request is
  // over.
  EXPECT_TRUE(windows_->get_sensitive());
}

TEST_F(PlatformInterestTileTest, AFailedReadLeavesBothRowsAskingAndEnabled) {
  // With no set to read from, a row counts as not registered and can still be tapped.
  h_.server.on("GET", kInterestPath, ScriptedResponse::json(500, "{}"));
  show();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return loaded(); }));
  for (auto* row : {windows_, ios_}) {
    EXPECT_EQ(row->trailing(), "bell");
    EXPECT_TRUE(row->get_sensitive());
  }
}

TEST_F(PlatformInterestTileTest, TheSheetHoldsTheRowOfOnePlatform) {
  h_.server.on("GET", kInterestPath, ScriptedResponse::json(200, R"(["ios"])"));
  // Four passes, each language in dark and then in light, every one with a window of its own that
  // is torn down at the end.
  for (const std::string locale : {"en", "fa"}) {
    for (bool dark : {true, false}) {
      theme::ThemeApplier applier;
      applier.apply(dark ? theme::CorvantaTheme::darkFor(locale) : theme::CorvantaTheme::lightFor(locale));
      // The default direction is global to GTK, so each pass sets it for its language and returns
      // it to left-to-right when done.
      Gtk::Widget::set_default_direction(locale == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
      show(locale);
      auto route = showPlatformInterest(*windows_, *h_.container, "ios", "u1");
      corvanta::test::settle();
      auto* sheet = corvanta::test::findByName(*host_, "platform-interest-sheet");
      ASSERT_NE(sheet, nullptr);
      // Searched from the sheet and not from the host, because the page behind the sheet has an
      // iOS row too.
      auto* row = dynamic_cast<PlatformInterestTile*>(corvanta::test::findByName(*sheet, "platform-interest-ios"));
      ASSERT_NE(row, nullptr);
      ASSERT_TRUE(corvanta::test::runUntil([row] { return !row->loading(); }));
      corvanta::test::settle();
      EXPECT_TRUE(row->registered());
      // The title sits at the row's start: the right edge in Persian.
      int x = 0, y = 0;
      // `x` becomes the title's left edge measured in the row. The cast is needed because
      // `title()` gives a const reference and `translate_coordinates` is not a const method.
      const_cast<Gtk::Label&>(row->title()).translate_coordinates(*row, 0, 0, x, y);
      if (locale == "fa") {
        // In a row 600 wide with a title 80 wide, a left edge at 504 puts the right edge at 584,
        // past the middle at 300. In English a left edge at 16 lies before it.
        EXPECT_GT(x + row->title().get_allocated_width(), row->get_allocated_width() / 2);
      } else {
        EXPECT_LT(x, row->get_allocated_width() / 2);
      }
      if (const char* out = corvanta::test::galleryDir()) {
        auto picture = corvanta::test::renderWidget(*window_);
        ASSERT_TRUE(static_cast<bool>(picture));
        // Language and brightness go into the name, as in `platform-interest-fa-dark.png`, so the
        // four pictures do not overwrite one another.
        picture->save(std::string(out) + "/platform-interest-" + locale + (dark ? "-dark" : "-light") + ".png", "png");
      }
      // Closed while its window still exists; resetting `window_` first would destroy the overlay
      // that the sheet lies in.
      route->close();
      corvanta::test::settle();
      window_.reset();
      Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
    }
  }
}

}  // namespace
}  // namespace corvanta::engagement
