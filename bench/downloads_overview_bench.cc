// The downloads overview under a real X display (run under xvfb-run): a loaded record of 10,000
// stored items (both kinds, half of them kept) against a plain virtual list of the same 10,000
// media rows, in the same run.
//
//   BM_DownloadsOverviewBuild_10k  building the overview's sections, header and list from the
//                                  loaded record (a switch of the kind shown, no I/O) and painting
//                                  the frame; counters: plain_ms (a new model of the same kind's
//                                  items on a list of media rows, painted), ratio (overview over
//                                  plain)
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/gtk_frames.h"
#include "bench/media_tile_registry.h"
#include "core/async/task_scope.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "features/library/presentation/downloads_overview.h"
#include "features/library/presentation/media_tile.h"
#include "features/offline_library/data/offline_library_store.h"

namespace {

using corvanta::library::MediaItem;
using corvanta::library::MediaKind;
using DownloadsBenchClock = std::chrono::steady_clock;

constexpr std::size_t kStoredItems = 10'000;

const std::shared_ptr<const std::vector<MediaItem>>& storedBenchItems() {
  static const auto items = [] {
    std::vector<MediaItem> out;
    out.reserve(kStoredItems);
    for (std::size_t i = 0; i < kStoredItems; ++i) {
      out.push_back(MediaItem({.id = "s" + std::to_string(i), .chatId = static_cast<std::int64_t>(1 + i % 30),
                               .title = "Stored track " + std::to_string(i), .artist = "Artist " + std::to_string(i % 211),
                               .kind = i % 2 == 0 ? MediaKind::audio : MediaKind::video,
                               .sourceTitle = "Chat " + std::to_string(i % 30), .durationSeconds = 240}));
    }
    return std::make_shared<const std::vector<MediaItem>>(std::move(out));
  }();
  return items;
}

// Runs a task on the main loop to its end.
void downloadsBenchRun(corvanta::async::Task<void> task) {
  corvanta::async::TaskScope scope;
  bool done = false;
  corvanta::async::spawn(scope, std::move(task), [&](corvanta::async::Outcome<void>) { done = true; });
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

double downloadsPaintedMs(Gtk::Window& window, const std::function<void()>& change) {
  const auto start = DownloadsBenchClock::now();
  change();
  corvanta::bench::renderNow(window);
  return std::chrono::duration<double, std::milli>(DownloadsBenchClock::now() - start).count();
}

void BM_DownloadsOverviewBuild_10k(benchmark::State& state) {
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  corvanta::bench::TileRegistry registry;
  auto store = registry.container->read(corvanta::offline_library::offlineLibraryStoreProvider);
  corvanta::offline_library::MediaIds kept;
  for (std::size_t i = 0; i < kStoredItems; i += 2) kept.insert((*storedBenchItems())[i].id());
  for (std::size_t i = 1; i < kStoredItems; i += 4) kept.insert((*storedBenchItems())[i].id());
  downloadsBenchRun(store->pin("u1", kept));

  // The overview, loaded once.
  corvanta::library::DownloadsOverviewCallbacks callbacks;
  callbacks.loadDownloads = []() -> corvanta::async::Task<std::vector<MediaItem>> { co_return *storedBenchItems(); };
  callbacks.play = [](MediaItem, std::vector<MediaItem>) -> corvanta::async::Task<void> { co_return; };
  Gtk::Window overviewWindow;
  auto* overview = Gtk::manage(new corvanta::library::DownloadsOverview(*registry.container, "u1", callbacks));
  overviewWindow.add(*overview);
  overviewWindow.set_default_size(480, 800);
  overviewWindow.show_all();
  while (!overview->record() || overview->shownPage() != "list") g_main_context_iteration(nullptr, TRUE);
  corvanta::bench::waitForPaint(overviewWindow);

  // The plain list of the same rows: each kind's items in turn, as the overview shows them, so
  // both sides bind rows to items they did not show before.
  std::map<MediaKind, std::shared_ptr<const std::vector<MediaItem>>> byKind;
  for (MediaKind k : {MediaKind::audio, MediaKind::video}) {
    std::vector<MediaItem> items;
    for (const auto& item : *storedBenchItems())
      if (item.kind() == k) items.push_back(item);
    byKind[k] = std::make_shared<const std::vector<MediaItem>>(std::move(items));
  }
  auto plainItems = byKind[MediaKind::audio];
  Gtk::Window plainWindow;
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  auto* list = Gtk::manage(new corvanta::widgets::VirtualList());
  list->setModel(std::make_shared<corvanta::widgets::SnapshotListModel<MediaItem>>(plainItems));
  corvanta::library::useMediaTiles(*list, *registry.container, [&plainItems](std::size_t i) {
    return corvanta::library::MediaTileInputs{.item = (*plainItems)[i], .userId = "u1", .onTap = [] {}};
  });
  scroller->add(*list);
  plainWindow.add(*scroller);
  plainWindow.set_default_size(480, 800);
  plainWindow.show_all();
  corvanta::bench::waitForPaint(plainWindow);

  std::vector<double> built, plain;
  MediaKind kind = MediaKind::audio;
  for (auto _ : state) {
    kind = kind == MediaKind::audio ? MediaKind::video : MediaKind::audio;
    const double ms = downloadsPaintedMs(overviewWindow, [&] { overview->setKind(kind); });
    built.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
    plain.push_back(downloadsPaintedMs(plainWindow, [&] {
      plainItems = byKind[kind];
      list->setModel(std::make_shared<corvanta::widgets::SnapshotListModel<MediaItem>>(plainItems));
    }));
  }
  const double builtMedian = corvanta::bench::quantile(built, 0.5), plainMedian = corvanta::bench::quantile(plain, 0.5);
  state.counters["overview_ms"] = builtMedian;
  state.counters["plain_ms"] = plainMedian;
  state.counters["ratio"] = plainMedian > 0 ? builtMedian / plainMedian : 0;
}

}  // namespace

BENCHMARK(BM_DownloadsOverviewBuild_10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
