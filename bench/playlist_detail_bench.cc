// The playlist detail screen over 1,000 entries, under a real X display (run under xvfb-run).
//
//   BM_PlaylistDetailFirstFrame_1k  the screen built from its state (the entries already loaded) to
//                                   its first frame, against a GtkTreeView window of the same 1,000
//                                   rows (title, subtitle, duration), the two taken in turn. Counters:
//                                   detail_ms, treeview_ms (medians), ratio (the median of each
//                                   turn's ratio; goal ≤ 1.2), and cpu_ratio, the same over this
//                                   thread's processor time (less swayed by the machine's load)
//   BM_PlaylistSearchKeystroke_1k   one keystroke (the folded texts kept from the last one, only the
//                                   query folded and scanned), against folding the 1,000 texts
//                                   once. Counters: keystroke_us, fold_us (medians), ratio (goal ≤ 0.1)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "bench/gtk_frames.h"
#include "core/localization/case_folding.h"
#include "core/state/provider.h"
#include "features/home/application/home_radar.h"
#include "features/library/application/library_formatters.h"
#include "features/playlists/application/playlist_detail_model.h"
#include "features/playlists/application/playlist_items_providers.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/presentation/playlist_detail_screen.h"

namespace {

using namespace corvanta;
using DetailBenchClock = std::chrono::steady_clock;

std::vector<playlists::PlaylistItem> detailBenchEntries() {
  static const std::vector<std::string> titles = {"Morning Light", "\u0646\u0648\u0627\u06CC \u0634\u0628", "Road Songs",
                                                  "\u041F\u0435\u0441\u043D\u044F", "Quiet Hours", "Rain on Glass"};
  std::vector<playlists::PlaylistItem> entries;
  for (int i = 0; i < 1000; ++i) {
    library::MediaItem media({.id = "m" + std::to_string(i), .chatId = 1,
                              .title = titles[static_cast<std::size_t>(i) % titles.size()] + " " + std::to_string(i),
                              .artist = i % 2 ? "The Band" : "\u06AF\u0631\u0648\u0647"});
    entries.emplace_back(playlists::PlaylistItem::Fields{.id = "e" + std::to_string(i), .media = std::move(media)});
  }
  return entries;
}

// Wall clock and this thread's processor time, in milliseconds.
struct DetailBenchSpan {
  double wall = 0;
  double cpu = 0;
};

double detailBenchThreadCpuMillis() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <typename F>
double detailBenchMicros(F&& work) {
  const auto start = DetailBenchClock::now();
  work();
  return std::chrono::duration<double, std::micro>(DetailBenchClock::now() - start).count();
}

async::Task<std::vector<playlists::PlaylistItem>> detailBenchItems(std::string) { co_return detailBenchEntries(); }

// The same rows in a plain tree view: title and subtitle in one column, the duration in another.
DetailBenchSpan detailBenchTreeView() {
  const auto entries = detailBenchEntries();
  const double cpu = detailBenchThreadCpuMillis();
  const auto opened = DetailBenchClock::now();
  Gtk::Window window;
  window.set_default_size(480, 800);
  Gtk::TreeModelColumnRecord columns;
  Gtk::TreeModelColumn<Glib::ustring> text, duration;
  columns.add(text);
  columns.add(duration);
  auto store = Gtk::ListStore::create(columns);
  for (const auto& entry : entries) {
    auto row = *store->append();
    row[text] = entry.media().title() + "\n" + entry.media().artist();
    row[duration] = std::to_string(entry.media().durationSeconds().value_or(200) / 60) + ":20";
  }
  Gtk::TreeView view(store);
  view.append_column("", text);
  view.append_column("", duration);
  Gtk::ScrolledWindow scroller;
  scroller.add(view);
  window.add(scroller);
  window.show_all();
  bench::waitForPaint(window);
  return {std::chrono::duration<double, std::milli>(DetailBenchClock::now() - opened).count(),
          detailBenchThreadCpuMillis() - cpu};
}

DetailBenchSpan detailBenchScreen() {
  state::ProviderContainer container({playlists::playlistItemsProvider.overrideWith(
      [](state::Ref&, const std::string& id) { return detailBenchItems(id); })});
  // The entries, the playlists list the screen is opened from and the account's offline-ready list
  // (which Home keeps watched) are loaded before the screen opens: it is built from its state.
  auto held = container.listen(playlists::playlistItemsProvider("p1"), [](const auto&) {});
  auto ready = container.listen(home::offlineReadyControllerProvider("u1"), [](const auto&) {});
  auto lists = container.listen(playlists::playlistsControllerProvider, [](const auto&) {});
  while (container.read(playlists::playlistItemsProvider("p1")).isLoading() ||
         container.read(home::offlineReadyControllerProvider("u1")).isLoading() ||
         container.read(playlists::playlistsControllerProvider).isLoading()) {
    g_main_context_iteration(nullptr, TRUE);
  }
  const double cpu = detailBenchThreadCpuMillis();
  const auto opened = DetailBenchClock::now();
  Gtk::Window window;
  window.set_default_size(480, 800);
  auto* screen = playlists::makePlaylistDetailScreen(
      container, playlists::Playlist({.id = "p1", .name = "Road trip", .itemCount = 1000}), "u1", {});
  window.add(*screen);
  window.show_all();
  bench::waitForPaint(window);
  const DetailBenchSpan span{std::chrono::duration<double, std::milli>(DetailBenchClock::now() - opened).count(),
                             detailBenchThreadCpuMillis() - cpu};
  // Destroyed, not only removed: gtkmm keeps a managed widget that is taken out of its container.
  gtk_widget_destroy(GTK_WIDGET(screen->gobj()));
  bench::drainMainLoop();
  return span;
}

void BM_PlaylistDetailFirstFrame_1k(benchmark::State& state) {
  if (!bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  std::vector<double> screens, trees, ratios, cpuRatios;
  for (auto _ : state) {
    const DetailBenchSpan screen = detailBenchScreen();
    state.PauseTiming();
    const DetailBenchSpan tree = detailBenchTreeView();
    bench::drainMainLoop();
    state.ResumeTiming();
    screens.push_back(screen.wall);
    trees.push_back(tree.wall);
    ratios.push_back(tree.wall > 0 ? screen.wall / tree.wall : 0);
    cpuRatios.push_back(tree.cpu > 0 ? screen.cpu / tree.cpu : 0);
  }
  state.counters["detail_ms"] = bench::quantile(screens, 0.5);
  state.counters["treeview_ms"] = bench::quantile(trees, 0.5);
  state.counters["ratio"] = bench::quantile(ratios, 0.5);
  state.counters["cpu_ratio"] = bench::quantile(cpuRatios, 0.5);
}

void BM_PlaylistSearchKeystroke_1k(benchmark::State& state) {
  const std::vector<playlists::PlaylistItem> entries = detailBenchEntries();
  const std::vector<std::string> queries = {"ro", "roa", "road", "road s", "\u0646\u0648"};
  playlists::PlaylistSearchIndex index;
  index.matching(entries, "en", "r");  // the texts folded once, as on the first keystroke
  std::vector<double> keystrokes, folds;
  std::size_t n = 0;
  for (auto _ : state) {
    const std::string& query = queries[n++ % queries.size()];
    std::size_t found = 0;
    keystrokes.push_back(detailBenchMicros([&] { found = index.matching(entries, "en", query).size(); }));
    benchmark::DoNotOptimize(found);
    state.PauseTiming();
    std::vector<std::string> folded;
    folds.push_back(detailBenchMicros([&] {
      folded.reserve(entries.size());
      for (const auto& entry : entries) {
        folded.push_back(localization::localeAwareLowerCase(entry.media().title() + " " + entry.media().artist()));
      }
    }));
    benchmark::DoNotOptimize(folded);
    state.ResumeTiming();
  }
  const double keystroke = bench::quantile(keystrokes, 0.5);
  const double fold = bench::quantile(folds, 0.5);
  state.counters["keystroke_us"] = keystroke;
  state.counters["fold_us"] = fold;
  state.counters["ratio"] = fold > 0 ? keystroke / fold : 0;
}

}  // namespace

BENCHMARK(BM_PlaylistDetailFirstFrame_1k)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_PlaylistSearchKeystroke_1k)->Unit(benchmark::kMicrosecond)->Iterations(200);
