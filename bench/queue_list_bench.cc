// The playing queue's list under a real X display (run under xvfb-run): a queue of 5,000 entries
// opened at entry 4,000 and scrolled to its end a page at a time, against a plain virtualized list of
// the same rows in the same run; then a drag carried across the viewport.
//
//   BM_QueueScrollPages_5k   counters: p50_ms, p99_ms, max_ms, pages, plain_p99_ms (the plain list's
//                            p99 over the same rows), ratio_p50 (queue p50 over plain p50)
//   BM_QueueDrag_5k          one frame per pointer step of a drag across the viewport, the list
//                            scrolling under it near the edge; counters: p50_ms, p99_ms, steps
//   BM_PlayerPositionUpdates the full player page in two panes with its queue shown, given states
//                            that differ only in position, with a queue of 5,000 and of 10 in the
//                            same run; counters: p99_ms (5,000), small_p99_ms (10), ratio_p99
#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/reorderable_list.h"
#include "bench/gtk_frames.h"
#include "bench/plain_rows.h"
#include "core/artwork/artwork_providers.h"
#include "core/storage/preferences.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/application/queue_suggestions.h"
#include "features/playback/data/playback_preferences.h"
#include "features/playback/presentation/player_screen.h"
#include "features/playback/presentation/queue_list.h"

namespace {

using corvanta::library::MediaItem;
using corvanta::library::MediaKind;
using QueueClock = std::chrono::steady_clock;

// Also the length of the shared item list, so it is the upper limit for the `entries` that
// playerPositionFrames takes from it.
constexpr std::size_t kQueueEntries = 5000;
// Must stay below kQueueEntries, because it indexes the items directly. It leaves about a thousand
// rows below the starting point to page through.
constexpr int kQueueOpenAt = 4000;


// The list is built on the first call and the same object is returned afterwards, so references to
// its elements stay valid while rows are bound, and building it costs nothing in later calls.
const std::vector<MediaItem>& queueItems() {
  static const auto items = [] {
    std::vector<MediaItem> out;
    out.reserve(kQueueEntries);
    for (std::size_t i = 0; i < kQueueEntries; ++i) {
      // Ids and titles are unique, while artists repeat every 977 entries and durations cycle
      // through 190 to 239 seconds. Entry 4000, for example, gets "Artist 92" and 190 seconds.
      out.push_back(MediaItem({.id = "m" + std::to_string(i), .title = "Track title number " + std::to_string(i),
                               .artist = "Artist " + std::to_string(i % 977), .kind = MediaKind::audio,
                               .durationSeconds = 190 + static_cast<std::int64_t>(i % 50)}));
    }
    return out;
  }();
  return items;
}

corvanta::async::Task<corvanta::artwork::ArtworkFile> queueNoArtwork() { co_return std::nullopt; }
corvanta::async::Task<std::vector<MediaItem>> queueNoSuggestions() { co_return std::vector<MediaItem>{}; }
corvanta::async::Task<std::optional<std::string>> queueBenchUser() { co_return std::string("u1"); }

// The registry the list reads: a playback controller without a player, no artwork, no suggestions.
struct QueueRegistry {
  // Members are filled in dependency order: the folder, the preferences file in it, the playback
  // preferences over that file, and last the container, whose controller factory reads
  // playbackPrefs.
  QueueRegistry() {
    // Null comes back on failure. The path is copied into `dir` before the buffer is released, and
    // g_free accepts null.
    char* made = g_dir_make_tmp("queue-bench-XXXXXX", nullptr);
    dir = made ? made : "/tmp";
    g_free(made);
    prefs = corvanta::storage::Preferences::openSync(dir + "/preferences.json");
    playbackPrefs = std::make_shared<corvanta::playback::SharedPlaybackPreferences>([] { return queueBenchUser(); }, prefs);
    using namespace corvanta;
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        playback::playbackControllerProvider.overrideWith([this](state::Ref&) {
          playback::PlaybackControllerServices services;
          services.preferences = playbackPrefs;
          services.telemetryGeneration = [] { return std::uint64_t{0}; };
          return std::make_unique<playback::PlaybackController>(services);
        }),
        artwork::mediaArtworkFileProvider.overrideWith(
            [](state::Ref&, const artwork::MediaArtworkKey&) { return queueNoArtwork(); }),
        playback::artistSuggestionsProvider.overrideWith(
            [](state::Ref&, const playback::ArtistSuggestionsKey&) { return queueNoSuggestions(); }),
        playback::chatSuggestionsProvider.overrideWith(
            [](state::Ref&, const playback::ChatSuggestionsKey&) { return queueNoSuggestions(); }),
    });
  }
  // Members are destroyed only after this body has run, so the container is reset explicitly to
  // end its controller before the file goes. The file is removed before the folder because g_rmdir
  // only deletes an empty one.
  ~QueueRegistry() {
    container.reset();
    g_remove((dir + "/preferences.json").c_str());
    g_rmdir(dir.c_str());
  }
  std::string dir;
  std::shared_ptr<corvanta::storage::Preferences> prefs;
  std::shared_ptr<corvanta::playback::SharedPlaybackPreferences> playbackPrefs;
  std::unique_ptr<corvanta::state::ProviderContainer> container;
};

