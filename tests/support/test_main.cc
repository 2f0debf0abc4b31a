// GoogleTest main for the unit programs: a default GLib main context that tests spin.

#include <gtest/gtest.h>

#include <clocale>

#include "tests/support/test_environment.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  corvanta::test::prepareEnvironment();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
