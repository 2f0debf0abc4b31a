// The gallery: renders every screen the gallery cases draw, in English and Persian, light and dark,
// and saves the pictures to CORVANTA_GALLERY_DIR (`make gallery`). It runs under the display and
// session bus that xvfb-run and dbus-run-session give, like the widget tests.

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "tests/support/main_loop.h"
#include "tests/support/test_environment.h"

namespace {

class DrainAfterEachCase : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { corvanta::test::drainMainLoop(); }
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const char* dir = std::getenv("CORVANTA_GALLERY_DIR");
  if (!dir || !*dir) {
    std::fprintf(stderr, "set CORVANTA_GALLERY_DIR to the folder the pictures go to (make gallery does)\n");
    return 2;
  }
  if (g_mkdir_with_parents(dir, 0755) != 0) {
    std::perror(dir);
    return 1;
  }
  corvanta::test::prepareEnvironment();
  // Only the gallery's cases: the same sources hold the widget tests, which this program leaves out.
  GTEST_FLAG_SET(filter, "*.Gallery_*");
  testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "the gallery needs a display: run it under xvfb-run (make gallery does)\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  testing::UnitTest::GetInstance()->listeners().Append(new DrainAfterEachCase);
  return RUN_ALL_TESTS();
}
