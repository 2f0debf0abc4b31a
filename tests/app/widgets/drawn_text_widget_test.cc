// Wrapped painted text starts at the widget's start edge whatever the direction of its own letters.

#include "app/widgets/drawn_text.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>

namespace corvanta::widgets {
namespace {

// The leftmost and rightmost painted columns of `text` wrapped over two lines in a 300-wide area.
std::pair<int, int> paintedColumns(Gtk::TextDirection direction, const std::string& text) {
  Gtk::Label host;
  host.set_direction(direction);
  DrawnText drawn(theme::TextRole::titleSmall);
  drawn.setText(direction == Gtk::TEXT_DIR_RTL ? "Before" : "پیش");
  drawn.setLines(2);
  // A recycled row: the layout made for one text, then given another.
  drawn.heightAt(host, 300);
  drawn.setText(text);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 300, 80);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgb(0, 0, 0);
  drawn.paint(cr, host, 0, 0, 300);
  surface->flush();
  int left = 300, right = -1;
  const unsigned char* data = surface->get_data();
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 300; ++x)
      if (data[y * surface->get_stride() + x * 4 + 3] > 0) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return {left, right};
}

TEST(DrawnTextTest, WrappedTextStartsAtTheWidgetsStartEdge) {
  struct Case {
    Gtk::TextDirection direction;
    const char* text;
  };
  for (const Case& c : {Case{Gtk::TEXT_DIR_LTR, "Broken Uploads"}, Case{Gtk::TEXT_DIR_LTR, "موسیقی سنتی"},
                        Case{Gtk::TEXT_DIR_RTL, "Broken Uploads"}, Case{Gtk::TEXT_DIR_RTL, "موسیقی سنتی"}}) {
    const auto [left, right] = paintedColumns(c.direction, c.text);
    ASSERT_GE(right, 0) << c.text;
    if (c.direction == Gtk::TEXT_DIR_RTL) EXPECT_GT(left, 150) << c.text << " sits at the right";
    else EXPECT_LT(right, 150) << c.text << " sits at the left";
  }
}

}  // namespace
}  // namespace corvanta::widgets