// Holds a reference-based link to the container, so the registry must outlive the screen; the
// benchmarks declare the registry first for that reason.
struct QueueScreen {
  explicit QueueScreen(corvanta::state::ProviderContainer& container) {
    const auto& items = queueItems();
    // `current` and `queueIndex` must name the same entry, so both come from kQueueOpenAt.
    const corvanta::playback::PlaybackState state(
        {.current = items[kQueueOpenAt], .queue = corvanta::playback::MediaQueue(items), .queueIndex = kQueueOpenAt});
    // The window takes over the managed list and deletes it, so the raw pointer is good only as
    // long as the window is.
    list = Gtk::manage(new corvanta::playback::PlayerQueueList(container, "u1", {}, state));
    window.add(*list);
    window.set_default_size(360, 800);
    window.show_all();
  }
  Glib::RefPtr<Gtk::Adjustment> adjustment() { return list->list().get_vadjustment(); }
  corvanta::playback::PlayerQueueList* list = nullptr;
  Gtk::Window window;
};

// The baseline uses the same items and the same 360 by 800 window as QueueScreen, so the ratio
// between them reflects the lists and not the amount of content or the viewport.
struct PlainQueueScreen {
  PlainQueueScreen() {
    auto snapshot = std::make_shared<const std::vector<MediaItem>>(queueItems());
    list = Gtk::manage(new corvanta::widgets::VirtualList());
    // One fixed height for each row makes the full list 5,000 x 72 = 360,000 pixels long.
    list->setRowHeight(72);
    list->setModel(std::make_shared<corvanta::widgets::SnapshotListModel<MediaItem>>(snapshot));
    // The rows read from queueItems() while the model holds its own copy; both have the same order
    // and length, so an index means the same item in either.
    list->setFactory(std::make_shared<corvanta::bench::PlainTitleRows>(
        [](std::size_t index) -> const corvanta::library::MediaItem& { return queueItems()[index]; }));
    scroller.add(*list);
    window.add(scroller);
    window.set_default_size(360, 800);
    window.show_all();
    list->scrollToIndex(kQueueOpenAt - 1, corvanta::widgets::ScrollAlign::Start, false);
  }
  Glib::RefPtr<Gtk::Adjustment> adjustment() { return scroller.get_vadjustment(); }
  corvanta::widgets::VirtualList* list = nullptr;
  Gtk::ScrolledWindow scroller;
  Gtk::Window window;
};

