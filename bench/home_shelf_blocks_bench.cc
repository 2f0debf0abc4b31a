// Home's shelf blocks under a real X display (run under xvfb-run): 20 shelves of 12 media tiles,
// built and drawn to their first frame with every cover already in the artwork cache, against the
// same covers as plain image and label boxes in the same run. Goal: ratio ≤ 1.5.
//
//   BM_HomeShelves20x12   counters (medians of the runs): shelves_ms (build to first frame), plain_ms
//                         (the plain boxes), ratio (shelves over plain), pictures_ms (until every
//                         cover is shown); cpu_ms, plain_cpu_ms and cpu_ratio the same on the main
//                         thread's CPU clock, which a busy machine disturbs less; kit_cpu_ms and
//                         kit_cpu_ratio against plain boxes whose covers are the kit's ArtworkImage

#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/artwork_image.h"
#include "bench/gtk_frames.h"
#include "core/artwork/artwork_providers.h"
#include "features/home/presentation/shelf_media_actions.h"
#include "features/home/presentation/shelf_parts.h"
#include "features/home/presentation/shelf_row.h"
#include "features/home/presentation/shelf_tile.h"
#include "features/playback/presentation/now_playing_marker.h"

namespace {

using ShelfClock = std::chrono::steady_clock;

// CPU time of the calling (main) thread in ms: what building, laying out and painting cost, without
// the waits for the X server and the other processes of a busy machine.
double shelfThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
constexpr int kBenchShelves = 20;
constexpr int kBenchTiles = 12;

// Twelve covers on disk, as the artwork cache keeps them.
struct ShelfCovers {
  ShelfCovers() {
    char* made = g_dir_make_tmp("shelf-bench-XXXXXX", nullptr);
    dir = made ? made : "/tmp";
    g_free(made);
    for (int i = 0; i < kBenchTiles; ++i) {
      auto picture = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 256, 256);
      picture->fill(0x203040FFu + static_cast<guint32>(i) * 0x10100000u);
      files.push_back(dir + "/media-" + std::to_string(i));
      picture->save(files.back(), "png");
      pixbufs.push_back(Gdk::Pixbuf::create_from_file(files.back(), 104, 104, true));
    }
  }
  ~ShelfCovers() {
    for (const auto& f : files) g_remove(f.c_str());
    g_rmdir(dir.c_str());
  }
  std::string dir;
  std::vector<std::string> files;
  std::vector<Glib::RefPtr<Gdk::Pixbuf>> pixbufs;
};

corvanta::async::Task<corvanta::artwork::ArtworkFile> cachedShelfCover(std::string path) { co_return path; }

corvanta::library::MediaItem shelfBenchItem(int shelf, int tile) {
  return corvanta::library::MediaItem({.id = std::to_string(tile), .chatId = 5,
                                       .title = "Track " + std::to_string(shelf) + "." + std::to_string(tile),
                                       .artist = "Artist " + std::to_string(tile)});
}

double shelfBenchMedian(std::vector<double> runs) {
  if (runs.empty()) return 0;
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

// A window around `content` drawn to its first frame: the time that took, on the clock and on
// the main thread's CPU.
struct ShelfBenchFrame {
  std::unique_ptr<Gtk::Window> window;
  double wallMs = 0;
  double cpuMs = 0;
};

ShelfBenchFrame firstFrame(const std::function<Gtk::Widget*()>& content) {
  const auto start = ShelfClock::now();
  const double cpuStart = shelfThreadCpuMs();
  ShelfBenchFrame frame{std::make_unique<Gtk::Window>()};
  frame.window->set_default_size(1280, 800);
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*content());
  frame.window->add(*scroller);
  frame.window->show_all();
  corvanta::bench::waitForPaint(*frame.window);
  frame.wallMs = std::chrono::duration<double, std::milli>(ShelfClock::now() - start).count();
  frame.cpuMs = shelfThreadCpuMs() - cpuStart;
  return frame;
}

// The same shelves as plain boxes: a label over a scrolled box of tiles, each the cover and two
// labels. The cover is the decoded pixbuf in an image, or with `kit`, the kit's ArtworkImage.
Gtk::Widget* plainShelves(ShelfCovers& covers, corvanta::state::ProviderContainer* kit) {
  auto* plain = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  for (int s = 0; s < kBenchShelves; ++s) {
    plain->pack_start(*Gtk::manage(new Gtk::Label("Shelf " + std::to_string(s))), false, false);
    auto* rowScroller = Gtk::manage(new Gtk::ScrolledWindow());
    rowScroller->set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_NEVER);
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    for (int i = 0; i < kBenchTiles; ++i) {
      auto* tile = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
      if (kit) {
        tile->pack_start(*Gtk::manage(new corvanta::widgets::ArtworkImage(*kit, "u1", std::to_string(i), false, 104)),
                         false, false);
      } else {
        tile->pack_start(*Gtk::manage(new Gtk::Image(covers.pixbufs[static_cast<std::size_t>(i)])), false, false);
      }
      const auto item = shelfBenchItem(s, i);
      tile->pack_start(*Gtk::manage(new Gtk::Label(item.title())), false, false);
      tile->pack_start(*Gtk::manage(new Gtk::Label(item.artist())), false, false);
      row->pack_start(*tile, false, false);
    }
    rowScroller->add(*row);
    plain->pack_start(*rowScroller, false, false);
  }
  return plain;
}

