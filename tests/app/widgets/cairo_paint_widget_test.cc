#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>

#include "app/widgets/cairo_paint.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/main_loop.h"

namespace corvanta::widgets {
namespace {

// A picture kept on the display paints exactly what its image paints, whatever the scales of the
// image and of the target (media glyphs are drawn at device pixels with no scale of their own); it
// is made once, and an image target takes the image itself.
TEST(KeptOnDisplayWidgetTest, PaintsWhatTheImagePaintsAtAnyScale) {
  Gtk::Window window;
  window.set_default_size(64, 64);
  window.show();
  corvanta::test::drainMainLoop();
  ASSERT_TRUE(window.get_window());
  constexpr int kEdge = 12;  // logical pixels of the target
  const struct {
    const char* name;
    int imagePixels, imageScale, targetScale;
  } cases[] = {
      {"both at 1x", 10, 1, 1},
      {"both at 2x", 20, 2, 2},
      {"device pixels on a 2x target", 20, 1, 2},
      {"a 2x image on a 1x target", 20, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, c.imagePixels, c.imagePixels);
    cairo_surface_set_device_scale(image->cobj(), c.imageScale, c.imageScale);
    {
      // A soft disc over a corner of a second colour: edges of every level.
      auto draw = Cairo::Context::create(image);
      draw->set_source_rgba(0.9, 0.2, 0.1, 0.6);
      draw->rectangle(0, 0, 3, 3);
      draw->fill();
      draw->set_source_rgba(0.1, 0.3, 0.8, 0.9);
      draw->arc(5.3, 4.7, 3.6, 0, 2 * M_PI);
      draw->fill();
    }
    image->flush();
    // Painted at (1, 2) on a window's surface (on X a pixmap), read back through an image.
    const auto painted = [&](const Cairo::RefPtr<Cairo::Surface>& source) {
      auto display = window.get_window()->create_similar_surface(Cairo::CONTENT_COLOR_ALPHA, kEdge, kEdge);
      cairo_surface_set_device_scale(display->cobj(), c.targetScale, c.targetScale);
      auto cr = Cairo::Context::create(display);
      auto shown = source ? source : keptOnDisplay(cr, image);
      cr->set_source(shown, 1, 2);
      cr->paint();
      auto copy = scaledImageSurface(kEdge, kEdge, c.targetScale);
      auto read = Cairo::Context::create(copy);
      read->set_source(display, 0, 0);
      read->paint();
      copy->flush();
      return std::pair{shown, std::string(reinterpret_cast<const char*>(copy->get_data()),
                                           static_cast<std::size_t>(copy->get_stride()) * copy->get_height())};
    };
    const auto [kept, keptPixels] = painted({});
    EXPECT_NE(kept, Cairo::RefPtr<Cairo::Surface>(image));
    EXPECT_EQ(keptPixels, painted(image).second);
    // Kept: the second paint takes the same copy.
    EXPECT_EQ(painted({}).first, kept);
  }
  auto onImage = Cairo::Context::create(scaledImageSurface(kEdge, kEdge, 1));
  auto image = scaledImageSurface(4, 4, 1);
  EXPECT_EQ(keptOnDisplay(onImage, image), Cairo::RefPtr<Cairo::Surface>(image));
}

}  // namespace
}  // namespace corvanta::widgets
