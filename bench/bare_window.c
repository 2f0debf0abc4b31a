/* The cold-start benchmark's baselines, a program of their own that links only GTK, so that the
 * baselines load nothing of the application's dependencies:
 *
 *   corvanta_bench_bare_window                 a bare GTK application window of 1280 x 720
 *   corvanta_bench_bare_window --with-player   the same, after opening libmpv as the program does
 *   corvanta_bench_bare_window --load-player   only opens libmpv and exits
 *   corvanta_bench_bare_window --with-player-and-library LIBRARY
 *                                              the window with the player that also loads the
 *                                              application library as the engine does, before the
 *                                              window shows, and runs none of it
 *   corvanta_bench_bare_window --play FILE     no window: libmpv alone plays FILE to its default
 *                                              audio output until the process is ended (the
 *                                              playback benchmark's reference)
 *
 * libmpv is opened the way the program opens it: by its usual names, at run time. */

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>

static void* open_player_library(void) {
  static const char* const names[] = {"libmpv.so", "libmpv.so.2", "libmpv.so.1"};
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    void* library = dlopen(names[i], RTLD_NOW | RTLD_LOCAL);
    if (library) return library;
  }
  _Exit(3);
}

/* libmpv alone playing `file` with its own defaults and no video, as a bare player would; never
 * returns. */
static void play_alone(const char* file) {
  void* library = open_player_library();
  void* (*create)(void) = (void* (*)(void))dlsym(library, "mpv_create");
  int (*set_option)(void*, const char*, const char*) = (int (*)(void*, const char*, const char*))dlsym(library, "mpv_set_option_string");
  int (*initialize)(void*) = (int (*)(void*))dlsym(library, "mpv_initialize");
  int (*command)(void*, const char**) = (int (*)(void*, const char**))dlsym(library, "mpv_command");
  void* (*wait_event)(void*, double) = (void* (*)(void*, double))dlsym(library, "mpv_wait_event");
  if (!create || !set_option || !initialize || !command || !wait_event) _Exit(5);
  void* mpv = create();
  if (!mpv || set_option(mpv, "vid", "no") < 0 || set_option(mpv, "loop-file", "inf") < 0 || initialize(mpv) < 0) _Exit(6);
  const char* load[] = {"loadfile", file, NULL};
  if (command(mpv, load) < 0) _Exit(7);
  for (;;) wait_event(mpv, 1e6);
}

/* The application library of --with-player-and-library, or NULL. */
static const char* application_library = NULL;

static void activate(GtkApplication* application, gpointer unused) {
  (void)unused;
  /* The engine opens it in its view's creation, after the toolkit has started. */
  if (application_library && !dlopen(application_library, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) _Exit(4);
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_widget_show(window);
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (strcmp(mode, "--play") == 0) {
    if (argc < 3) return 2;
    play_alone(argv[2]);
  }
  if (strcmp(mode, "--load-player") == 0) {
    open_player_library();
    return 0;
  }
  if (strcmp(mode, "--with-player-and-library") == 0) {
    if (argc < 3) return 2;
    application_library = argv[2];
  }
  if (strcmp(mode, "--with-player") == 0 || application_library) (void)open_player_library();
  GtkApplication* application = gtk_application_new("org.corvanta.bench.bare", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(activate), NULL);
  /* The mode is ours, not GApplication's. */
  const int status = g_application_run(G_APPLICATION(application), 1, argv);
  g_object_unref(application);
  return status;
}
