#pragma once

#include <string>

namespace corvanta::test {

// Folders of this build, for tests that read the source tree or start built programs. They are
// compiled into one file only, so the other test units stay the same in every clone of the
// repository (and ccache can share them).
const std::string& sourceDir();
const std::string& binaryDir();
const std::string& bundleDir();
const std::string& runnerTestBundleDir();

}  // namespace corvanta::test
