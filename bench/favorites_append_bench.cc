// The favourites view under a real X display (run under xvfb-run): pages of 100 favourites answered
// at once, appended as the list nears its end, up to 100 pages.
//
//   BM_FavoritesAppendPage100   appending the 100th page (items 9,901 to 10,000) with its frame;
//                               counters: first_ms (appending the second page, the first one the
//                               list grows by), ratio (100th over first), rows_created (rows the
//                               list made while growing from 100 to 10,000 items: inserted, not
//                               rebuilt, the list keeps its recycled rows)
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/gtk_frames.h"
#include "bench/media_tile_registry.h"
#include "core/widgets/virtual_list.h"
#include "features/library/presentation/favorites_view.h"

namespace {

using corvanta::library::MediaItem;
using corvanta::library::MediaKind;
using FavoritesBenchClock = std::chrono::steady_clock;

constexpr int kFavoritesPages = 100;

corvanta::async::Task<std::vector<MediaItem>> favoritesBenchPage(std::int64_t offset) {
  std::vector<MediaItem> page;
  page.reserve(corvanta::library::FavoritesView::kPageSize);
  for (std::int64_t i = offset; i < offset + static_cast<std::int64_t>(corvanta::library::FavoritesView::kPageSize); ++i) {
    page.push_back(MediaItem({.id = "f" + std::to_string(i), .title = "Favourite track " + std::to_string(i),
                              .artist = "Artist " + std::to_string(i % 311), .durationSeconds = 200, .isFavorite = true}));
  }
  co_return page;
}

// One page appended: asked for, answered, laid out and painted.
double favoritesAppendMs(corvanta::library::FavoritesView& view, Gtk::Window& window) {
  const std::size_t before = view.items().size();
  const auto start = FavoritesBenchClock::now();
  view.loadMore();
  while (view.items().size() == before && !view.reachedEnd()) g_main_context_iteration(nullptr, TRUE);
  corvanta::bench::renderNow(window);
  return std::chrono::duration<double, std::milli>(FavoritesBenchClock::now() - start).count();
}

void BM_FavoritesAppendPage100(benchmark::State& state) {
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  corvanta::bench::TileRegistry registry;
  std::vector<double> first, last;
  double rowsCreated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    corvanta::library::FavoritesViewCallbacks callbacks;
    callbacks.loadPage = [](MediaKind, std::int64_t offset, std::optional<std::string>) {
      return favoritesBenchPage(offset);
    };
    callbacks.play = [](MediaItem, std::vector<MediaItem>) -> corvanta::async::Task<void> { co_return; };
    callbacks.toggleFavorite = [](MediaItem) -> corvanta::async::Task<void> { co_return; };
    callbacks.getAccessToken = []() -> corvanta::async::Task<std::string> { co_return std::string("tok"); };
    auto window = std::make_unique<Gtk::Window>();
    auto* view = Gtk::manage(new corvanta::library::FavoritesView(*registry.container, "u1", std::move(callbacks)));
    window->add(*view);
    window->set_default_size(480, 800);
    window->show_all();
    while (view->items().size() < corvanta::library::FavoritesView::kPageSize) g_main_context_iteration(nullptr, TRUE);
    corvanta::bench::waitForPaint(*window);
    const std::size_t createdAtStart = view->list().rowsCreated();
    first.push_back(favoritesAppendMs(*view, *window));
    for (int page = 3; page < kFavoritesPages; ++page) favoritesAppendMs(*view, *window);
    state.ResumeTiming();
    const double ms = favoritesAppendMs(*view, *window);
    state.PauseTiming();
    last.push_back(ms);
    rowsCreated = static_cast<double>(view->list().rowsCreated() - createdAtStart);
    if (view->items().size() != static_cast<std::size_t>(kFavoritesPages) * corvanta::library::FavoritesView::kPageSize)
      state.SkipWithError("the list did not reach 100 pages");
    window.reset();
    corvanta::bench::drainMainLoop();
    state.ResumeTiming();
  }
  const double firstMedian = corvanta::bench::quantile(first, 0.5), lastMedian = corvanta::bench::quantile(last, 0.5);
  state.counters["first_ms"] = firstMedian;
  state.counters["last_ms"] = lastMedian;
  state.counters["ratio"] = firstMedian > 0 ? lastMedian / firstMedian : 0;
  state.counters["rows_created"] = rowsCreated;
}

}  // namespace

BENCHMARK(BM_FavoritesAppendPage100)->Unit(benchmark::kMillisecond)->Iterations(5);
