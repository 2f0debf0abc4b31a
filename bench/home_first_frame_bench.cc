// Home's page from a known state to its first frame under a real X display (run under xvfb-run):
// the layout of 20 enabled shelves read from its cache on disk, covers in the artwork cache, each
// shelf a media block of 12 tiles; against the blocks alone (the shelves the page built for the
// same window) in the same run. Goal: ratio ≤ 1.3.
//
//   BM_HomeFirstFrame   counters (medians of the runs): page_ms (screen built to its first frame),
//                       blocks_ms (the same shelves' blocks in a column), ratio (page over blocks),
//                       shelves (how many shelves the page built for the window); cpu_ms,
//                       blocks_cpu_ms and cpu_ratio the same on the main thread's CPU clock

#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/gtk_frames.h"
#include "bench/online_network.h"
#include "core/async/task_scope.h"
#include "core/artwork/artwork_providers.h"
#include "core/storage/preferences.h"
#include "features/authentication/data/session_store.h"
#include "features/home/application/home_layout_controller.h"
#include "features/home/application/home_layout_store.h"
#include "features/home/presentation/home_screen.h"
#include "features/home/presentation/media_shelf.h"
#include "features/home/presentation/shelf_media_actions.h"
#include "features/playback/presentation/now_playing_marker.h"

namespace {

using FirstFrameClock = std::chrono::steady_clock;
using corvanta::library::MediaItem;

// The cached layout gets this many shelves, below the max_enabled of 30 written with it. The page
// may build fewer for its window, and only the built ones enter the comparison.
constexpr int kFirstFrameShelves = 20;
// Tiles per shelf and also covers on disk: item ids run from 0 to 11 and serve as indexes into the
// covers, so both loops must keep the same bound.
constexpr int kFirstFrameTiles = 12;

double firstFrameMedian(std::vector<double> runs) { return corvanta::bench::quantile(std::move(runs), 0.5); }

corvanta::async::Task<std::optional<std::string>> firstFrameUser() { co_return std::optional<std::string>("bench"); }
// The path is taken by value so the coroutine owns its text for as long as it runs.
corvanta::async::Task<corvanta::artwork::ArtworkFile> firstFrameCover(std::string path) { co_return path; }

// Ids repeat on every shelf and must stay plain decimal numbers, because the cover override parses
// them. Titles do differ: tile 4 of shelf 3 is "Track 3.4".
std::vector<MediaItem> firstFrameItems(int shelf) {
  std::vector<MediaItem> items;
  for (int i = 0; i < kFirstFrameTiles; ++i)
    items.push_back(MediaItem({.id = std::to_string(i), .chatId = 5,
                               .title = "Track " + std::to_string(shelf) + "." + std::to_string(i),
                               .artist = "Artist " + std::to_string(i)}));
  return items;
}

// The disk: a temporary directory with the preferences (the cached layout) and twelve covers.
struct FirstFrameDisk {
  FirstFrameDisk() {
    char* made = g_dir_make_tmp("home-first-frame-XXXXXX", nullptr);
    // g_dir_make_tmp returns null on failure, and a std::string must not be assigned from a null
    // pointer.
    dir = made ? made : "/tmp";
    g_free(made);
    for (int i = 0; i < kFirstFrameTiles; ++i) {
      auto picture = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 256, 256);
      // Each step adds 0x10 to red and to green. The last tile, 11, gets 0xE0F050FF; a tile 12
      // would overflow green and carry into red.
      picture->fill(0x304050FFu + static_cast<guint32>(i) * 0x10100000u);
      covers.push_back(dir + "/cover-" + std::to_string(i));
      picture->save(covers.back(), "png");
    }
    prefs = corvanta::storage::Preferences::openSync(dir + "/prefs.json");
    // The loop writes a comma before each entry but the first, giving
    // {"key":"shelf0","enabled":true,"position":0} and so on. The "shelf" prefix matters:
    // shelfBody cuts it off to get the number back.
    std::string layout = R"({"shelves":[)";
    for (int s = 0; s < kFirstFrameShelves; ++s)
      layout += (s ? "," : "") + std::string(R"({"key":"shelf)") + std::to_string(s) +
                R"(","enabled":true,"position":)" + std::to_string(s) + "}";
    layout += R"(],"max_enabled":30})";
    auto stored = std::make_shared<corvanta::home::HomeLayoutStore>(prefs);
    layoutStore = stored;
    // The callback holds this local by reference, so the constructor must not return before it has
    // run. Any outcome of the write sets the flag and ends the wait.
    bool written = false;
    corvanta::async::spawn(scope, stored->write("bench", layout), [&](corvanta::async::Outcome<void>) { written = true; });
    while (!written) g_main_context_iteration(nullptr, TRUE);
  }
  ~FirstFrameDisk() {
    // The files go first because g_rmdir removes only an empty directory.
    for (const auto& file : covers) g_remove(file.c_str());
    g_remove((dir + "/prefs.json").c_str());
    g_rmdir(dir.c_str());
  }
  std::string dir;
  std::vector<std::string> covers;
  std::shared_ptr<corvanta::storage::Preferences> prefs;
  std::shared_ptr<corvanta::home::HomeLayoutStore> layoutStore;
  // Declared last, so it is destroyed before the store and the preferences its task worked with.
  corvanta::async::TaskScope scope;
};

