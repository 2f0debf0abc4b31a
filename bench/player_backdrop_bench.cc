#include <benchmark/benchmark.h>
#include <cairomm/surface.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/main.h>

#include <cstdlib>
#include <string>

#include "features/playback/presentation/artwork_backdrop.h"

namespace {

// A 512 px cover with detail everywhere (as a photo has), saved as JPEG once per run.
const std::string& backdropArtwork() {
  static const std::string path = [] {
    Gtk::Main::init_gtkmm_internals();  // the painter wraps the picture
    std::string p = std::string(g_get_tmp_dir()) + "/corvanta-bench-backdrop-512.jpg";
    GdkPixbuf* art = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 512, 512);
    guchar* px = gdk_pixbuf_get_pixels(art);
    const int stride = gdk_pixbuf_get_rowstride(art);
    unsigned seed = 7;
    for (int y = 0; y < 512; ++y) {
      for (int x = 0; x < 512; ++x) {
        seed = seed * 1103515245u + 12345u;
        guchar* p3 = px + y * stride + x * 3;
        p3[0] = static_cast<guchar>((x * 255 / 512 + (seed >> 24) / 4) & 0xFF);
        p3[1] = static_cast<guchar>((y * 255 / 512) & 0xFF);
        p3[2] = static_cast<guchar>(((x + y) * 255 / 1024 + (seed >> 16) % 32) & 0xFF);
      }
    }
    gdk_pixbuf_save(art, p.c_str(), "jpeg", nullptr, "quality", "90", nullptr);
    g_object_unref(art);
    return p;
  }();
  return path;
}

// The yardstick: decoding the cover at 512 px with gdk-pixbuf alone.
void BM_DecodeArtwork512(benchmark::State& state) {
  const std::string& path = backdropArtwork();
  for (auto _ : state) {
    GdkPixbuf* picture = gdk_pixbuf_new_from_file_at_scale(path.c_str(), 512, 512, TRUE, nullptr);
    benchmark::DoNotOptimize(picture);
    g_object_unref(picture);
  }
}
BENCHMARK(BM_DecodeArtwork512)->Unit(benchmark::kMillisecond);

// The player's backdrop of a 1280 × 720 page from that cover: decode reduced, blur, then paint it
// with its gradient. Goal: at most 1.5 × BM_DecodeArtwork512 in the same run.
void BM_PlayerBackdrop1280x720(benchmark::State& state) {
  const std::string& path = backdropArtwork();
  for (auto _ : state) {
    auto blurred = Glib::wrap(corvanta::playback::decodeBlurredBackdrop(path, 1280, 720));
    auto composed = corvanta::playback::composeBackdrop(blurred, 0xFF3A2B5Cu, 0xFF101014u);
    benchmark::DoNotOptimize(composed->get_data());
  }
}
BENCHMARK(BM_PlayerBackdrop1280x720)->Unit(benchmark::kMillisecond);

// The same, painted onto the page (the drawing GTK does at each frame of the backdrop).
void BM_PlayerBackdrop1280x720Painted(benchmark::State& state) {
  const std::string& path = backdropArtwork();
  auto page = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 1280, 720);
  auto cr = Cairo::Context::create(page);
  for (auto _ : state) {
    auto blurred = Glib::wrap(corvanta::playback::decodeBlurredBackdrop(path, 1280, 720));
    auto composed = corvanta::playback::composeBackdrop(blurred, 0xFF3A2B5Cu, 0xFF101014u);
    corvanta::playback::paintBackdrop(cr, 1280, 720, composed, 0xFF3A2B5Cu, 0xFF101014u);
    page->flush();
  }
}
BENCHMARK(BM_PlayerBackdrop1280x720Painted)->Unit(benchmark::kMillisecond);

}  // namespace
