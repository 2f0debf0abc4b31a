// One-line texts that rows paint themselves (widgets::DrawnText), under a real X display (run
// under xvfb-run): the cost of one text bound to a row, shaped at its width and painted.
//
//   BM_DrawnTextShapePaint  a queue row's title and artist line, each new to the text: shaped
//                           at the row's width, then painted; counters: us_per_text (thread CPU)
//   BM_DrawnTextCutPaint    the same for texts too long for the width, cut with an ellipsis
//   BM_DrawnTextNewWordsPaint  the same for texts of words seen nowhere else (far more of them
//                           than a font keeps shaped)
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "app/widgets/drawn_text.h"
#include "bench/gtk_frames.h"

namespace {

double threadMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Titles and artist lines of made-up words, each text's own.
void newWords(std::vector<std::string>& titles, std::vector<std::string>& artists) {
  static const char* const syllables[] = {"ka", "lo", "mer", "vin", "sa", "tor", "bel", "qu",
                                          "ni", "ros", "fa", "dun", "pe", "gal", "ti", "wex"};
  std::uint32_t seed = 12345;
  auto word = [&] {
    std::string out;
    for (int i = 0; i < 4; ++i) {
      seed = seed * 1664525u + 1013904223u;
      out += syllables[(seed >> 16) % 16];
    }
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
  };
  for (int i = 0; i < 6000; ++i) {
    titles.push_back(word() + " " + word() + " " + word());
    artists.push_back(word() + " " + word() + " · 3:" + std::to_string(10 + i % 50));
  }
}

void shapeAndPaint(benchmark::State& state, int width, const std::string& tail, bool madeUp = false) {
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  Gtk::Window window;
  Gtk::Label host;
  window.add(host);
  window.show_all();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 600, 60);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgb(0.9, 0.9, 0.9);
  std::vector<std::string> titles, artists;
  if (madeUp) newWords(titles, artists);
  for (int i = 0; !madeUp && i < 977; ++i) {
    titles.push_back("Track title number " + std::to_string(4000 + i) + tail);
    artists.push_back("Artist " + std::to_string(i) + " · 3:" + std::to_string(10 + i % 50) + tail);
  }
  std::size_t next = 0;
  double cpu = 0;
  std::size_t texts = 0;
  for (auto _ : state) {
    const double start = threadMs();
    for (int row = 0; row < 11; ++row, ++next) {
      corvanta::widgets::DrawnText title(corvanta::theme::TextRole::bodyMedium);
      corvanta::widgets::DrawnText artist(corvanta::theme::TextRole::bodySmall);
      title.setText(titles[next % titles.size()]);
      artist.setText(artists[next % artists.size()]);
      title.shapeAt(host, width);
      artist.shapeAt(host, width);
      title.paint(cr, host, 10, 4, width);
      artist.paint(cr, host, 10, 28, width);
      texts += 2;
    }
    cpu += threadMs() - start;
  }
  state.counters["us_per_text"] = texts ? cpu * 1e3 / static_cast<double>(texts) : 0;
}

void BM_DrawnTextShapePaint(benchmark::State& state) { shapeAndPaint(state, 400, ""); }
void BM_DrawnTextCutPaint(benchmark::State& state) {
  shapeAndPaint(state, 120, " and a tail far longer than the row it is painted in");
}

void BM_DrawnTextNewWordsPaint(benchmark::State& state) { shapeAndPaint(state, 400, "", true); }

}  // namespace

BENCHMARK(BM_DrawnTextShapePaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawnTextCutPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawnTextNewWordsPaint)->Unit(benchmark::kMicrosecond);
