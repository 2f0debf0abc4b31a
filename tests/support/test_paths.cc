/*
 * Turns path macros set by the build into strings, each made on the first call and kept until
 * exit, so the returned references stay valid.
 */
#include "tests/support/test_paths.h"

namespace corvanta::test {

const std::string& sourceDir() {
  static const std::string dir = CORVANTA_SOURCE_DIR;
  return dir;
}

const std::string& binaryDir() {
  static const std::string dir = CORVANTA_BINARY_DIR;
  return dir;
}

const std::string& bundleDir() {
  static const std::string dir = CORVANTA_BUNDLE_DIR;
  return dir;
}

const std::string& runnerTestBundleDir() {
  static const std::string dir = CORVANTA_BINARY_DIR "/runner_test_bundle";
  return dir;
}

}  // namespace corvanta::test
