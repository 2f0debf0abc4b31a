// The media rows and the three collection views in English and Persian, light and dark; with
// CORVANTA_GALLERY_DIR set the pictures are saved there for a person to look at.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/localizations.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "features/library/presentation/artists_view.h"
#include "features/library/presentation/downloads_overview.h"
#include "features/library/presentation/favorites_view.h"
#include "features/library/presentation/media_selection_host.h"
#include "features/library/presentation/media_tile.h"
#include "tests/core/async/run_task.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/features/library/presentation/media_tile_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_http_server.h"
#include "tests/support/gallery.h"

namespace corvanta::library {
namespace {

using namespace std::chrono_literals;

// Eight items with ids "g0" to "g7"; the tests below rely on these positions. Chat ids cycle
// through 1, 2, 3 and source titles alternate between Persian and Latin. Lengths grow by 37
// seconds, so item 4 lasts 181 + 148 = 329 seconds. Item 2 has three copies, and item 4 has
// neither title nor artist, to show how a row looks without them.
std::vector<MediaItem> galleryItems(MediaKind kind = MediaKind::audio) {
  const std::vector<std::pair<const char*, const char*>> names = {
      {"Morgh-e Sahar", "Shajarian"}, {"پرنده", "گوگوش"},      {"Blue in Green", "Miles Davis"},
      {"Kukushka", "Kino"},           {"", ""},                 {"Gol-e Sangam", "Hayedeh"},
      {"So What", "Miles Davis"},     {"Nightcall", "Kavinsky"}};
  std::vector<MediaItem> out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    out.push_back(MediaItem({.id = "g" + std::to_string(i), .chatId = static_cast<std::int64_t>(1 + i % 3),
                             .title = names[i].first, .artist = names[i].second, .kind = kind,
                             .sourceTitle = i % 2 ? "Jazz Archive" : "موسیقی", .durationSeconds = 181 + 37 * static_cast<std::int64_t>(i),
                             .isFavorite = true, .copies = i == 2 ? 3 : 1}));
  }
  return out;
}

// Answers whatever page is asked for with the same eight items and finishes without waiting for a
// server. Only the kind is taken from the request.
async::Task<std::vector<MediaItem>> galleryFavorites(MediaKind kind, std::int64_t, std::optional<std::string>) {
  co_return galleryItems(kind);
}
// Names in Latin and Persian script, one of them in lower case, with the first number falling from
// 12 to 1.
async::Task<std::vector<ArtistEntry>> galleryArtists(std::optional<std::string>, std::int64_t) {
  co_return std::vector<ArtistEntry>{{12, "Miles Davis", 0}, {7, "Googoosh", 0},  {5, "gugush", 0},
                                     {9, "Kino", 0},         {4, "Hayedeh", 0},   {3, "شجریان", 0},
                                     {2, "Kavinsky", 0},     {1, "Zemfira", 0}};
}
// A successful load with no items, which brings up the empty state and not an error.
async::Task<std::vector<MediaItem>> galleryNothing(MediaKind, std::int64_t, std::optional<std::string>) {
  co_return std::vector<MediaItem>{};
}

class LibraryCollectionsGallery : public ::testing::Test {
 protected:
  // Takes four pictures, one for each language and theme. `build` runs anew each time, because the
  // page belongs to a window that goes with its root at the end of the round. `ready` is polled
  // with that page, so the picture waits for content that loads later.
  template <typename Build, typename Ready>
  void shoot(const std::string& stem, Build build, Ready ready, int width = corvanta::test::kDesktopWidth,
             int height = corvanta::test::kDesktopHeight) {
    for (const char* language : {"en", "fa"}) {
      for (widgets::ThemeMode mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
        Gtk::Widget* page = nullptr;
        // The root calls the builder from its constructor and waits for it, so `page` is set
        // before `ready` first sees it.
        gallery::LibraryGalleryRoot root(
            language, mode, [&] { return page = build(); }, width, height);
        ASSERT_TRUE(corvanta::test::runUntil([&] { return ready(page); }));
        EXPECT_TRUE(root.capture(stem));
      }
    }
  }
  // Lives as long as the test, so the pages of all rounds work with the same store, settings and
  // player state.
  test::MediaTileRegistry registry_;
};

GALLERY_F(LibraryCollectionsGallery, MediaRows) {
  // Row 1 downloaded for real, row 3 with a resume position, row 2 current, row 5 selected.
  corvanta::test::TestHttpServer server;
  // The content does not matter here; 1000 bytes are enough for a finished download of "g1".
  corvanta::test::ScriptedResponse body;
  body.body = std::string(1000, 'x');
  server.on("GET", "/g1", body);
  // Declared before the task is started and kept to the end of the test, so it outlives the
  // download.
  async::TaskScope scope;
  bool done = false;
  async::spawn(scope, registry_.cache()->download("tok", {"u1", "g1"}, server.url("/g1")),
               [&](async::Outcome<void>) { done = true; });
  // The rows must be built after the download has ended, or the first picture could miss its mark.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return done; }));
  auto items = galleryItems(MediaKind::video);
  // Item 3 lasts 181 + 111 = 292 seconds, so a position of 90.5 seconds is a little under a third
  // of the way.
  registry_.positions().remember(items[3], 90500ms);
  registry_.play("g2");
  // One model serves both sets of pictures. The row builders read `items` by the same index, so
  // the two must keep the same order and length.
  auto model = std::make_shared<widgets::VectorListModel<MediaItem>>(items);
  MediaSelectionHost* host = nullptr;
  shoot(
      "media-rows",
      [&]() -> Gtk::Widget* {
        auto* list = Gtk::make_managed<widgets::VirtualList>();
        list->setModel(model);
        // `items` is captured by reference, which holds because `shoot` destroys each page before
        // it returns. The kind shows on even rows only and a playlist count on row 4 only, so rows
        // with and without them stand side by side.
        useMediaTiles(*list, registry_.container(), [&items](std::size_t i) {
          return MediaTileInputs{.item = items[i], .userId = "u1", .onToggleFavorite = [] {}, .showKind = i % 2 == 0,
                                 .showSource = true, .playlistCount = i == 4 ? std::optional<std::int64_t>(2) : std::nullopt};
        });
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->add(*list);
        // The host wraps the scroller but is also given the list itself, with a lookup that turns
        // a row index into its item.
        host = Gtk::make_managed<MediaSelectionHost>(registry_.container(), "u1", MediaSelectionHostOptions{});
        host->setChild(*scroller);
        host->attachList(*list, [&items](std::size_t i) { return std::optional<MediaItem>(items.at(i)); });
        return host;
      },
      [&](Gtk::Widget*) { return true; }, 600, 600);
  // The same rows while one is selected: trailing controls give way.
  shoot(
      "media-rows-selected",
      [&]() -> Gtk::Widget* {
        auto* list = Gtk::make_managed<widgets::VirtualList>();
        list->setModel(model);
        useMediaTiles(*list, registry_.container(), [&items](std::size_t i) {
          return MediaTileInputs{.item = items[i], .userId = "u1", .onToggleFavorite = [] {}, .showSource = true};
        });
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->add(*list);
        host = Gtk::make_managed<MediaSelectionHost>(registry_.container(), "u1", MediaSelectionHostOptions{});
        host->setChild(*scroller);
        host->attachList(*list, [&items](std::size_t i) { return std::optional<MediaItem>(items.at(i)); });
        // Selected while the page is built, so the rows are already in selection mode when the
        // picture is taken.
        host->selection().select(items[5]);
        return host;
      },
      [&](Gtk::Widget*) { return true; }, 600, 600);
}

GALLERY_F(LibraryCollectionsGallery, FavoritesFilledAndEmpty) {
  shoot(
      "favorites-filled",
      [&]() -> Gtk::Widget* {
        FavoritesViewCallbacks callbacks;
        // The scripted loader takes the place of the view's page request; the rest of the view is
        // real.
        callbacks.loadPage = galleryFavorites;
        return Gtk::make_managed<FavoritesView>(registry_.container(), "u1", callbacks);
      },
      [](Gtk::Widget* page) { return !static_cast<FavoritesView*>(page)->loading(); });
  shoot(
      "favorites-empty",
      [&]() -> Gtk::Widget* {
        FavoritesViewCallbacks callbacks;
        // The same view with the empty loader, so the two sets of pictures differ only in what was
        // loaded.
        callbacks.loadPage = galleryNothing;
        return Gtk::make_managed<FavoritesView>(registry_.container(), "u1", callbacks);
      },
      [](Gtk::Widget* page) { return !static_cast<FavoritesView*>(page)->loading(); });
}

GALLERY_F(LibraryCollectionsGallery, ArtistsFilled) {
  shoot(
      "artists-filled",
      [&]() -> Gtk::Widget* {
        ArtistsViewCallbacks callbacks;
        // The artists come from the scripted loader too, and the picture waits until the view is
        // no longer loading.
        callbacks.loadPage = galleryArtists;
        return Gtk::make_managed<ArtistsView>(registry_.container(), "u1", callbacks);
      },
      [](Gtk::Widget* page) { return !static_cast<ArtistsView*>(page)->loading(); });
}

GALLERY_F(LibraryCollectionsGallery, DownloadsWithNoticesAndTheLimitSheet) {
  auto items = galleryItems();
  // The store is filled before any view is built, and each task runs to its end. The pins refer to
  // ids from `galleryItems`, so the items go in first.
  corvanta::test::runTask(registry_.store()->upsertAll("u1", items));
  corvanta::test::runTask(registry_.store()->pin("u1", {"g0", "g1", "g2"}));
  // Set before the views are built, so the first picture already shows the notice.
  registry_.settings().evictionUnread = true;
  // 5 * 1024 * 1024 * 1024 bytes.
  registry_.settings().limit = 5368709120LL;
  DownloadsOverview* view = nullptr;
  shoot(
      "downloads-filled",
      [&]() -> Gtk::Widget* { return view = Gtk::make_managed<DownloadsOverview>(registry_.container(), "u1"); },
      [](Gtk::Widget* page) { return static_cast<DownloadsOverview*>(page)->record() != nullptr; });
  // Written out and not done through `shoot`, because the sheet has to be opened between the end
  // of loading and the picture.
  for (const char* language : {"en", "fa"}) {
    for (widgets::ThemeMode mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      gallery::LibraryGalleryRoot root(
          language, mode, [&] { return view = Gtk::make_managed<DownloadsOverview>(registry_.container(), "u1"); },
          corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
      ASSERT_TRUE(corvanta::test::runUntil([&] { return view->record() != nullptr; }));
      // Opens the limit sheet over the page. The picture is drawn from the root and so includes
      // it.
      view->pickLimit();
      EXPECT_TRUE(root.capture("downloads-limit-sheet"));
    }
  }
}

}  // namespace
}  // namespace corvanta::library
