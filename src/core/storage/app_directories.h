#pragma once

// Where the application keeps its files: the support directory (XDG data home) and the cache
// directory (XDG cache home), each under the application id, with per-user sub-folders
// ("<support>/playlists/<user id>"); and the folder of the desktop shell's own settings (XDG config
// home), which the runner writes. Tests point everything at a temporary root.

#include <string>
#include <string_view>

namespace corvanta::storage {

class AppDirectories {
 public:
  // $XDG_DATA_HOME/<application id>, $XDG_CACHE_HOME/<application id> and
  // $XDG_CONFIG_HOME/<the runner's folder> (store_places.h).
  static AppDirectories fromEnvironment();
  // "<root>/data", "<root>/cache" and "<root>/config" (tests).
  static AppDirectories underRoot(const std::string& root);
  // `configDir` empty: none (nothing looks there).
  AppDirectories(std::string supportDir, std::string cacheDir, std::string configDir = {});

  const std::string& supportDir() const { return supportDir_; }
  const std::string& cacheDir() const { return cacheDir_; }
  const std::string& configDir() const { return configDir_; }

  // "<support>/<name>" and "<cache>/<name>" for a file or folder directly below.
  std::string supportPath(std::string_view name) const;
  std::string cachePath(std::string_view name) const;
  // "<support>/<folder>/<user id>" and "<cache>/<folder>/<user id>". The folder and the user id must
  // each be one plain path component: std::invalid_argument for "", ".", "..", or a "/" or NUL in it.
  std::string userSupportDir(std::string_view folder, std::string_view userId) const;
  std::string userCacheDir(std::string_view folder, std::string_view userId) const;

  // The process-wide directories (fromEnvironment() until replaced).
  static AppDirectories current();
  static void setCurrent(const AppDirectories& directories);
  // Back to fromEnvironment().
  static void resetCurrent();

 private:
  std::string supportDir_;
  std::string cacheDir_;
  std::string configDir_;
};

// Throws std::invalid_argument unless `name` is one plain path component (isSafePathId).
void requirePathComponent(std::string_view name);

}  // namespace corvanta::storage
