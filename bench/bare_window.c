/* The cold-start benchmark's baselines, a program of their own that links only GTK, so that the
 * baselines load nothing of the application's dependencies:
 *
 *   corvanta_bench_bare_window                 a bare GTK application window of 1280 x 720
 *   corvanta_bench_bare_window --with-player   the same, after opening libmpv as the program does
 *   corvanta_bench_bare_window --load-player   only opens libmpv and exits
 *
 * libmpv is opened the way the program opens it: by its usual names, at run time. */

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>

static void open_player_library(void) {
  static const char* const names[] = {"libmpv.so", "libmpv.so.2", "libmpv.so.1"};
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    if (dlopen(names[i], RTLD_NOW | RTLD_LOCAL)) return;
  }
  _Exit(3);
}

static void activate(GtkApplication* application, gpointer unused) {
  (void)unused;
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_widget_show(window);
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (strcmp(mode, "--load-player") == 0) {
    open_player_library();
    return 0;
  }
  if (strcmp(mode, "--with-player") == 0) open_player_library();
  GtkApplication* application = gtk_application_new("org.corvanta.bench.bare", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(activate), NULL);
  /* The mode is ours, not GApplication's. */
  const int status = g_application_run(G_APPLICATION(application), 1, argv);
  g_object_unref(application);
  return status;
}
