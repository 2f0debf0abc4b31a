// The media row under a real X display (run under xvfb-run): a virtual list of 100,000 MediaTiles
// (providers answering at once, track seals for artwork) against the same list of plain two-label
// rows, in the same run.
//
//   BM_MediaTileShow_100k   build the list, show it and paint the first frame; counters:
//                           plain_ms (the plain rows' show), ratio (tiles over plain)
//   BM_MediaTileScroll_100k scroll from the first row to the last a page at a time, one frame of
//                           main-loop work per page; counters: p50_ms, p99_ms, max_ms, pages,
//                           plain_p99_ms
#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/gtk_frames.h"
#include "bench/media_tile_registry.h"
#include "bench/plain_rows.h"
#include "core/artwork/artwork_providers.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "features/library/presentation/media_tile.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/offline_media/data/offline_library_port.h"
#include "features/playback/application/playback_preference_controllers.h"
#include "features/playback/data/playback_preferences.h"
#include "features/playback/presentation/now_playing_marker.h"

namespace {

using corvanta::library::MediaItem;
using corvanta::library::MediaKind;
using TileClock = std::chrono::steady_clock;

constexpr std::size_t kTileRows = 100'000;
// The window's default size. At 64 pixels per plain row, a height of 800 shows about twelve and a
// half rows.
constexpr int kTileWidth = 480;
constexpr int kTileHeight = 800;

// Builds the items on first use and keeps them for the whole process. Tiles and plain rows read
// this same constant vector, so references into it stay valid and the comparison rests on equal
// data.
const std::shared_ptr<const std::vector<MediaItem>>& tileItems() {
  static const auto items = [] {
    std::vector<MediaItem> out;
    out.reserve(kTileRows);
    for (std::size_t i = 0; i < kTileRows; ++i) {
      // Different divisors vary the fields independently. Item 35 is a favorite video (35 divides
      // by both 5 and 7) by "Artist 35" in chat 36, titled "Chat 35", and lasts 225 seconds.
      out.push_back(MediaItem({.id = "m" + std::to_string(i), .chatId = static_cast<std::int64_t>(1 + i % 40),
                               .title = "Track title number " + std::to_string(i),
                               .artist = "Artist " + std::to_string(i % 977),
                               .kind = i % 7 == 0 ? MediaKind::video : MediaKind::audio,
                               .sourceTitle = "Chat " + std::to_string(i % 40),
                               .durationSeconds = 190 + static_cast<std::int64_t>(i % 50),
                               .isFavorite = i % 5 == 0}));
    }
    return std::make_shared<const std::vector<MediaItem>>(std::move(out));
  }();
  return items;
}

using corvanta::bench::TileRegistry;

// One screen: a window with the list in a scrolled window; tiles when a registry is given.
struct TileScreen {
  // A null container selects the plain rows. Otherwise the container is passed on by reference, so
  // it has to outlive the screen.
  explicit TileScreen(corvanta::state::ProviderContainer* container) {
    list = Gtk::manage(new corvanta::widgets::VirtualList());
    list->setModel(std::make_shared<corvanta::widgets::SnapshotListModel<MediaItem>>(tileItems()));
    if (container) {
      corvanta::library::useMediaTiles(*list, *container, [](std::size_t i) {
        return corvanta::library::MediaTileInputs{.item = (*tileItems())[i], .userId = "u1",
                                                  .onTap = [] {}, .onToggleFavorite = [] {}, .showSource = true};
      });
    } else {
      list->setRowHeight(64);
      // The spelled-out return type makes the lambda hand back a reference to the stored item.
      // Without it the type would be deduced as a value and each call would copy a MediaItem.
      list->setFactory(std::make_shared<corvanta::bench::PlainTitleRows>(
        [](std::size_t index) -> const corvanta::library::MediaItem& { return (*tileItems())[index]; }));
    }
    scroller.add(*list);
    window.add(scroller);
    window.set_default_size(kTileWidth, kTileHeight);
    window.show_all();
  }
  // Not owned here: the list is a managed widget and belongs to the scroller once added.
  corvanta::widgets::VirtualList* list = nullptr;
  // Declared before the window, so it is destroyed after it; the window is gone before its child
  // is.
  Gtk::ScrolledWindow scroller;
  Gtk::Window window;
};

// Times one screen from construction to first paint. Draining the loop beforehand keeps leftover
// events out of the sample, and the screen is torn down after the clock has been read.
double tileShowMs(corvanta::state::ProviderContainer* container) {
  corvanta::bench::drainMainLoop();
  const auto start = TileClock::now();
  auto screen = std::make_unique<TileScreen>(container);
  corvanta::bench::waitForPaint(screen->window);
  const double ms = std::chrono::duration<double, std::milli>(TileClock::now() - start).count();
  screen.reset();
  corvanta::bench::drainMainLoop();
  return ms;
}

// Returns the frame times in ascending order, not page order, so a caller can take quantiles
// directly and read the maximum from the back. The first paint is not among them.
std::vector<double> tilePageFrames(corvanta::state::ProviderContainer* container) {
  auto screen = std::make_unique<TileScreen>(container);
  corvanta::bench::waitForPaint(screen->window);
  auto adjustment = screen->scroller.get_vadjustment();
  std::vector<double> frames;
  // Ends when the visible page touches the end of the list. With 64-pixel rows the list is
  // 6,400,000 pixels high, so a page of 800 takes 7,999 steps.
  while (adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper()) {
    const auto start = TileClock::now();
    // The last step is capped at the furthest valid position, so it may be shorter than a page and
    // lands exactly where the loop condition turns false.
    adjustment->set_value(std::min(adjustment->get_value() + adjustment->get_page_size(),
                                   adjustment->get_upper() - adjustment->get_page_size()));
    // Renders inside the timed span; setting the position alone would leave the drawing for later
    // and out of the sample.
    corvanta::bench::renderNow(screen->window);
    frames.push_back(std::chrono::duration<double, std::milli>(TileClock::now() - start).count());
  }
  screen.reset();
  corvanta::bench::drainMainLoop();
  std::sort(frames.begin(), frames.end());
  return frames;
}

void BM_MediaTileShow_100k(benchmark::State& state) {
  // Checked before any widget is created, since GTK cannot open a window without a display.
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  // Declared ahead of the screens that use its container, so it is destroyed after them.
  TileRegistry registry;
  tileItems();
  tileShowMs(registry.container.get());  // warm-up: icon theme, fonts, CSS
  // Tile and plain shows alternate within each pass, so a slow spell on the machine tends to
  // affect both sides of the ratio.
  std::vector<double> tiles, plain;
  for (auto _ : state) {
    const double ms = tileShowMs(registry.container.get());
    tiles.push_back(ms);
    // The library expects seconds, so 250 ms is passed as 0.25. The plain show that follows does
    // not enter the reported time.
    state.SetIterationTime(ms / 1000.0);
    plain.push_back(tileShowMs(nullptr));
  }
  std::sort(tiles.begin(), tiles.end());
  std::sort(plain.begin(), plain.end());
  const double tileMedian = corvanta::bench::quantile(tiles, 0.5), plainMedian = corvanta::bench::quantile(plain, 0.5);
  state.counters["tiles_ms"] = tileMedian;
  state.counters["plain_ms"] = plainMedian;
  // The guard avoids a division by zero when there is no plain time to compare with.
  state.counters["ratio"] = plainMedian > 0 ? tileMedian / plainMedian : 0;
}

void BM_MediaTileScroll_100k(benchmark::State& state) {
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  TileRegistry registry;
  std::vector<double> frames, plain;
  for (auto _ : state) {
    frames = tilePageFrames(registry.container.get());
    // The plain scroll is only a reference, so the clock is stopped while it runs.
    state.PauseTiming();
    plain = tilePageFrames(nullptr);
    state.ResumeTiming();
  }
  state.counters["pages"] = static_cast<double>(frames.size());
  state.counters["p50_ms"] = corvanta::bench::quantile(frames, 0.50);
  state.counters["p99_ms"] = corvanta::bench::quantile(frames, 0.99);
  // The times arrive sorted, so the last is the slowest. There are none when the whole list fits
  // on one page.
  state.counters["max_ms"] = frames.empty() ? 0 : frames.back();
  state.counters["plain_p99_ms"] = corvanta::bench::quantile(plain, 0.99);
}

// One shown row bound to 10,000 items in turn, without frames: the row's own work per bind.
void BM_MediaTileBind(benchmark::State& state) {
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  // Precedes the window, so the container still exists while the window destroys its tile.
  TileRegistry registry;
  tileItems();  // made before the clock runs: the bench times binds, not building the items
  Gtk::Window window;
  auto* tile = Gtk::manage(new corvanta::library::MediaTile(*registry.container));
  window.add(*tile);
  window.set_default_size(kTileWidth, 64);
  window.show_all();
  corvanta::bench::waitForPaint(window);
  std::size_t n = 0;
  for (auto _ : state) {
    // n keeps counting across passes, and neighbouring binds get different items, so the tile has
    // new content to take in each time. The modulo wraps to the first item after 100,000.
    for (int i = 0; i < 10000; ++i, ++n) {
      tile->bind({.item = (*tileItems())[n % kTileRows], .userId = "u1", .onTap = [] {}, .onToggleFavorite = [] {},
                  .showSource = true});
    }
    // Drained within the timed loop, so work that the binds put off to the main loop is counted
    // too.
    corvanta::bench::drainMainLoop();
  }
  // The rate divides n millionths by the elapsed seconds, and the inversion turns that into
  // microseconds per bind. For 10,000 binds in 0.05 seconds, 0.01 / 0.05 is 0.2, which inverts to
  // 5.
  state.counters["us_per_bind"] = benchmark::Counter(static_cast<double>(n) * 1e-6, benchmark::Counter::kIsRate |
                                                                                     benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_MediaTileBind)->Unit(benchmark::kMillisecond)->Iterations(1);
// UseManualTime makes the library take the value given to SetIterationTime; the five passes supply
// the samples for the medians.
BENCHMARK(BM_MediaTileShow_100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
// One pass is enough here, because a single scroll already yields thousands of frame times.
BENCHMARK(BM_MediaTileScroll_100k)->Unit(benchmark::kMillisecond)->Iterations(1);
