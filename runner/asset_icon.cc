#include "runner/asset_icon.h"

#include <gtk/gtk.h>

#include "engine/project.h"

namespace {

char* theme_icon_name() {
  // Without a display there is no icon theme to ask.
  GdkScreen* screen = gdk_screen_get_default();
  if (screen && gtk_icon_theme_has_icon(gtk_icon_theme_get_for_screen(screen), CORVANTA_APPLICATION_ID))
    return g_strdup(CORVANTA_APPLICATION_ID);
  return g_strdup(CORVANTA_FALLBACK_ICON_NAME);
}

}  // namespace

char* asset_icon_path_in(const char* executable_dir, const char* file_name) {
  if (!executable_dir) return theme_icon_name();
  // The engine ships its asset bundle as "assets" beside the executable.
  g_autofree char* path = g_build_filename(executable_dir, "assets", "images", file_name, nullptr);
  if (!g_file_test(path, G_FILE_TEST_EXISTS)) return theme_icon_name();
  return g_steal_pointer(&path);
}

char* asset_icon_path(const char* file_name) {
  auto dir = corvanta::engine::Project::executableDir();
  return asset_icon_path_in(dir ? dir->c_str() : nullptr, file_name);
}
