// GoogleTest main for widget tests: GTK and gtkmm started on the display that xvfb-run gives.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <clocale>
#include <cstdio>

#include "tests/support/test_environment.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  corvanta::test::prepareEnvironment();
  testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "widget tests need a display: run them under xvfb-run\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  return RUN_ALL_TESTS();
}
