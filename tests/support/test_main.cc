// GoogleTest main for the unit programs: a default GLib main context that tests spin.

#include <gtest/gtest.h>

#include <clocale>

#include "tests/support/child_environment.h"
#include "tests/support/test_environment.h"

int main(int argc, char** argv) {
  corvanta::test::prepareLocale();
  corvanta::test::prepareEnvironment();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