// One shelf's block, as the page's body builds it.
Gtk::Widget* firstFrameBlock(corvanta::state::ProviderContainer& container, int shelf) {
  using namespace corvanta;
  // The block is managed, so the container it is packed into owns it. Its items are passed in as
  // ready data, and both sides of the comparison come through here, so they show equal content.
  return Gtk::manage(new home::MediaShelf(
      container, home::MediaShelfOptions{.title = "Shelf " + std::to_string(shelf), .userId = "bench"},
      home::ShelfItems::data(firstFrameItems(shelf))));
}

// Carries the window out of the timed part, so the caller can still inspect its widgets and
// destroy them off the clock.
struct FirstFrameRun {
  std::unique_ptr<Gtk::Window> window;
  double wallMs = 0;
  double cpuMs = 0;
};

FirstFrameRun drawFirstFrame(const std::function<Gtk::Widget*()>& content) {
  // Both clocks start before the window exists and before `content` runs, so building the widgets
  // counts as well as layout and paint, equally for page and blocks.
  const auto start = FirstFrameClock::now();
  const double cpuStart = corvanta::bench::threadCpuMs();
  FirstFrameRun run{std::make_unique<Gtk::Window>()};
  run.window->set_default_size(1280, 800);
  run.window->add(*content());
  run.window->show_all();
  corvanta::bench::waitForPaint(*run.window);
  run.wallMs = std::chrono::duration<double, std::milli>(FirstFrameClock::now() - start).count();
  run.cpuMs = corvanta::bench::threadCpuMs() - cpuStart;
  return run;
}