void BM_HomeShelves20x12(benchmark::State& state) {
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  using namespace corvanta;
  ShelfCovers covers;
  state::ProviderContainer container({
      artwork::mediaArtworkFileProvider.overrideWith([&covers](state::Ref&, const artwork::MediaArtworkKey& key) {
        return cachedShelfCover(covers.files[static_cast<std::size_t>(std::stoi(key.mediaId))]);
      }),
      playback::nowPlayingIndexProvider.overrideWithValue(playback::NowPlayingIndex::create()),
  });
  std::vector<double> shelvesRuns, plainRuns, picturesRuns, shelvesCpu, plainCpu, kitCpu;
  for (auto _ : state) {
    Gtk::Box* page = nullptr;
    ShelfBenchFrame shelves = firstFrame([&]() -> Gtk::Widget* {
      page = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
      for (int s = 0; s < kBenchShelves; ++s) {
        page->pack_start(*Gtk::manage(new home::ShelfHeader("Shelf " + std::to_string(s), 0, [] {}, [] {})), false,
                         false);
        auto* row = Gtk::manage(new home::ShelfRow(kBenchTiles, [&](int i) -> Gtk::Widget* {
          return Gtk::manage(new home::ShelfTile(container, "u1", shelfBenchItem(s, i),
                                                 home::shelfTileSize(home::ShelfGrammar::tiles), [] {}));
        }));
        home::followShelfRowHeight(*row, home::ShelfGrammar::tiles);
        page->pack_start(*row, false, false);
      }
      return page;
    });
    shelvesRuns.push_back(shelves.wallMs);
    shelvesCpu.push_back(shelves.cpuMs);
    state.PauseTiming();
    // How long until the covers themselves are up (decoded off the main loop).
    const auto picturesStart = ShelfClock::now();
    std::vector<widgets::ArtworkFrame*> frames;
    std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
      if (auto* image = dynamic_cast<widgets::ArtworkImage*>(&w)) frames.push_back(&image->frame());
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (auto* k : c->get_children()) collect(*k);
    };
    collect(*page);
    auto allShown = [&] {
      for (auto* f : frames)
        if (!f->showsPicture()) return false;
      return true;
    };
    while (!allShown()) g_main_context_iteration(nullptr, TRUE);
    picturesRuns.push_back(std::chrono::duration<double, std::milli>(ShelfClock::now() - picturesStart).count() +
                           shelves.wallMs);
    shelves.window.reset();

    ShelfBenchFrame plain = firstFrame([&] { return plainShelves(covers, nullptr); });
    plainRuns.push_back(plain.wallMs);
    plainCpu.push_back(plain.cpuMs);
    plain.window.reset();
    kitCpu.push_back(firstFrame([&] { return plainShelves(covers, &container); }).cpuMs);
    corvanta::bench::drainMainLoop();
    state.ResumeTiming();
  }
  const double shelvesMs = shelfBenchMedian(shelvesRuns), plainMs = shelfBenchMedian(plainRuns);
  state.counters["shelves_ms"] = shelvesMs;
  state.counters["plain_ms"] = plainMs;
  state.counters["ratio"] = plainMs > 0 ? shelvesMs / plainMs : 0;
  state.counters["pictures_ms"] = shelfBenchMedian(picturesRuns);
  const double cpu = shelfBenchMedian(shelvesCpu), plainCpuMs = shelfBenchMedian(plainCpu);
  state.counters["cpu_ms"] = cpu;
  state.counters["plain_cpu_ms"] = plainCpuMs;
  state.counters["cpu_ratio"] = plainCpuMs > 0 ? cpu / plainCpuMs : 0;
  const double kitCpuMs = shelfBenchMedian(kitCpu);
  state.counters["kit_cpu_ms"] = kitCpuMs;
  state.counters["kit_cpu_ratio"] = kitCpuMs > 0 ? cpu / kitCpuMs : 0;
}
BENCHMARK(BM_HomeShelves20x12)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
