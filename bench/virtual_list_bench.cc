// Long lists under a real X display (run under xvfb-run): the virtualized list against a
// GtkTreeView over a GtkListStore, both with 100,000 two-line media rows.
//
//   BM_Show*_100k        build the widget over the screen's 100,000 records, show it and paint
//                        the first frame; counters: heap_MB (heap in use while shown, over the
//                        heap before). The records exist before (the screen's state holds them):
//                        the TreeView copies them into its ListStore, the virtual list reads
//                        them through a snapshot model. BM_ShowVirtualListOwnCopy_100k gives the
//                        list its own copy of the records, as a ListStore has.
//   BM_ScrollPages*_100k scroll from the first row to the last a page at a time; each page is
//                        one frame of main-loop work (scroll handlers, layout, paint);
//                        counters: p50_ms, p99_ms, max_ms, pages, paints (of the view).

#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/gtk_frames.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"

namespace {

using corvanta::bench::displayReady;
using corvanta::bench::renderNow;
using corvanta::bench::waitForPaint;
const auto drain = corvanta::bench::drainMainLoop;

using corvanta::widgets::RowFactory;
using corvanta::widgets::ListModelOf;
using corvanta::widgets::SnapshotListModel;
using corvanta::widgets::VectorListModel;
using corvanta::widgets::VirtualList;
using Clock = std::chrono::steady_clock;

// At 56 px a row, an 800 px page spans a little over 14 rows (800 / 56 ≈ 14.3), so a list that
// builds only the rows in view needs very few widgets for these 100,000 records.
constexpr std::size_t kRows = 100'000;
constexpr int kRowHeight = 56;
constexpr int kWidth = 480;
constexpr int kHeight = 800;

struct Track {
  std::string title;
  std::string subtitle;
};

// The texts depend on the index alone, so every run measures the same data. Row 1000 gets "Artist
// 23 · 3:10": 1000 % 977 is 23, and 10 + 1000 % 50 is 10, which keeps the seconds at two digits
// (10 to 59).
std::vector<Track> makeTracks() {
  std::vector<Track> out;
  out.reserve(kRows);
  for (std::size_t i = 0; i < kRows; ++i) {
    out.push_back({"Track title number " + std::to_string(i), "Artist " + std::to_string(i % 977) + " · 3:" +
                                                                   std::to_string(10 + i % 50)});
  }
  return out;
}

// The screen's records, loaded before any list is built.
const std::shared_ptr<const std::vector<Track>>& tracks() {
  // Built on the first call and kept for the rest of the process. The records are const, so all
  // screens can share this one vector.
  static const auto records = std::make_shared<const std::vector<Track>>(makeTracks());
  return records;
}


// Counts both the chunks in use in the arenas and the blocks malloc mapped on their own. Large
// vectors usually land in the second group, so leaving out hblkhd would miss them.
std::size_t heapInUse() {
  const auto info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

class TrackRows : public RowFactory {
 public:
  explicit TrackRows(std::shared_ptr<ListModelOf<Track>> model) : model_(std::move(model)) {}
  // The labels are managed, so the box deletes them with itself. The box is returned unmanaged,
  // and its lifetime is up to the caller.
  Gtk::Widget* createRow() override {
    auto* box = new Gtk::Box(Gtk::ORIENTATION_VERTICAL);
    auto* title = Gtk::manage(new Gtk::Label());
    auto* subtitle = Gtk::manage(new Gtk::Label());
    title->set_xalign(0);
    subtitle->set_xalign(0);
    title->set_ellipsize(Pango::ELLIPSIZE_END);
    subtitle->set_ellipsize(Pango::ELLIPSIZE_END);
    box->pack_start(*title, false, false);
    box->pack_start(*subtitle, false, false);
    box->show_all();
    return box;
  }
  void bindRow(Gtk::Widget& row, std::size_t index) override {
    const auto& track = model_->itemAt(index);
    // Children come back in packing order, title first. The casts are unchecked, so a change to
    // the widgets in createRow must be matched here.
    auto children = static_cast<Gtk::Box&>(row).get_children();
    static_cast<Gtk::Label*>(children[0])->set_text(track.title);
    static_cast<Gtk::Label*>(children[1])->set_text(track.subtitle);
  }
  std::string accessibleName(std::size_t index) const override { return model_->itemAt(index).title; }

 private:
  std::shared_ptr<ListModelOf<Track>> model_;
};

// Each screen: a window with a scrolled window holding the list.
template <bool ownCopy>
struct VirtualScreen {
  VirtualScreen() {
    std::shared_ptr<ListModelOf<Track>> model;
    if constexpr (ownCopy) {
      model = std::make_shared<VectorListModel<Track>>(*tracks());
    } else {
      model = std::make_shared<SnapshotListModel<Track>>(tracks());
    }
    list = Gtk::manage(new VirtualList());
    list->setRowHeight(kRowHeight);
    list->setModel(model);
    // The list and the factory share one model, so the index given to bindRow refers to the same
    // records the list counts.
    list->setFactory(std::make_shared<TrackRows>(model));
    scroller.add(*list);
    window.add(scroller);
    window.set_default_size(kWidth, kHeight);
    window.show_all();
    // Connected ahead of the default handler (the final false). Returning false lets the normal
    // drawing go on. The lambda keeps `this`, so the screen must stay where it was built; the
    // benchmarks hold it by unique_ptr.
    list->signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>&) { ++paints; return false; }, false);
  }
  // Members are destroyed in reverse order: the window goes first, then the scroller that holds
  // the managed list.
  int paints = 0;
  VirtualList* list = nullptr;
  Gtk::ScrolledWindow scroller;
  Gtk::Window window;
};

