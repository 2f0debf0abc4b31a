// Wrapped painted text starts at the widget's start edge whatever the direction of its own letters.

#include "app/widgets/drawn_text.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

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

// The pixels of one line painted in a 120-wide box of a 200-wide area; `prepare` runs first.
std::vector<unsigned char> paintedLine(Gtk::Widget& host, DrawnText& drawn) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 200, 30);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgb(0, 0, 0);
  drawn.paint(cr, host, 40, 0, 120);
  surface->flush();
  const unsigned char* data = surface->get_data();
  return std::vector<unsigned char>(data, data + surface->get_stride() * 30);
}

TEST(DrawnTextTest, ALineShapedAheadAtItsWidthPaintsAsOneShapedAtThePaint) {
  struct Case {
    Gtk::TextDirection direction;
    const char* shown;  // before: the text a recycled row showed
    const char* text;
  };
  // Cut and uncut texts of both directions, in both widget directions.
  for (const Case& c : {Case{Gtk::TEXT_DIR_LTR, "Short", "A title far too long for the box it is painted in"},
                        Case{Gtk::TEXT_DIR_LTR, "A title far too long for the box", "Short"},
                        Case{Gtk::TEXT_DIR_RTL, "Short", "موسیقی سنتی ایرانی با عنوانی بسیار بلند"},
                        Case{Gtk::TEXT_DIR_RTL, "موسیقی سنتی ایرانی با عنوانی بسیار بلند", "Short"},
                        Case{Gtk::TEXT_DIR_RTL, "آوا", "A title far too long for the box it is painted in"}}) {
    Gtk::Label host;
    host.set_direction(c.direction);
    DrawnText plain(theme::TextRole::bodyMedium);
    plain.setText(c.text);
    DrawnText ahead(theme::TextRole::bodyMedium);
    ahead.setText(c.shown);
    ahead.shapeAt(host, 120);
    ahead.setText(c.text);
    ahead.shapeAt(host, 120);
    EXPECT_EQ(paintedLine(host, ahead), paintedLine(host, plain)) << c.text;
  }
}

}  // namespace
}  // namespace corvanta::widgets
