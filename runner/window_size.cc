/*
 * Remembers the window's size in a key file and decides how the window opens. Reading does not
 * judge the numbers it finds; window_size_choose does, and takes the read's result as its loaded
 * flag. The size and header bar rules work on their arguments alone and touch neither disk nor
 * screen.
 */
#include "runner/window_size.h"

#include <glib/gstdio.h>

#include "src/core/storage/store_places.h"

char* window_ini_path() {
  using namespace corvanta::storage::places;
  return g_build_filename(g_get_user_config_dir(), kShellConfigFolder, kWindowSizeFile, nullptr);
}

// When the file does not load, both outputs are left untouched.
gboolean window_ini_read(const char* path, int* width, int* height) {
  g_autoptr(GKeyFile) file = g_key_file_new();
  if (!g_key_file_load_from_file(file, path, G_KEY_FILE_NONE, nullptr)) return FALSE;
  // A missing or malformed key yields 0, which the size rules reject.
  *width = g_key_file_get_integer(file, "window", "width", nullptr);
  *height = g_key_file_get_integer(file, "window", "height", nullptr);
  return TRUE;
}

gboolean window_ini_write(const char* path, int width, int height) {
  g_autofree char* dir = g_path_get_dirname(path);
  // An existing folder counts as success and keeps its mode.
  if (g_mkdir_with_parents(dir, 0700) != 0) return FALSE;
  g_autoptr(GKeyFile) file = g_key_file_new();
  g_key_file_set_integer(file, "window", "width", width);
  g_key_file_set_integer(file, "window", "height", height);
  return g_key_file_save_to_file(file, path, nullptr);
}

// A saved 1600 x 400 fails on height, so 1280 x 720 is used; a work area of 1024 x 700 then cuts
// that to 1024 x 700.
void window_size_choose(gboolean loaded, int saved_width, int saved_height, const GdkRectangle* work_area,
                        int* width, int* height) {
  *width = kWindowDefaultWidth;
  *height = kWindowDefaultHeight;
  // The saved pair is taken as a whole or not at all.
  if (loaded && saved_width >= kWindowMinimumWidth && saved_height >= kWindowMinimumHeight) {
    *width = saved_width;
    *height = saved_height;
  }
  // Runs last, so a small work area may bring the size below the minimum.
  if (work_area) {
    if (work_area->width > 0 && *width > work_area->width) *width = work_area->width;
    if (work_area->height > 0 && *height > work_area->height) *height = work_area->height;
  }
}

gboolean window_uses_header_bar(gboolean is_x11_screen, const char* window_manager_name) {
  if (!is_x11_screen) return TRUE;
  return g_strcmp0(window_manager_name, "GNOME Shell") == 0;
}