void BM_HomeFirstFrame(benchmark::State& state) {
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  using namespace corvanta;
  // Declared before the container, so it outlives it: the cover override below keeps a reference
  // to this object.
  FirstFrameDisk disk;
  bench::OnlineNetwork network;
  std::vector<state::Override> overrides = network.overrides();
  overrides.push_back(playback::nowPlayingIndexProvider.overrideWithValue(playback::NowPlayingIndex::create()));
  overrides.push_back(home::shelfMediaActionsProvider.overrideWithValue(home::ShelfMediaActions{
      .open = [](Gtk::Widget&, const MediaItem&, const std::string&) {},
      .moreButton = [](const MediaItem&, const std::string&) -> Gtk::Widget* { return nullptr; }}));
  // Resolves to "bench", the same user the layout was stored under and the account the screen is
  // given.
  overrides.push_back(authentication::signedInUserIdResolverProvider.overrideWithValue(
      storage::UserIdResolver(firstFrameUser)));
  overrides.push_back(home::homeLayoutStoreProvider.overrideWithValue(disk.layoutStore));
  overrides.push_back(artwork::mediaArtworkFileProvider.overrideWith(
      [&disk](state::Ref&, const artwork::MediaArtworkKey& key) {
        return firstFrameCover(disk.covers[static_cast<std::size_t>(std::stoi(key.mediaId))]);
      }));
  // shelfBody needs the container, but the container is built from the overrides. The lambda
  // therefore captures this pointer by reference, and it must be filled in before a shelf is
  // built.
  state::ProviderContainer* registry = nullptr;
  overrides.push_back(home::homeScreenPartsProvider.overrideWithValue(home::HomeScreenParts{
      .shelfBody = [&registry](home::HomeShelfContext&, const home::HomeShelf& shelf) -> Gtk::Widget* {
        // Drops the five letters of "shelf": "shelf12" becomes 12.
        return firstFrameBlock(*registry, std::stoi(shelf.key.substr(5)));
      },
      // Nothing plays.
      .watchCurrentItem = [](state::ProviderContainer&, std::function<void(std::optional<MediaItem>)>) {
        return state::Subscription();
      }}));
  state::ProviderContainer container(std::move(overrides));
  registry = &container;
  // The state the page starts from: the layout read from its cache.
  auto layoutWatch = container.listen(home::homeLayoutControllerProvider, [](const auto&) {});
  while (!container.read(home::homeLayoutControllerProvider).hasValue()) g_main_context_iteration(nullptr, TRUE);

  std::vector<double> pageRuns, blockRuns, pageCpu, blockCpu, shelves;
  for (auto _ : state) {
    // Set by the content callback below. The window owns the screen, so this pointer is good only
    // until the window is reset.
    home::HomeScreen* screen = nullptr;
    FirstFrameRun page = drawFirstFrame([&]() -> Gtk::Widget* {
      return screen = Gtk::manage(new home::HomeScreen(container, home::HomeAccount{"bench", "Sara", 7}, {}));
    });
    int built = 0;
    // Counted right after the first paint and before the window goes, since the entries belong to
    // the screen.
    for (home::HomeShelfEntry* entry : screen->entries()) built += entry->built() ? 1 : 0;
    pageRuns.push_back(page.wallMs);
    pageCpu.push_back(page.cpuMs);
    shelves.push_back(built);
    // The benchmark's own time then covers only the page. The counters come from the clocks in
    // drawFirstFrame and don't depend on this pause.
    state.PauseTiming();
    page.window.reset();
    // Runs what the teardown left in the main loop, so it isn't charged to the blocks that are
    // timed next.
    bench::drainMainLoop();

    FirstFrameRun blocks = drawFirstFrame([&]() -> Gtk::Widget* {
      auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
      // Vertical scrolling lets the column be taller than the 800 pixel window without forcing the
      // window to grow.
      scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
      // Builds as many blocks as the page did, not all 20: if the page built 5, these are shelves
      // 0 to 4.
      for (int s = 0; s < built; ++s) column->pack_start(*firstFrameBlock(container, s), false, false);
      scroller->add(*column);
      return scroller;
    });
    blockRuns.push_back(blocks.wallMs);
    blockCpu.push_back(blocks.cpuMs);
    blocks.window.reset();
    bench::drainMainLoop();
    state.ResumeTiming();
  }
  const double pageMs = firstFrameMedian(pageRuns), blocksMs = firstFrameMedian(blockRuns);
  const double cpuMs = firstFrameMedian(pageCpu), blocksCpuMs = firstFrameMedian(blockCpu);
  state.counters["page_ms"] = pageMs;
  state.counters["blocks_ms"] = blocksMs;
  // A ratio of the two medians, not a median of per-run ratios; 26 ms over 20 ms gives 1.3. A zero
  // divisor reports 0.
  state.counters["ratio"] = blocksMs > 0 ? pageMs / blocksMs : 0;
  state.counters["shelves"] = firstFrameMedian(shelves);
  state.counters["cpu_ms"] = cpuMs;
  state.counters["blocks_cpu_ms"] = blocksCpuMs;
  state.counters["cpu_ratio"] = blocksCpuMs > 0 ? cpuMs / blocksCpuMs : 0;
}
// The count is fixed, so each vector ends with seven runs and up to three outliers, such as a slow
// first run, can't move the median far.
BENCHMARK(BM_HomeFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
