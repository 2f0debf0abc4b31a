#include "tests/support/test_environment.h"

#include <glib.h>

#include <string>

namespace corvanta::test {

void prepareEnvironment() {
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  g_setenv("GIO_USE_VFS", "local", TRUE);
  g_autofree char* root = g_dir_make_tmp("corvanta-test-home-XXXXXX", nullptr);
  if (!root) return;
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    std::string dir = std::string(root) + "/" + name;
    g_mkdir_with_parents(dir.c_str(), 0700);
    g_setenv(name, dir.c_str(), TRUE);
  }
}

}  // namespace corvanta::test