// Works with a screen that has a `window` and an `adjustment()`, so both lists are measured by
// identical code. The result is sorted ascending, and is empty when the list already stands at its
// end.
template <typename Screen>
std::vector<double> queuePageFrames(Screen& screen) {
  // The adjustment has no useful range until the window has been laid out, and waiting here also
  // keeps the opening out of the page times.
  corvanta::bench::waitForPaint(screen.window);
  auto adjustment = screen.adjustment();
  std::vector<double> frames;
  // The range is read again at each step, so a changed `upper` is followed. With upper 360,000, a
  // page of 800 and a start at 287,928 (row 3,999 at 72 pixels), 89 full pages reach 359,128; the
  // 90th is cut to 359,200, where the sum equals upper and the loop ends.
  while (adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper()) {
    // The clock starts before the scroll position changes, so work the list does directly in
    // response to the change counts along with the frame.
    const auto start = QueueClock::now();
    adjustment->set_value(std::min(adjustment->get_value() + adjustment->get_page_size(),
                                   adjustment->get_upper() - adjustment->get_page_size()));
    corvanta::bench::renderNow(screen.window);
    frames.push_back(std::chrono::duration<double, std::milli>(QueueClock::now() - start).count());
  }
  std::sort(frames.begin(), frames.end());
  return frames;
}

void BM_QueueScrollPages_5k(benchmark::State& state) {
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  QueueRegistry registry;
  // Overwritten in each iteration, so the counters describe the last one.
  std::vector<double> queueFrames, plainFrames;
  for (auto _ : state) {
    auto screen = std::make_unique<QueueScreen>(*registry.container);
    queueFrames = queuePageFrames(*screen);
    // The queue's window is gone before the plain one is built, so the two never compete for
    // main-loop time.
    screen.reset();
    // Pausing affects only the benchmark's own reported time. The plain list's frames are still
    // measured, since queuePageFrames reads its own clock.
    state.PauseTiming();
    auto plain = std::make_unique<PlainQueueScreen>();
    plainFrames = queuePageFrames(*plain);
    plain.reset();
    corvanta::bench::drainMainLoop();
    state.ResumeTiming();
  }
  state.counters["pages"] = static_cast<double>(queueFrames.size());
  state.counters["p50_ms"] = corvanta::bench::quantile(queueFrames, 0.50);
  state.counters["p99_ms"] = corvanta::bench::quantile(queueFrames, 0.99);
  // The last element is the maximum because the frames are sorted; the check avoids calling back()
  // on an empty vector.
  state.counters["max_ms"] = queueFrames.empty() ? 0 : queueFrames.back();
  state.counters["plain_p99_ms"] = corvanta::bench::quantile(plainFrames, 0.99);
  const double plainP50 = corvanta::bench::quantile(plainFrames, 0.50);
  // Zero stands for "no plain median to divide by", not for a fast queue.
  state.counters["ratio_p50"] = plainP50 > 0 ? corvanta::bench::quantile(queueFrames, 0.50) / plainP50 : 0;
}

void BM_QueueDrag_5k(benchmark::State& state) {
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  QueueRegistry registry;
  std::vector<double> frames;
  for (auto _ : state) {
    auto screen = std::make_unique<QueueScreen>(*registry.container);
    corvanta::bench::waitForPaint(screen->window);
    // Both references point into the screen's list and must not be used after screen.reset().
    auto& view = screen->list->list();
    auto& reorder = screen->list->reorder();
    const auto bound = view.boundIndices();
    // Takes the smallest index without relying on the order of the bound ones. It needs the
    // painted window above, since an empty set would leave nothing to dereference.
    const std::size_t first = *std::min_element(bound.begin(), bound.end());
    // Grabs the row after the first bound one, 10 pixels below its top edge, so the pointer starts
    // inside that row.
    reorder.startDrag(first + 1, view.rowForIndex(first + 1)->get_allocation().get_y() + 10);
    frames.clear();
    const double height = view.get_allocated_height();
    // Down the viewport and then held at the bottom edge, where the list scrolls under the drag.
    for (int step = 0; step < 240; ++step) {
      const auto start = QueueClock::now();
      // The pointer moves 8 pixels a step and is capped 4 pixels above the bottom. In a view 800
      // pixels high it reaches 796 at step 97, so the remaining 143 steps measure scrolling at the
      // edge.
      reorder.moveTo(std::min(height - 4, 20.0 + step * 8.0));
      corvanta::bench::renderNow(screen->window);
      frames.push_back(std::chrono::duration<double, std::milli>(QueueClock::now() - start).count());
    }
    // Ends the drag without a drop while the list still exists.
    reorder.cancel();
    screen.reset();
    corvanta::bench::drainMainLoop();
  }
  std::sort(frames.begin(), frames.end());
  state.counters["steps"] = static_cast<double>(frames.size());
  state.counters["p50_ms"] = corvanta::bench::quantile(frames, 0.50);
  state.counters["p99_ms"] = corvanta::bench::quantile(frames, 0.99);
}

