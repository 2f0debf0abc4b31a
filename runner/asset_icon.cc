#include "runner/asset_icon.h"

#include "engine/project.h"

char* asset_icon_path_in(const char* executable_dir, const char* file_name) {
  if (!executable_dir) return g_strdup(CORVANTA_FALLBACK_ICON_NAME);
  // The engine ships its asset bundle as "assets" beside the executable.
  g_autofree char* path = g_build_filename(executable_dir, "assets", "images", file_name, nullptr);
  if (!g_file_test(path, G_FILE_TEST_EXISTS)) return g_strdup(CORVANTA_FALLBACK_ICON_NAME);
  return g_steal_pointer(&path);
}

char* asset_icon_path(const char* file_name) {
  auto dir = corvanta::engine::Project::executableDir();
  return asset_icon_path_in(dir ? dir->c_str() : nullptr, file_name);
}
