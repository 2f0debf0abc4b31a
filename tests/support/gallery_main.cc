// The gallery: renders every screen the gallery cases draw, in English and Persian, light and dark,
// and saves the pictures to CORVANTA_GALLERY_DIR (`make gallery`). It runs under the display and
// session bus that xvfb-run and dbus-run-session give, like the widget tests.

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/widgets/small_views.h"
#include "tests/support/main_loop.h"
#include "tests/support/child_environment.h"
#include "tests/support/test_environment.h"
#include "tests/support/test_paths.h"

namespace {

// Each case starts left to right, as the program does in English, whatever the case before left;
// and with the pointer off every window, so that no row under it is drawn hovered. The display is
// larger than the desktop window (the Makefile's xvfb-run), and windows open at its top left.
class PrepareEachCase : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
    GdkDisplay* display = gdk_display_get_default();
    GdkScreen* screen = gdk_display_get_default_screen(display);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkRectangle area{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, 0), &area);
    gdk_device_warp(pointer, screen, area.x + area.width - 1, area.y + area.height - 1);
    gdk_display_sync(display);
  }
  void OnTestEnd(const testing::TestInfo&) override { corvanta::test::drainMainLoop(); }
};

// A critical message (a failed check of an argument, such as a call on a widget already gone), or a
// gadget drawn with a negative size, fails the case that logged it: the gallery's pictures are the
// program's screens, and these are faults in them. Read where every message ends, whether logged
// through a handler or structured (as the toolkit logs some), and written as GLib writes it.
GLogWriterOutput failOnCritical(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  const char* domain = "";
  const char* message = "";
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].value) domain = static_cast<const char*>(fields[i].value);
    if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].value) message = static_cast<const char*>(fields[i].value);
  }
  const bool critical = (level & G_LOG_LEVEL_CRITICAL) != 0;
  const bool negativeGadget = (level & G_LOG_LEVEL_WARNING) && std::strstr(message, "negative dimensions");
  if ((critical || negativeGadget) && testing::UnitTest::GetInstance()->current_test_info())
    ADD_FAILURE() << domain << (critical ? "-CRITICAL: " : "-WARNING: ") << message;
  return g_log_writer_default(level, fields, count, data);
}

}  // namespace

int main(int argc, char** argv) {
  corvanta::test::prepareLocale();
  const char* dir = std::getenv("CORVANTA_GALLERY_DIR");
  if (!dir || !*dir) {
    std::fprintf(stderr, "set CORVANTA_GALLERY_DIR to the folder the pictures go to (make gallery does)\n");
    return 2;
  }
  if (g_mkdir_with_parents(dir, 0755) != 0) {
    std::perror(dir);
    return 1;
  }
  g_log_set_writer_func(failOnCritical, nullptr, nullptr);  // before anything is logged
  corvanta::test::prepareEnvironment();
  // Only the gallery's cases: the same sources hold the widget tests, which this program leaves out.
  GTEST_FLAG_SET(filter, "*.Gallery_*");
  testing::InitGoogleTest(&argc, argv);
  gtk_disable_setlocale();  // set above, before any thread
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "the gallery needs a display: run it under xvfb-run (make gallery does)\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  // The program's images and icons, as its root view sets them at start: the brand mark and the
  // kit's own icons are drawn from them.
  const std::string assets = corvanta::test::sourceDir() + "/assets";
  corvanta::widgets::setAssetsDirectory(assets);
  Gtk::IconTheme::get_default()->append_search_path(assets + "/icons");
  testing::UnitTest::GetInstance()->listeners().Append(new PrepareEachCase);
  return RUN_ALL_TESTS();
}