// Main-loop work of one position update (the page's update and the frame it draws), sorted.
std::vector<double> playerPositionFrames(corvanta::state::ProviderContainer& container, std::size_t entries) {
  using namespace corvanta;
  // `entries` must lie between 1 and kQueueEntries: the copy takes a prefix of the shared items,
  // and the middle one becomes current (2,500 of 5,000, or 5 of 10).
  const auto& all = queueItems();
  std::vector<MediaItem> items(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(entries));
  const int at = static_cast<int>(entries / 2);
  playback::PlaybackState::Fields fields{.current = items[static_cast<std::size_t>(at)],
                                         .playing = true,
                                         .duration = std::chrono::seconds(200),
                                         .queue = playback::MediaQueue(items),
                                         .queueIndex = at};
  Gtk::Window window;
  playback::PlayerScreenInputs inputs;
  inputs.userId = "u1";
  auto* page = Gtk::manage(new playback::PlayerScreen(container, inputs));
  window.add(*page);
  window.set_default_size(1100, 760);
  window.show_all();
  // The first state builds the page and its queue before timing starts, so the loop below measures
  // updates alone.
  page->present(playback::PlaybackState(fields));
  corvanta::bench::waitForPaint(window);
  // Clears work left over from opening, which would otherwise land in the first timed frame.
  corvanta::bench::drainMainLoop();
  std::vector<double> frames;
  for (int second = 1; second <= 200; ++second) {
    // Only the position changes between states, and it runs from 1 second to the full 200-second
    // duration. Constructing the PlaybackState falls inside the timed part.
    fields.position = std::chrono::seconds(second);
    const auto start = QueueClock::now();
    page->present(playback::PlaybackState(fields));
    corvanta::bench::renderNow(window);
    frames.push_back(std::chrono::duration<double, std::milli>(QueueClock::now() - start).count());
  }
  std::sort(frames.begin(), frames.end());
  return frames;
}

void BM_PlayerPositionUpdates(benchmark::State& state) {
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  QueueRegistry registry;
  std::vector<double> large, small;
  for (auto _ : state) {
    large = playerPositionFrames(*registry.container, kQueueEntries);
    // Leftovers from the large page are run off here so that they don't inflate the small page's
    // times.
    corvanta::bench::drainMainLoop();
    small = playerPositionFrames(*registry.container, 10);
    corvanta::bench::drainMainLoop();
  }
  state.counters["p99_ms"] = corvanta::bench::quantile(large, 0.99);
  state.counters["small_p99_ms"] = corvanta::bench::quantile(small, 0.99);
  const double smallP99 = corvanta::bench::quantile(small, 0.99);
  // A value near 1 means an update costs about the same whatever the queue length; 0 means the
  // small p99 was zero.
  state.counters["ratio_p99"] = smallP99 > 0 ? corvanta::bench::quantile(large, 0.99) / smallP99 : 0;
}

}  // namespace

// One iteration is enough for each benchmark here, because its body collects many frames itself.
// The unit applies to the reported time; the counters are already in milliseconds.
BENCHMARK(BM_PlayerPositionUpdates)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QueueScrollPages_5k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QueueDrag_5k)->Unit(benchmark::kMillisecond)->Iterations(1);
