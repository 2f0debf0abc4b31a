#include "features/authentication/presentation/qr_code_view.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "tests/app/widgets/design_test_support.h"

namespace corvanta::authentication {
namespace {

TEST(QrCodeViewTest, TheSmallestVersionAtLevelMHoldsTheText) {
  EXPECT_EQ(encodeQrSymbol("abcdefghijklmn")->modules, 21);   // 14 bytes: version 1
  EXPECT_EQ(encodeQrSymbol("abcdefghijklmno")->modules, 25);  // 15 bytes: version 2
  EXPECT_EQ(encodeQrSymbol("1234567890123456789012345678901234")->modules, 21);  // 34 digits
  EXPECT_EQ(encodeQrSymbol("HELLO WORLD 1234567")->modules, 21);  // 19 alphanumeric characters
  EXPECT_EQ(encodeQrSymbol("hello world 1234567")->modules, 25);  // the same as bytes
  // Far more than version 40 holds at level M.
  EXPECT_FALSE(encodeQrSymbol(std::string(3000, 'x')).has_value());
}

// The colour of one pixel of a widget drawn on its own.
struct Rgb {
  int r, g, b;
};
Rgb pixelAt(Gtk::Widget& widget, int x, int y) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, widget.get_allocated_width(),
                                             widget.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(widget.gobj(), cr->cobj());
  surface->flush();
  const unsigned char* p = surface->get_data() + y * surface->get_stride() + x * 4;
  return {p[2], p[1], p[0]};
}

TEST(QrCodeViewTest, DrawsBlackModulesOnWhiteWithAFourModuleQuietZoneInAnyTheme) {
  Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = true;
  auto* view = Gtk::make_managed<QrCodeView>("https://example.org/login?token=0123456789abcdef", 220, "QR label");
  auto window = test::showInWindow(*view, 220, 220);
  const int n = view->symbol()->modules;
  const double m = QrCodeView::moduleSize(220, n);
  EXPECT_DOUBLE_EQ(QrCodeView::moduleSize(220, 37), 220.0 / 45);
  // The quiet zone is white; the finder pattern's corner module (always dark) starts at 4 modules.
  const Rgb quiet = pixelAt(*view, static_cast<int>(4 * m) - 2, static_cast<int>(4 * m) - 2);
  EXPECT_EQ(quiet.r + quiet.g + quiet.b, 3 * 255);
  const Rgb corner = pixelAt(*view, static_cast<int>(4 * m) + 1, static_cast<int>(4 * m) + 1);
  EXPECT_EQ(corner.r + corner.g + corner.b, 0);
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(view->gobj()))), "QR label");
  EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(GTK_WIDGET(view->gobj()))), ATK_ROLE_IMAGE);
  Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = false;
}

}  // namespace
}  // namespace corvanta::authentication
