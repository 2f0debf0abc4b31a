#include "features/library/presentation/favorites_view.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "core/async/fake_clock.h"
#include "core/glib/signal_connection.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "core/widgets/virtual_list.h"
#include "features/library/presentation/media_selection_host.h"
#include "features/library/presentation/media_tile.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/presentation/library_collections_test_support.h"
#include "tests/features/library/presentation/media_tile_test_support.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"

namespace corvanta::library {
namespace {

using namespace std::chrono_literals;

struct FavoritesCall {
  MediaKind kind;
  std::int64_t offset;
  std::optional<std::string> query;
};

std::vector<MediaItem> favoritesPage(int from, int count, MediaKind kind = MediaKind::audio) {
  std::vector<MediaItem> out;
  for (int i = from; i < from + count; ++i) {
    out.push_back(MediaItem({.id = "f" + std::to_string(i), .title = "Fav " + std::to_string(i), .kind = kind,
                             .isFavorite = true}));
  }
  return out;
}

class FavoritesViewTest : public ::testing::Test {
 protected:
  FavoritesViewTest() {
    FavoritesViewCallbacks callbacks;
    callbacks.loadPage = [this](MediaKind kind, std::int64_t offset, std::optional<std::string> query) {
      return loader_.next({kind, offset, std::move(query)});
    };
    callbacks.play = [this](MediaItem item, std::vector<MediaItem> list) -> async::Task<void> {
      played_.emplace_back(item.id(), list.size());
      co_return;
    };
    callbacks.toggleFavorite = [this](MediaItem item) { return toggle(this, std::move(item)); };
    callbacks.getAccessToken = []() -> async::Task<std::string> { co_return std::string("tok"); };
    view_ = Gtk::make_managed<FavoritesView>(registry_.container(), "u1", std::move(callbacks));
    window_ = corvanta::test::showInWindow(*view_, 480, 700);
  }
  ~FavoritesViewTest() override {
    window_.reset();
    corvanta::test::drainMainLoop();
  }
  static async::Task<void> toggle(FavoritesViewTest* self, MediaItem item) {
    self->toggled_.push_back(item.id());
    if (self->failToggleAt_ && *self->failToggleAt_ == self->toggled_.size()) throw std::runtime_error("refused");
    co_return;
  }
  void answer(std::vector<MediaItem> items) {
    loader_.answer(std::move(items));
    corvanta::test::drainMainLoop();
  }
  void type(const std::string& text) {
    view_->searchField().set_text(text);
    corvanta::test::drainMainLoop();
  }

