#include <glib.h>

#include "runner/my_application.h"

namespace {
// A launch that another launch beat to the bus name starts again; more than a few such races in a
// row is no race but a fault.
constexpr int kLaunchAttempts = 4;
}  // namespace

int main(int argc, char** argv) {
  for (int attempt = 1;; ++attempt) {
    g_autoptr(MyApplication) app = my_application_new();
    int status = g_application_run(G_APPLICATION(app), argc, argv);
    if (!my_application_launch_again(app)) return status != 0 ? status : my_application_exit_status(app);
    if (attempt == kLaunchAttempts) {
      g_warning("No running instance took the launch");
      return 1;
    }
  }
}
