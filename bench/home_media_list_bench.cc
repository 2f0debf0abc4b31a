// The Home media list under a real X display (run under xvfb-run): grown to 10,000 items in pages of
// 50, then scrolled through a page at a time, against a plain virtualized list of the same rows in
// the same run.
//
//   BM_HomeMediaListGrow_10k     one frame per appended page (the page, the list's change, layout and
//                                paint); counters: early_ms (median of pages 2-11), late_ms (median of
//                                pages 191-200), ratio_late_early (goal: at most 1.2)
//   BM_HomeMediaListScroll_10k   one frame per page of scrolling; counters: p50_ms, p99_ms,
//                                plain_p99_ms (the plain list over the same rows), ratio_p99 (goal: at
//                                most 1.2)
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
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/state/provider.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "features/home/presentation/home_media_list_screen.h"
#include "features/home/presentation/home_media_rows.h"

namespace {

using corvanta::library::MediaItem;
using corvanta::library::MediaKind;
using corvanta::library::MediaSort;
using HomeListClock = std::chrono::steady_clock;

// At 50 items a page this makes exactly 200 pages, which the size check and the late slice in the
// grow benchmark rely on.
constexpr int kHomeListItems = 10'000;

const std::vector<MediaItem>& homeListCorpus() {
  // Built once, on the first call, and kept until the program ends, so references to it and its
  // items stay valid across coroutines and screens.
  static const auto items = [] {
    std::vector<MediaItem> out;
    out.reserve(kHomeListItems);
    // The remainders make values repeat as in a real library: item 1000 gets "Artist 23", "Channel
    // 8" and 190 seconds. Durations stay between 190 and 239.
    for (int i = 0; i < kHomeListItems; ++i) {
      out.push_back(MediaItem({.id = "h" + std::to_string(i), .title = "Track title number " + std::to_string(i),
                               .artist = "Artist " + std::to_string(i % 977), .kind = MediaKind::audio,
                               .sourceTitle = std::string("Channel ") + std::to_string(i % 31),
                               .durationSeconds = 190 + i % 50}));
    }
    return out;
  }();
  return items;
}

corvanta::async::Task<std::vector<MediaItem>> homeListPage(int offset) {
  const auto& all = homeListCorpus();
  // Both ends are clamped to the corpus: offset 9,990 yields the last ten items, and 10,000 or
  // beyond yields an empty page.
  const auto first = std::min<std::size_t>(static_cast<std::size_t>(offset), all.size());
  const auto last = std::min<std::size_t>(first + 50, all.size());
  co_return std::vector<MediaItem>(all.begin() + static_cast<std::ptrdiff_t>(first),
                                   all.begin() + static_cast<std::ptrdiff_t>(last));
}
corvanta::async::Task<void> homeListNoPlay() { co_return; }

// The registry the screen reads: a network that is online and never probed.
struct HomeListRegistry {
  HomeListRegistry() : container(std::make_unique<corvanta::state::ProviderContainer>(network.overrides())) {}
  // Must stay above the container: members are built in declaration order, and the container's
  // initializer calls network.overrides(). It also outlives the container this way.
  corvanta::bench::OnlineNetwork network;
  std::unique_ptr<corvanta::state::ProviderContainer> container;
};

struct HomeListScreen {
  explicit HomeListScreen(corvanta::state::ProviderContainer& container) {
    corvanta::home::HomeMediaListOptions options;
    options.title = "Songs";
    options.userId = "u1";
    // Only the offset decides the page; kind, sort and the optional string are ignored, so each
    // screen receives the same rows in the same order.
    options.loadPage = [](MediaKind, int offset, std::optional<std::string>, MediaSort) { return homeListPage(offset); };
    options.onPlay = [](MediaItem, std::vector<MediaItem>, std::optional<std::string>, MediaSort) { return homeListNoPlay(); };
    options.onToggleFavorite = [](MediaItem) { return homeListNoPlay(); };
    // Managed, so the window owns the screen once it is added and `screen` is only a view of it.
    screen = Gtk::manage(new corvanta::home::HomeMediaListScreen(container, std::move(options)));
    window.add(*screen);
    // The plain list's window has the same size. Scrolling moves by the visible height, so
    // differing sizes would compare unlike steps.
    window.set_default_size(420, 800);
    window.show_all();
  }
  Glib::RefPtr<Gtk::Adjustment> adjustment() { return screen->list().get_vadjustment(); }
  corvanta::home::HomeMediaListScreen* screen = nullptr;
  Gtk::Window window;
};

// The same rows, bound straight to the corpus, in a plain list.
class PlainHomeListRows : public corvanta::widgets::RowFactory {
 public:
  explicit PlainHomeListRows(corvanta::state::ProviderContainer& container)
      : rows_(corvanta::home::makeHomeMediaRows(container)) {}
  Gtk::Widget* createRow() override { return rows_->createRow(); }
  // The row content comes from the corpus by index, without a bounds check, so the list's model
  // must not be longer than the corpus.
  void bindRow(Gtk::Widget& row, std::size_t index) override {
    corvanta::home::HomeMediaRowBinding binding;
    binding.userId = "u1";
    // Empty callbacks stand in for the actions, so binding still has handlers to work with but a
    // tap does nothing.
    binding.onTap = [] {};
    binding.onToggleFavorite = [] {};
    rows_->bindRow(row, homeListCorpus()[index], binding);
  }

