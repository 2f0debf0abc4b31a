/*
 * Checks how a container places small marks over its one main child, using real GTK windows. The
 * first test builds a fresh layer for each alignment and text direction and compares the mark's
 * allocation with expected numbers after layout. The second takes the child through replacement
 * and removal while a mark stays.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/artwork_layer.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/main_loop.h"

namespace corvanta::widgets {
namespace {

struct LayerMarkCase {
  Gtk::Align halign, valign;
  Gtk::TextDirection direction;
  int x, y, width, height;
};

// A 100 × 60 layer with a 20 × 10 mark: the mark sits where an overlay would put it, drawn into the
// layer's window rather than one of its own.
TEST(ArtworkLayerWidgetTest, MarksGoWhereTheirAlignmentSaysWithoutWindowsOfTheirOwn) {
  // START and END follow the text direction; vertical alignments do not. END left-to-right gives x
  // = 100 − 20 = 80 but right-to-left gives 0, CENTER gives y = (60 − 10) / 2 = 25, and FILL takes
  // the layer's whole 60 or 100.
  const LayerMarkCase cases[] = {
      {Gtk::ALIGN_END, Gtk::ALIGN_END, Gtk::TEXT_DIR_LTR, 80, 50, 20, 10},
      {Gtk::ALIGN_END, Gtk::ALIGN_END, Gtk::TEXT_DIR_RTL, 0, 50, 20, 10},
      {Gtk::ALIGN_START, Gtk::ALIGN_CENTER, Gtk::TEXT_DIR_RTL, 80, 25, 20, 10},
      {Gtk::ALIGN_CENTER, Gtk::ALIGN_FILL, Gtk::TEXT_DIR_LTR, 40, 0, 20, 60},
      {Gtk::ALIGN_FILL, Gtk::ALIGN_START, Gtk::TEXT_DIR_LTR, 0, 0, 100, 10},
  };
  for (const LayerMarkCase& c : cases) {
    auto* layer = Gtk::make_managed<ArtworkLayer>();
    auto* art = Gtk::make_managed<Gtk::Label>("art");
    art->set_size_request(100, 60);
    layer->setChild(*art);
    auto* mark = Gtk::make_managed<Gtk::Box>();
    mark->set_size_request(20, 10);
    mark->set_halign(c.halign);
    mark->set_valign(c.valign);
    layer->addMark(*mark);
    layer->set_direction(c.direction);
    // Without this the page would stretch the layer to the window's height, and the values worked
    // out for 60 pixels would not hold.
    layer->set_halign(Gtk::ALIGN_START);
    layer->set_valign(Gtk::ALIGN_START);
    auto* page = Gtk::make_managed<Gtk::Box>();
    page->pack_start(*layer, false, false);
    auto window = corvanta::test::showInWindow(*page, 200, 200);
    corvanta::test::drainMainLoop();

    int x = -1, y = -1;
    ASSERT_TRUE(mark->translate_coordinates(*layer, 0, 0, x, y));
    EXPECT_EQ(x, c.x) << "case " << (&c - cases);
    EXPECT_EQ(y, c.y) << "case " << (&c - cases);
    EXPECT_EQ(mark->get_allocated_width(), c.width);
    EXPECT_EQ(mark->get_allocated_height(), c.height);
    EXPECT_EQ(art->get_allocated_width(), 100);
    EXPECT_EQ(art->get_allocated_height(), 60);
    EXPECT_EQ(mark->get_window(), layer->get_window());
  }
}

// Replacing the child destroys the old one and leaves the marks over the new one.
TEST(ArtworkLayerWidgetTest, ANewChildReplacesTheOldUnderTheMarks) {
  auto* layer = Gtk::make_managed<ArtworkLayer>();
  auto* first = Gtk::make_managed<Gtk::Label>("first");
  layer->setChild(*first);
  gpointer firstAlive = first->gobj();
  // GObject sets this pointer to null when the label is destroyed, so it must be registered before
  // the replacement.
  g_object_add_weak_pointer(G_OBJECT(first->gobj()), &firstAlive);
  auto* mark = Gtk::make_managed<Gtk::Label>("mark");
  layer->addMark(*mark);
  auto* second = Gtk::make_managed<Gtk::Label>("second");
  layer->setChild(*second);
  EXPECT_EQ(firstAlive, nullptr);
  EXPECT_EQ(layer->child(), second);
  EXPECT_EQ(layer->get_children().size(), 2u);
  layer->remove(*second);
  EXPECT_EQ(layer->child(), nullptr);
  // Taken out of the layer, the label has no parent left to destroy it.
  delete second;
  auto window = corvanta::test::showInWindow(*layer, 100, 100);
  EXPECT_TRUE(static_cast<bool>(window->get_window()));
}

}  // namespace
}  // namespace corvanta::widgets
