/*
 * Tests a paged, searchable grid of artists that merges several spellings of one name into a
 * single card. A scripted loader records each page request of the fixture's view and holds the
 * reply until the test calls answer(), so the view can be examined before and after a page
 * arrives. Time comes from a fake clock, and the main loop has to be drained before a reply shows
 * in the widgets. Two tests change the locale of a localization scope and read the same widgets
 * again.
 */
#include "features/library/presentation/artists_view.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/localizations.h"
#include "core/async/fake_clock.h"
#include "core/widgets/virtual_grid.h"
#include "features/library/presentation/library_states.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/presentation/library_collections_test_support.h"
#include "tests/features/library/presentation/media_tile_test_support.h"
#include "tests/support/main_loop.h"

namespace corvanta::library {
namespace {

using namespace std::chrono_literals;

struct ArtistsCall {
  std::optional<std::string> query;
  std::int64_t offset;
};

// Every entry counts one medium and is named by its index, so overlapping ranges repeat names:
// artistsPage(0, 99) and artistsPage(0, 50) share Artist 0 to Artist 49.
std::vector<ArtistEntry> artistsPage(int from, int count) {
  std::vector<ArtistEntry> out;
  for (int i = from; i < from + count; ++i) out.push_back({1, "Artist " + std::to_string(i), 0});
  return out;
}

class ArtistsViewTest : public ::testing::Test {
 protected:
  ArtistsViewTest() {
    ArtistsViewCallbacks callbacks;
    callbacks.loadPage = [this](std::optional<std::string> query, std::int64_t offset) {
      return loader_.next({std::move(query), offset});
    };
    callbacks.openArtist = [this](std::string name) { opened_.push_back(std::move(name)); };
    view_ = Gtk::make_managed<ArtistsView>(registry_.container(), "u1", std::move(callbacks));
    window_ = corvanta::test::showInWindow(*view_, 600, 700);
  }
  // The window goes first, while the loader, the registry and the clock still exist; the drain
  // then runs whatever its destruction left queued in the main loop.
  ~ArtistsViewTest() override {
    window_.reset();
    corvanta::test::drainMainLoop();
  }
  // Releases the waiting request and runs the main loop, so the checks after it see the page
  // already taken in.
  void answer(std::vector<ArtistEntry> entries) {
    loader_.answer(std::move(entries));
    corvanta::test::drainMainLoop();
  }

