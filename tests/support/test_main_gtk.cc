// GoogleTest main for widget tests: GTK and gtkmm started on the display that xvfb-run gives.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <clocale>
#include <cstdio>

#include "tests/support/main_loop.h"
#include "tests/support/child_environment.h"
#include "tests/support/test_environment.h"

namespace {

// The tests of a share run in one process: what a test left queued on the main loop runs at its
// own end, so a fault shows under that test's name rather than in whichever test runs next.
// Each test starts left to right, as the program does in English: a test that turned the process's
// direction and stopped at a failed assertion before turning it back would change the next ones.
class DrainAfterEachTest : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR); }
  void OnTestEnd(const testing::TestInfo&) override { corvanta::test::drainMainLoop(); }
};

}  // namespace

int main(int argc, char** argv) {
  corvanta::test::prepareLocale();
  corvanta::test::prepareEnvironment();
  testing::InitGoogleTest(&argc, argv);
  // The locale is set above, before any thread; GTK would set it again once it starts.
  gtk_disable_setlocale();
  // Many test processes connect to one X server at once; a busy server can refuse a connection for
  // a moment, so a refused first try is not yet a missing display.
  bool started = false;
  for (int attempt = 0; attempt < 20 && !started; ++attempt) {
    if (attempt > 0) g_usleep(100 * 1000);
    started = gtk_init_check(&argc, &argv);
  }
  if (!started) {
    std::fprintf(stderr, "widget tests need a display: run them under xvfb-run\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  testing::UnitTest::GetInstance()->listeners().Append(new DrainAfterEachTest);
  return RUN_ALL_TESTS();
}
