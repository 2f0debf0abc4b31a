/*
 * Locates the application library and its assets beside the running executable, or under the
 * current directory when the executable's path cannot be read.
 */
#include "engine/project.h"

#include <glib.h>

namespace corvanta::engine {

std::optional<std::string> Project::executableDir() {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return std::nullopt;
  // g_autofree frees both C strings on return, so the result is copied into a std::string.
  g_autofree char* dir = g_path_get_dirname(exe);
  return std::string(dir);
}

Project Project::createDefault() {
  std::string dir = executableDir().value_or(".");
  g_autofree char* lib = g_build_filename(dir.c_str(), "lib", "libcorvanta_app.so", nullptr);
  g_autofree char* assets = g_build_filename(dir.c_str(), "assets", nullptr);
  return Project(lib, assets);
}

Project::Project(std::string libraryPath, std::string assetsDir)
    : libraryPath_(std::move(libraryPath)), assetsDir_(std::move(assetsDir)) {}

}  // namespace corvanta::engine
