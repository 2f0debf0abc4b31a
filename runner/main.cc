#include <glib.h>
#include <gtk/gtk.h>

#include <clocale>

#include "runner/my_application.h"

namespace {
// A launch that another launch beat to the bus name starts again; more than a few such races in a
// row is no race but a fault.
constexpr int kLaunchAttempts = 4;
}  // namespace

int main(int argc, char** argv) {
  // The locale is set once, here, before any thread runs (the session bus's worker starts with the
  // first launch, and GTK would set it again at its start): numbers are written the C way, which
  // libmpv needs.
  setlocale(LC_ALL, "");
  setlocale(LC_NUMERIC, "C");
  gtk_disable_setlocale();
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
