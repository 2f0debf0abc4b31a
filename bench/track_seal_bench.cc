// New track seals as a list shows them under a real X display (run under xvfb-run): each frame of a
// drawing area paints seals of ids never shown before, as rows scrolled into view do.
//
//   BM_TrackSealNew/0  main-thread CPU per new 40 px seal (radius 8, audio) bound and painted, in
//                      µs: per_seal_us; /1 the same drawn ahead at bind, the bind counted too
//   BM_TrackSealPixels the pixels of one seal on a plain image (drawTrackSeal): its time
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/domain/artwork/track_seal_geometry.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/track_seal.h"
#include "bench/gtk_frames.h"

namespace {

class SealArea : public Gtk::DrawingArea {
 public:
  SealArea() {
    for (int i = 0; i < kSeals; ++i) painters_.emplace_back("", false, 8);
  }
  static constexpr int kSeals = 12;
  // Binds the next ids as rows do: reseeded, then (`prepared`) drawn ahead, in main-thread CPU.
  void next(bool prepared) {
    const double start = corvanta::bench::threadCpuMs();
    for (auto& painter : painters_) {
      painter.reseed("m" + std::to_string(serial_++), false);
      if (prepared) painter.prepare(*this, 40, 40);
    }
    cpuMs += corvanta::bench::threadCpuMs() - start;
  }
  double cpuMs = 0;  // binding and painting

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double start = corvanta::bench::threadCpuMs();
    for (std::size_t i = 0; i < painters_.size(); ++i) painters_[i].paint(cr, *this, 0, 44.0 * i, 40, 40);
    cpuMs += corvanta::bench::threadCpuMs() - start;
    return true;
  }

 private:
  std::vector<corvanta::widgets::TrackSealPainter> painters_;
  long serial_ = 0;
};

void BM_TrackSealNew(benchmark::State& state) {
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  Gtk::Window window;
  SealArea area;
  area.set_size_request(48, SealArea::kSeals * 44);
  window.add(area);
  window.show_all();
  corvanta::bench::waitForPaint(window);
  long seals = 0;
  area.cpuMs = 0;
  for (auto _ : state) {
    for (int frame = 0; frame < 3000; ++frame) {
      area.next(state.range(0) != 0);
      // The rows' layout, off this count: the worker's time to draw them.
      if (state.range(0) != 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
      area.queue_draw();
      corvanta::bench::renderNow(window);
      seals += SealArea::kSeals;
    }
  }
  state.counters["per_seal_us"] = area.cpuMs * 1000 / static_cast<double>(seals);
}

void BM_TrackSealPixels(benchmark::State& state) {
  auto image = corvanta::widgets::scaledImageSurface(40, 40, 1);
  std::uint32_t seed = 1;
  for (auto _ : state) {
    corvanta::widgets::drawTrackSeal(image, corvanta::artwork::seedOf("m" + std::to_string(seed++)), false, true, 8);
  }
}

}  // namespace

// 0: painted as bound; 1: drawn ahead at bind, painted after a pause as long as the rows' layout.
BENCHMARK(BM_TrackSealNew)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1);
BENCHMARK(BM_TrackSealPixels)->Unit(benchmark::kMicrosecond);