  async::FakeClock clock_;
  async::ScopedClockOverride useClock_{clock_};
  test::MediaTileRegistry registry_;
  test::ScriptedLoader<FavoritesCall, std::vector<MediaItem>> loader_;
  std::vector<std::pair<std::string, std::size_t>> played_;
  std::vector<std::string> toggled_;
  std::optional<std::size_t> failToggleAt_;
  FavoritesView* view_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(FavoritesViewTest, PagesOfAHundredUntilAShortOrEmptyPage) {
  ASSERT_EQ(loader_.calls.size(), 1u);
  EXPECT_EQ(loader_.calls[0].offset, 0);
  EXPECT_FALSE(loader_.calls[0].query.has_value());  // an empty query is sent as none
  EXPECT_EQ(view_->shownPage(), "loading");
  answer(favoritesPage(0, 100));
  EXPECT_EQ(view_->shownPage(), "list");
  EXPECT_FALSE(view_->reachedEnd());
  view_->list().signalNearEnd().emit();
  view_->list().signalNearEnd().emit();  // one next page at a time
  ASSERT_EQ(loader_.calls.size(), 2u);
  EXPECT_EQ(loader_.calls[1].offset, 100);
  // The favourites changed between calls: only new ids are added; rows are inserted. The rows
  // of the first page are laid out first, so that only the insertion is counted.
  corvanta::test::settle();
  const auto created = view_->list().rowsCreated();
  auto page = favoritesPage(95, 10);
  page.push_back(page.back());
  answer(page);
  EXPECT_EQ(view_->items().size(), 105u);
  EXPECT_TRUE(view_->reachedEnd());
  EXPECT_LE(view_->list().rowsCreated(), created + 2);
  view_->list().signalNearEnd().emit();
  EXPECT_EQ(loader_.calls.size(), 2u);

  // A full page of ids already shown ends paging until the next full load.
  view_->reload();
  answer(favoritesPage(0, 100));
  view_->loadMore();
  answer(favoritesPage(0, 100));
  EXPECT_TRUE(view_->reachedEnd());
  view_->loadMore();
  EXPECT_EQ(loader_.calls.size(), 4u);

  // An empty answer after a full page marks the end.
  view_->reload();
  answer(favoritesPage(0, 100));
  view_->loadMore();
  answer({});
  EXPECT_TRUE(view_->reachedEnd());
}

// The list is a stop that a reader hears by its name from the first arrival on, whatever its rows.
TEST_F(FavoritesViewTest, TheListIsCalledFavorites) {
  answer(favoritesPage(0, 3));
  corvanta::test::settle();
  AtkObject* list = gtk_widget_get_accessible(GTK_WIDGET(view_->list().Gtk::Widget::gobj()));
  EXPECT_STREQ(atk_object_get_name(list), "Favorites");
  EXPECT_EQ(atk_object_get_role(list), ATK_ROLE_LIST);
  view_->list().grab_focus();
  view_->list().setCursor(2);
  EXPECT_STREQ(atk_object_get_name(list), "Favorites");
}

// A row reads as it shows: named by its title, described by the line under it (the facts and the
// chat it came from), and a row bound to another item reads that one, telling a reader so.
TEST_F(FavoritesViewTest, RowsAreNamedAndDescribedAsShown) {
  const auto text = [](const char* value) { return std::string(value ? value : ""); };
  answer({MediaItem({.id = "a", .title = "Blue Train", .artist = "John Coltrane", .sourceTitle = "Jazz club",
                     .durationSeconds = 643, .isFavorite = true}),
          MediaItem({.id = "b", .title = "Naima", .artist = "Quartet", .isFavorite = true})});
  corvanta::test::settle();
  struct Case {
    std::size_t index;
    std::string title;
    std::vector<std::string> shown;  // parts of the second line
  };
  for (const Case& c : {Case{0, "Blue Train", {"John Coltrane", "Jazz club"}}, Case{1, "Naima", {"Quartet"}}}) {
    SCOPED_TRACE(c.title);
    auto* tile = dynamic_cast<MediaTile*>(view_->list().rowForIndex(c.index));
    ASSERT_NE(tile, nullptr);
    AtkObject* row = gtk_widget_get_accessible(GTK_WIDGET(tile->gobj()));
    // The title as shown, isolated from the text around it.
    EXPECT_EQ(text(atk_object_get_name(row)), tile->text().title());
    EXPECT_NE(tile->text().title().find(c.title), std::string::npos);
    const std::string description = text(atk_object_get_description(row));
    EXPECT_NE(description.find(tile->text().facts()), std::string::npos) << description;
    for (const std::string& part : c.shown) EXPECT_NE(description.find(part), std::string::npos) << description;
  }

  auto* first = dynamic_cast<MediaTile*>(view_->list().rowForIndex(0));
  ASSERT_NE(first, nullptr);
  AtkObject* row = gtk_widget_get_accessible(GTK_WIDGET(first->gobj()));
  int told = 0;
  const auto listening = glib::SignalConnection::connect(row, "property-change::accessible-name", [&told] { ++told; });
  view_->reload();
  answer({MediaItem({.id = "c", .title = "Giant Steps", .artist = "Trio", .isFavorite = true})});
  corvanta::test::settle();
  auto* tile = dynamic_cast<MediaTile*>(view_->list().rowForIndex(0));
  ASSERT_NE(tile, nullptr);
  EXPECT_NE(text(atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(tile->gobj())))).find("Giant Steps"),
            std::string::npos);
  // The list binds the row it had to the new first item.
  EXPECT_EQ(tile, first);
  EXPECT_GE(told, 1);
}

TEST_F(FavoritesViewTest, SearchWaitsAQuarterSecondForTrimmedChanges) {
  answer(favoritesPage(0, 3));
  type("ab");
  clock_.advance(100ms);
  type("");
  clock_.advance(300ms);
  EXPECT_EQ(loader_.calls.size(), 1u);  // typed and deleted within 250 ms
  type("jazz  ");
  EXPECT_NE(view_->searchField().get_icon_name(Gtk::ENTRY_ICON_SECONDARY), "");  // the clear button at once
  clock_.advance(249ms);
  EXPECT_EQ(loader_.calls.size(), 1u);
  clock_.advance(1ms);
  ASSERT_EQ(loader_.calls.size(), 2u);
  EXPECT_EQ(loader_.calls[1].query, "jazz");
  answer({});
  ASSERT_NE(view_->emptyBlock(), nullptr);
  type("jazz   ");
  clock_.advance(300ms);
  EXPECT_EQ(loader_.calls.size(), 2u);  // trailing blanks change nothing
  auto* clear = corvanta::test::findButton(*view_->emptyBlock(), "Clear search");
  ASSERT_NE(clear, nullptr);
  clear->clicked();
  corvanta::test::drainMainLoop();
  ASSERT_EQ(loader_.calls.size(), 3u);
  EXPECT_FALSE(loader_.calls[2].query.has_value());
  EXPECT_EQ(view_->searchField().get_text(), "");
}

TEST_F(FavoritesViewTest, SwitchingTheKindWhileAPageLoadsShowsOnlyTheNewKind) {
  answer(favoritesPage(0, 100));
  view_->loadMore();
  view_->kindSelector().choose(MediaKind::video);
  ASSERT_EQ(loader_.calls.size(), 3u);
  EXPECT_EQ(loader_.calls[2].kind, MediaKind::video);
  EXPECT_EQ(loader_.calls[2].offset, 0);
  answer(favoritesPage(100, 100));        // the old next page, late
  answer(favoritesPage(500, 2, MediaKind::video));
  ASSERT_EQ(view_->items().size(), 2u);
  EXPECT_EQ(view_->items()[0].kind(), MediaKind::video);
}

TEST_F(FavoritesViewTest, AFailedFirstLoadShowsTheErrorAndATapPlaysWithinTheList) {
  loader_.fail(std::make_exception_ptr(std::runtime_error("down")));
  corvanta::test::drainMainLoop();
  EXPECT_EQ(view_->shownPage(), "error");
  view_->loadMore();
  EXPECT_EQ(loader_.calls.size(), 1u);  // no next page under an error
  auto* retry = corvanta::test::findButton(*view_, l10n::lookupAppLocalizations("en")->retry());
  ASSERT_NE(retry, nullptr);
  retry->clicked();
  corvanta::test::drainMainLoop();
  ASSERT_EQ(loader_.calls.size(), 2u);
  answer(favoritesPage(0, 4));
  corvanta::test::settle();
  view_->list().signalActivated().emit(2);
  corvanta::test::drainMainLoop();
  ASSERT_EQ(played_.size(), 1u);
  EXPECT_EQ(played_[0], std::make_pair(std::string("f2"), std::size_t{4}));
}

TEST_F(FavoritesViewTest, RemovingSelectedFavouritesTogglesEachInOrderThenReloadsOnce) {
  auto page = favoritesPage(0, 6);
  auto fields = page[5].fields();
  fields.isFavorite = false;  // no longer a favourite: skipped
  page[5] = MediaItem(fields);
  answer(page);
  auto removal = corvanta::test::runTask(view_->removeFavorites(page));
  ASSERT_TRUE(removal.ok());
  EXPECT_EQ(toggled_, (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4"}));
  EXPECT_EQ(loader_.calls.size(), 2u);
  answer(favoritesPage(0, 1));

  // The first failure stops the run, reaches the caller (the selection host) and reloads nothing.
  toggled_.clear();
  failToggleAt_ = 2;
  auto failed = corvanta::test::runTask(view_->removeFavorites(favoritesPage(0, 4)));
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(toggled_, (std::vector<std::string>{"f0", "f1"}));
  EXPECT_EQ(loader_.calls.size(), 2u);
}

}  // namespace
}  // namespace corvanta::library
