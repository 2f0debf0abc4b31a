// A running instance of an earlier build: a plain GApplication under the program's id that takes
// activations and opened files but no command lines. It appends each one it receives to the file
// named by its only argument, a line each: "activate" or "open <uri>".

#include <gio/gio.h>
#include <stdio.h>

namespace {

const char* g_record = nullptr;

void record(const char* line) {
  FILE* file = fopen(g_record, "a");
  if (!file) return;
  fprintf(file, "%s\n", line);
  fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  g_record = argv[1];
  g_autoptr(GApplication) app = g_application_new(CORVANTA_APPLICATION_ID, G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication*) { record("activate"); }), nullptr);
  g_signal_connect(app, "open", G_CALLBACK(+[](GApplication*, GFile** files, int n, const char*) {
                     for (int i = 0; i < n; ++i) {
                       g_autofree char* uri = g_file_get_uri(files[i]);
                       g_autofree char* line = g_strconcat("open ", uri, nullptr);
                       record(line);
                     }
                   }),
                   nullptr);
  // Registered and held, not run: a run would activate it once itself.
  g_autoptr(GError) error = nullptr;
  if (!g_application_register(app, nullptr, &error) || g_application_get_is_remote(app)) return 1;
  g_application_hold(app);
  g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