 private:
  // One binder both creates and binds the rows, the same kind the plain list's height is taken
  // from.
  std::shared_ptr<corvanta::home::HomeMediaRowBinder> rows_;
};

struct PlainHomeListScreen {
  explicit PlainHomeListScreen(corvanta::state::ProviderContainer& container) {
    list = Gtk::manage(new corvanta::widgets::VirtualList());
    // The height comes from the row binder itself, through a temporary one, so the plain list's
    // rows are as tall as the binder says and not a guessed number.
    list->setRowHeight(corvanta::home::makeHomeMediaRows(container)->rowHeight(*list));
    // Holds the same items that the factory reads directly, which keeps its length in step with
    // the indexes passed to bindRow.
    list->setModel(std::make_shared<corvanta::widgets::VectorListModel<MediaItem>>(homeListCorpus()));
    list->setFactory(std::make_shared<PlainHomeListRows>(container));
    scroller.add(*list);
    window.add(scroller);
    window.set_default_size(420, 800);
    window.show_all();
  }
  // scrollHomeList calls this on either screen type; here the adjustment belongs to the
  // surrounding scroller, not to the list.
  Glib::RefPtr<Gtk::Adjustment> adjustment() { return scroller.get_vadjustment(); }
  corvanta::widgets::VirtualList* list = nullptr;
  Gtk::ScrolledWindow scroller;
  Gtk::Window window;
};

double homeListMs(HomeListClock::time_point start) {
  return std::chrono::duration<double, std::milli>(HomeListClock::now() - start).count();
}

// Appends pages until the list holds everything; the frame time of each page, the first page at 0.
std::vector<double> growHomeList(HomeListScreen& screen) {
  corvanta::bench::waitForPaint(screen.window);
  // The placeholder stands for the page loaded with the screen, so page n sits at index n - 1 and
  // a full run returns 200 entries, 199 of them measured.
  std::vector<double> frames{0};
  while (screen.screen->canLoadMore()) {
    const auto start = HomeListClock::now();
    screen.screen->loadMore();
    // loadMore only starts the load. Draining lets the page arrive and the list change before the
    // frame is drawn, all inside the measured time.
    corvanta::bench::drainMainLoop();
    corvanta::bench::renderNow(screen.window);
    frames.push_back(homeListMs(start));
  }
  return frames;
}

template <typename Screen>
std::vector<double> scrollHomeList(Screen& screen) {
  corvanta::bench::waitForPaint(screen.window);
  auto adjustment = screen.adjustment();
  // Going to the top and drawing there is not timed, so the first sample is a real scroll step.
  adjustment->set_value(0);
  corvanta::bench::renderNow(screen.window);
  std::vector<double> frames;
  // With an upper bound of 1000 and a page of 300, the positions are 300, 600 and 700: the last
  // step is cut short to end at the bottom. Content that fits the window gives no frames at all.
  while (adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper()) {
    const auto start = HomeListClock::now();
    adjustment->set_value(std::min(adjustment->get_value() + adjustment->get_page_size(),
                                   adjustment->get_upper() - adjustment->get_page_size()));
    corvanta::bench::renderNow(screen.window);
    frames.push_back(homeListMs(start));
  }
  return frames;
}

void BM_HomeMediaListGrow_10k(benchmark::State& state) {
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  HomeListRegistry registry;
  // Samples from all iterations are pooled, ten per iteration in each, so three iterations give
  // medians over 30 frames.
  std::vector<double> early, late;
  for (auto _ : state) {
    auto screen = std::make_unique<HomeListScreen>(*registry.container);
    const auto frames = growHomeList(*screen);
    // The slices below reach up to begin() + 200, which a shorter vector doesn't have.
    if (frames.size() < 200) {
      state.SkipWithError("the list did not grow to 200 pages");
      return;
    }
    // Pages are numbered from 1: the 2nd page is frames[1].
    early.insert(early.end(), frames.begin() + 1, frames.begin() + 11);
    // Indexes 190 to 199 are pages 191 to 200. The early slice starts at index 1 and so leaves out
    // the zero placeholder.
    late.insert(late.end(), frames.begin() + 190, frames.begin() + 200);
    // The screen is destroyed and its leftover work drained before the next iteration builds
    // another one.
    screen.reset();
    corvanta::bench::drainMainLoop();
  }
  const double earlyMs = corvanta::bench::quantile(early, 0.5);
  const double lateMs = corvanta::bench::quantile(late, 0.5);
  state.counters["early_ms"] = earlyMs;
  state.counters["late_ms"] = lateMs;
  // Near 1 means that appending a page costs the same however long the list already is; 6 ms late
  // over 5 ms early gives 1.2.
  state.counters["ratio_late_early"] = earlyMs > 0 ? lateMs / earlyMs : 0;
}

void BM_HomeMediaListScroll_10k(benchmark::State& state) {
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  HomeListRegistry registry;
  std::vector<double> listFrames, plainFrames;
  for (auto _ : state) {
    state.PauseTiming();
    auto screen = std::make_unique<HomeListScreen>(*registry.container);
    // Run only to fill the list; its frame times are dropped, and the pause keeps it out of the
    // benchmark's own time.
    growHomeList(*screen);
    state.ResumeTiming();
    // Assigned, not appended: each iteration replaces the frames, so the counters describe the
    // last one.
    listFrames = scrollHomeList(*screen);
    state.PauseTiming();
    // The first window is gone before the plain one is built, so the two never share the display.
    screen.reset();
    auto plain = std::make_unique<PlainHomeListScreen>(*registry.container);
    plainFrames = scrollHomeList(*plain);
    plain.reset();
    corvanta::bench::drainMainLoop();
    state.ResumeTiming();
  }
  // The number of scroll steps measured, the shortened last one included, not the pages loaded.
  state.counters["pages"] = static_cast<double>(listFrames.size());
  state.counters["p50_ms"] = corvanta::bench::quantile(listFrames, 0.50);
  state.counters["p99_ms"] = corvanta::bench::quantile(listFrames, 0.99);
  const double plainP99 = corvanta::bench::quantile(plainFrames, 0.99);
  state.counters["plain_p99_ms"] = plainP99;
  state.counters["ratio_p99"] = plainP99 > 0 ? corvanta::bench::quantile(listFrames, 0.99) / plainP99 : 0;
}

}  // namespace

// Nothing is paused here, so the benchmark's own time also includes building and destroying the
// screens; the per-page cost is in the counters.
BENCHMARK(BM_HomeMediaListGrow_10k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HomeMediaListScroll_10k)->Unit(benchmark::kMillisecond)->Iterations(3);