struct TreeViewScreen {
  TreeViewScreen() {
    // The column record is needed only while the store is created and filled: the store keeps the
    // column types, and the view's attributes keep the column numbers.
    Gtk::TreeModelColumnRecord columns;
    Gtk::TreeModelColumn<Glib::ustring> title, subtitle;
    columns.add(title);
    columns.add(subtitle);
    store = Gtk::ListStore::create(columns);
    for (const auto& track : *tracks()) {
      auto row = *store->append();
      row[title] = track.title;
      row[subtitle] = track.subtitle;
    }
    view.set_model(store);
    view.set_headers_visible(false);
    view.set_fixed_height_mode(true);  // the TreeView's fastest setup
    // The two texts stand side by side here, 240 px each, not stacked as in the virtual list's
    // rows.
    for (auto* column : {&title, &subtitle}) {
      auto* viewColumn = Gtk::manage(new Gtk::TreeViewColumn());
      auto* cell = Gtk::manage(new Gtk::CellRendererText());
      viewColumn->pack_start(*cell);
      viewColumn->add_attribute(cell->property_text(), *column);
      // Fixed height mode, set above, requires every column to have fixed sizing, so this must
      // come before append_column.
      viewColumn->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
      viewColumn->set_fixed_width(kWidth / 2);
      view.append_column(*viewColumn);
    }
    scroller.add(view);
    window.add(scroller);
    window.set_default_size(kWidth, kHeight);
    window.show_all();
    view.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>&) { ++paints; return false; }, false);
  }
  int paints = 0;
  Glib::RefPtr<Gtk::ListStore> store;
  Gtk::TreeView view;
  Gtk::ScrolledWindow scroller;
  Gtk::Window window;
};

// Screen must be default-constructible, show itself when built and have a `window` member.
// Scrolling also needs `scroller` and `paints`.
template <typename Screen>
void showBench(benchmark::State& state) {
  if (!displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  double heapMb = 0;
  // Loads the shared records before the first measurement, so neither their time nor their memory
  // is charged to the first screen.
  tracks();
  for (auto _ : state) {
    // Finish pending main-loop work and give free memory back before taking the baseline, so
    // leftovers of the previous screen do not blur this one's figures.
    drain();
    malloc_trim(0);
    const std::size_t before = heapInUse();
    const auto start = Clock::now();
    auto screen = std::make_unique<Screen>();
    waitForPaint(screen->window);
    const auto end = Clock::now();
    // Read after the clock has stopped but while the screen is still alive, so the figure is what
    // the shown widget holds and the measuring costs no time.
    heapMb = static_cast<double>(heapInUse() - before) / (1024.0 * 1024.0);
    // The time reported is this span alone, from construction to first paint. Teardown stays
    // outside it, which is why these benchmarks are registered with UseManualTime.
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    screen.reset();
    drain();
  }
  state.counters["heap_MB"] = heapMb;
}

template <typename Screen>
Glib::RefPtr<Gtk::Adjustment> adjustmentOf(Screen& screen) {
  return screen.scroller.get_vadjustment();
}

template <typename Screen>
void scrollBench(benchmark::State& state) {
  if (!displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  std::vector<double> frames;
  int paints = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto screen = std::make_unique<Screen>();
    waitForPaint(screen->window);
    auto adjustment = adjustmentOf(*screen);
    frames.clear();
    // The first paint is done by now. Subtracting this count leaves only the paints caused by
    // scrolling.
    const int paintsBefore = screen->paints;
    state.ResumeTiming();
    // The last step is cut short so that it ends exactly at the bottom, which also ends the loop.
    // With an upper bound of 2000 and a page of 800 the value goes 0, 800, 1200: two frames.
    while (adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper()) {
      const auto start = Clock::now();
      // Setting the value runs the scroll handlers at once, so they fall inside the timed frame
      // together with layout and paint.
      adjustment->set_value(std::min(adjustment->get_value() + adjustment->get_page_size(),
                                     adjustment->get_upper() - adjustment->get_page_size()));
      renderNow(screen->window);
      frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.PauseTiming();
    paints = screen->paints - paintsBefore;
    // Destroyed while timing is paused, so the teardown is not part of the iteration's time.
    screen.reset();
    drain();
    state.ResumeTiming();
  }
  // Both the percentiles and the maximum (the last element) rely on this order. If everything fits
  // on one page there are no frames, and no counters are set.
  std::sort(frames.begin(), frames.end());
  if (frames.empty()) return;
  // The index is rounded down and held to the last frame: with 150 frames, p50 is frames[75] and
  // p99 is frames[148].
  auto at = [&](double q) { return frames[std::min(frames.size() - 1, static_cast<std::size_t>(q * frames.size()))]; };
  state.counters["pages"] = static_cast<double>(frames.size());
  state.counters["paints"] = paints;  // the view painted once per page
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = frames.back();
}

void BM_ShowVirtualList_100k(benchmark::State& state) { showBench<VirtualScreen<false>>(state); }
void BM_ShowVirtualListOwnCopy_100k(benchmark::State& state) { showBench<VirtualScreen<true>>(state); }
void BM_ShowTreeView_100k(benchmark::State& state) { showBench<TreeViewScreen>(state); }
void BM_ScrollPagesVirtualList_100k(benchmark::State& state) { scrollBench<VirtualScreen<false>>(state); }
void BM_ScrollPagesTreeView_100k(benchmark::State& state) { scrollBench<TreeViewScreen>(state); }

BENCHMARK(BM_ShowVirtualList_100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShowVirtualListOwnCopy_100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShowTreeView_100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
// A single iteration is one full pass over the list, which already gives many frames. `frames` is
// cleared on each iteration, so with more of them only the last pass would be reported.
BENCHMARK(BM_ScrollPagesVirtualList_100k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScrollPagesTreeView_100k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
