// The favourite mark's icons load from the program's own icons as symbolic icons that take the
// colour they are painted in, and the three are told apart by their ink.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>

#include "app/domain/theme/favorite_icons.h"
#include "tests/support/test_paths.h"

namespace corvanta::theme {
namespace {

// How much of the icon, rendered at 32 pixels in red, is ink; -1 when it cannot be loaded.
double favoriteIconInk(const std::string& name) {
  auto icons = Gtk::IconTheme::create();
  icons->set_search_path({corvanta::test::sourceDir() + "/assets/icons"});
  Gtk::IconInfo info = icons->lookup_icon(name, 32, Gtk::ICON_LOOKUP_FORCE_SIZE);
  if (!info) return -1;
  bool symbolic = false;
  Glib::RefPtr<Gdk::Pixbuf> pixels = info.load_symbolic(Gdk::RGBA("#ff0000"), Gdk::RGBA(), Gdk::RGBA(), Gdk::RGBA(), symbolic);
  if (!pixels || !symbolic || !pixels->get_has_alpha()) return -1;
  double ink = 0;
  const int stride = pixels->get_rowstride();
  const guint8* data = pixels->get_pixels();
  for (int y = 0; y < pixels->get_height(); ++y)
    for (int x = 0; x < pixels->get_width(); ++x) {
      const guint8* p = data + y * stride + x * 4;
      // Painted in the colour asked for, whatever the file's own fill.
      if (p[3] > 128) {
        EXPECT_GT(p[0], 200) << name;
        EXPECT_LT(p[1], 60) << name;
      }
      ink += p[3] / 255.0;
    }
  return ink / (pixels->get_width() * pixels->get_height());
}

TEST(FavoriteIcons, TheFilledOutlinedAndBrokenHeartsShipAsSymbolicIcons) {
  const double filled = favoriteIconInk(favoriteIcon(true));
  const double outlined = favoriteIconInk(favoriteIcon(false));
  const double broken = favoriteIconInk(kUnfavoriteIcon);
  ASSERT_GT(filled, 0.2);
  ASSERT_GT(outlined, 0.05);
  ASSERT_GT(broken, 0.2);
  // The outline leaves the heart's middle empty; the crack takes a little of the filled heart.
  EXPECT_LT(outlined, filled * 0.7);
  EXPECT_LT(broken, filled * 0.97);
}

}  // namespace
}  // namespace corvanta::theme
