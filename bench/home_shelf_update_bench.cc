// One Home shelf's provider publishing a new list under a real X display (run under xvfb-run): the
// time from the new list to the painted frame with 20 media shelves on the page, against the same
// with 1 shelf, in the same run. Only the shelf whose provider changed draws itself again, so the
// goal is a ratio ≤ 1.2.
//
//   BM_HomeShelfUpdate   counters (medians): one_ms and twenty_ms (wall clock to the painted frame),
//                        ratio; one_cpu_ms, twenty_cpu_ms and cpu_ratio on the main thread's CPU clock

#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/gtk_frames.h"
#include "bench/online_network.h"
#include "core/widgets/watch_binding.h"
#include "features/home/presentation/media_shelf.h"
#include "features/home/presentation/shelf_media_actions.h"
#include "features/playback/presentation/now_playing_marker.h"

namespace {

using UpdateClock = std::chrono::steady_clock;
using corvanta::library::MediaItem;

double updateMedian(std::vector<double> runs) { return corvanta::bench::quantile(std::move(runs), 0.5); }

// Each shelf's list; bumping a shelf's round gives it twelve other titles.
std::map<int, int>& updateRounds() {
  static std::map<int, int> rounds;
  return rounds;
}

corvanta::async::Task<std::vector<MediaItem>> updateShelfList(int shelf) {
  const int round = updateRounds()[shelf];
  std::vector<MediaItem> items;
  for (int i = 0; i < 12; ++i)
    items.push_back(MediaItem({.id = std::to_string(shelf) + "-" + std::to_string(i), .chatId = 5,
                               .title = "Track " + std::to_string(round) + "." + std::to_string(i),
                               .artist = "Artist " + std::to_string(i)}));
  co_return items;
}

const corvanta::state::Family<corvanta::state::FutureProvider<std::vector<MediaItem>>, int> updateShelfProvider(
    [](corvanta::state::Ref&, const int& shelf) { return updateShelfList(shelf); });

struct UpdateRegistry {
  UpdateRegistry() {
    using namespace corvanta;
    std::vector<state::Override> overrides = network.overrides();
    overrides.push_back(playback::nowPlayingIndexProvider.overrideWithValue(playback::NowPlayingIndex::create()));
    // No sheets in the benchmark; a hovered tile still asks for its more button.
    overrides.push_back(home::shelfMediaActionsProvider.overrideWithValue(home::ShelfMediaActions{
        .open = [](Gtk::Widget&, const MediaItem&, const std::string&) {},
        .moreButton = [](const MediaItem&, const std::string&) -> Gtk::Widget* { return nullptr; }}));
    container = std::make_unique<state::ProviderContainer>(std::move(overrides));
  }
  corvanta::bench::OnlineNetwork network;
  std::unique_ptr<corvanta::state::ProviderContainer> container;
};

// A page of `count` media shelves, each bound to its own provider, drawn and settled.
struct UpdatePage {
  // Shelves `first` to `first + count - 1`, each bound to its own provider.
  UpdatePage(corvanta::state::ProviderContainer& container, int first, int count) {
    using namespace corvanta;
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    for (int s = first; s < first + count; ++s) {
      auto* shelf = Gtk::manage(new home::MediaShelf(
          container, home::MediaShelfOptions{.title = "Shelf " + std::to_string(s), .userId = "bench"}));
      widgets::bindWatch(*shelf, container, updateShelfProvider(s),
                         [shelf](const home::ShelfItems& items) { shelf->setItems(items); });
      column->pack_start(*shelf, false, false);
    }
    auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->add(*column);
    window.add(*scroller);
    window.set_default_size(1280, 800);
    window.show_all();
    bench::waitForPaint(window);
    bench::drainMainLoop();
  }
  Gtk::Window window;
};

// Shelf `shelf` publishes a new list: wall and CPU time until the frame that shows it is painted.
std::pair<double, double> publishOnce(corvanta::state::ProviderContainer& container, UpdatePage& page, int shelf) {
  const auto start = UpdateClock::now();
  const double cpuStart = corvanta::bench::threadCpuMs();
  ++updateRounds()[shelf];
  container.invalidate(updateShelfProvider(shelf));
  corvanta::bench::drainMainLoop();
  corvanta::bench::waitForPaint(page.window);
  return {std::chrono::duration<double, std::milli>(UpdateClock::now() - start).count(),
          corvanta::bench::threadCpuMs() - cpuStart};
}

void BM_HomeShelfUpdate(benchmark::State& state) {
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  UpdateRegistry registry;
  std::vector<double> one, twenty, oneCpu, twentyCpu;
  UpdatePage single(*registry.container, 100, 1);
  UpdatePage full(*registry.container, 0, 20);
  for (auto _ : state) {
    auto [oneMs, oneCpuMs] = publishOnce(*registry.container, single, 100);
    auto [twentyMs, twentyCpuMs] = publishOnce(*registry.container, full, 0);
    one.push_back(oneMs);
    oneCpu.push_back(oneCpuMs);
    twenty.push_back(twentyMs);
    twentyCpu.push_back(twentyCpuMs);
  }
  const double oneMs = updateMedian(one), twentyMs = updateMedian(twenty);
  const double oneCpuMs = updateMedian(oneCpu), twentyCpuMs = updateMedian(twentyCpu);
  state.counters["one_ms"] = oneMs;
  state.counters["twenty_ms"] = twentyMs;
  state.counters["ratio"] = oneMs > 0 ? twentyMs / oneMs : 0;
  state.counters["one_cpu_ms"] = oneCpuMs;
  state.counters["twenty_cpu_ms"] = twentyCpuMs;
  state.counters["cpu_ratio"] = oneCpuMs > 0 ? twentyCpuMs / oneCpuMs : 0;
}
BENCHMARK(BM_HomeShelfUpdate)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