  async::FakeClock clock_;
  // Declared after the clock it refers to, so it is destroyed before that clock.
  async::ScopedClockOverride useClock_{clock_};
  test::MediaTileRegistry registry_;
  test::ScriptedLoader<ArtistsCall, std::vector<ArtistEntry>> loader_;
  std::vector<std::string> opened_;
  // A managed widget inside window_, so the pointer is dead once window_ is reset.
  ArtistsView* view_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(ArtistsViewTest, SpellingsMergedAcrossPagesCountOnceAndPagingFollowsTheEntriesReceived) {
  auto first = artistsPage(0, 99);
  first.push_back({2, "Googoosh", 0});
  answer(first);
  EXPECT_EQ(view_->shownPage(), "grid");
  view_->grid().signalNearEnd().emit();
  ASSERT_EQ(loader_.calls.size(), 2u);
  // The first page held 99 + 1 = 100 entries, and the next request starts behind them.
  EXPECT_EQ(loader_.calls[1].offset, 100);
  auto second = artistsPage(0, 50);  // the same names again: merge into existing cards
  second.push_back({3, "gugush", 0});
  second.insert(second.end(), 49, ArtistEntry{1, "artist 1", 0});
  answer(second);
  EXPECT_EQ(view_->clusters().size(), 100u);
  EXPECT_EQ(view_->clusters().at(0).mediaCount, 51);  // "Artist 1": 1 + 1 + 49
  EXPECT_EQ(view_->clusters().at(1).mediaCount, 5);   // Googoosh 2 + 3
  view_->grid().signalNearEnd().emit();
  ASSERT_EQ(loader_.calls.size(), 3u);
  EXPECT_EQ(loader_.calls[2].offset, 200);  // not the 100 cards shown
  // With 99 entries this page is shorter than the two before it, which the view takes as the end:
  // a further near-end signal sends no request.
  answer(artistsPage(300, 99));
  EXPECT_TRUE(view_->reachedEnd());
  view_->grid().signalNearEnd().emit();
  EXPECT_EQ(loader_.calls.size(), 3u);

  corvanta::test::settle();
  // Index 1 is the card that merged Googoosh with gugush. Opening it hands over the Persian
  // spelling, which neither page contained.
  view_->grid().signalActivated().emit(1);
  EXPECT_EQ(opened_, std::vector<std::string>{"گوگوش"});
}

TEST_F(ArtistsViewTest, EmptyStatesWithAndWithoutAQuery) {
  const auto texts = l10n::lookupAppLocalizations("en");
  answer({});
  ASSERT_EQ(view_->shownPage(), "empty");
  EXPECT_EQ(static_cast<ChatsEmptyState*>(view_->emptyBlock())->content().title, texts->artistsEmpty());
  view_->searchField().set_text(" nobody ");
  // After 250 ms on the fake clock the request is out, with the spaces around the text cut off,
  // and the loading page has replaced the empty one.
  clock_.advance(250ms);
  ASSERT_EQ(loader_.calls.size(), 2u);
  EXPECT_EQ(loader_.calls[1].query, "nobody");
  EXPECT_EQ(view_->shownPage(), "loading");
  answer({});
  EXPECT_EQ(static_cast<ChatsEmptyState*>(view_->emptyBlock())->content().title, texts->searchNoResults());
  EXPECT_EQ(static_cast<ChatsEmptyState*>(view_->emptyBlock())->actionButton(), nullptr);
}

TEST_F(ArtistsViewTest, ShownCardsSayTheirCountsInTheNewLanguage) {
  l10n::LocalizationScope scope;
  scope.setLocale("en");
  widgets::provideLocalizationScope(*window_, scope);
  answer({{3, "Googoosh", 0}});
  corvanta::test::settle();
  // The same label is read in both languages, so a card already shown has to change its text in
  // place.
  auto* count = dynamic_cast<Gtk::Label*>(corvanta::test::findByName(*window_, "artist-card-count"));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->get_text(), l10n::lookupAppLocalizations("en")->chatTrackCount(3));
  scope.setLocale("fa");
  corvanta::test::drainMainLoop();
  EXPECT_EQ(count->get_text(), l10n::lookupAppLocalizations("fa")->chatTrackCount(3));
  window_.reset();  // before the scope it listens to
}

// A reader hears the grid by its name as the keyboard comes into it, in the page's language.
TEST_F(ArtistsViewTest, TheGridIsNamedInThePagesLanguage) {
  l10n::LocalizationScope scope;
  scope.setLocale("en");
  auto* page = Gtk::make_managed<Gtk::Box>();
  widgets::provideLocalizationScope(*page, scope);
  ArtistsViewCallbacks callbacks;
  // This view has a loader of its own that needs no answer(). The lambda captures nothing, so its
  // coroutine does not depend on how long the closure lives.
  callbacks.loadPage = [](std::optional<std::string>, std::int64_t) -> async::Task<std::vector<ArtistEntry>> {
    co_return std::vector<ArtistEntry>{{3, "Googoosh", 0}};
  };
  page->pack_start(*Gtk::make_managed<ArtistsView>(registry_.container(), "u1", std::move(callbacks)));
  auto window = corvanta::test::showInWindow(*page, 600, 700);
  corvanta::test::settle();
  // The search starts at page because the fixture's own window holds another artists view.
  Gtk::Widget* grid = corvanta::test::findByName(*page, "artists-grid");
  ASSERT_NE(grid, nullptr);
  auto gridName = [grid] {
    // ATK returns null for a widget without a name, and a std::string must not be built from null.
    const char* name = atk_object_get_name(gtk_widget_get_accessible(grid->gobj()));
    return std::string(name ? name : "");
  };
  for (const char* language : {"en", "fa"}) {
    scope.setLocale(language);
    corvanta::test::drainMainLoop();
    EXPECT_EQ(gridName(), l10n::lookupAppLocalizations(language)->collectionArtists());
  }
  window.reset();  // before the scope it listens to
}

}  // namespace
}  // namespace corvanta::library
