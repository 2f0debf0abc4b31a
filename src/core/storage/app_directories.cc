/*
 * Builds the application's folder paths as plain strings and creates nothing on disk. Names handed
 * to the path methods are checked before they are joined, so the result stays below its base
 * folder. One process-wide instance sits in a slot that starts empty and is filled on first
 * request or by replacement; nothing here locks it.
 */
#include "core/storage/app_directories.h"

#include <glib.h>

#include <memory>
#include <stdexcept>

#include "core/config/build_constants.h"
#include "core/storage/domain/safe_id.h"
#include "core/storage/store_places.h"

namespace corvanta::storage {
namespace {

// A function-local static is built on first use, so callers during static initialization find it
// ready.
std::unique_ptr<AppDirectories>& currentSlot() {
  static std::unique_ptr<AppDirectories> slot;
  return slot;
}

std::string join(std::string_view a, std::string_view b) {
  std::string result(a);
  result += '/';
  result += b;
  return result;
}

}  // namespace

void requirePathComponent(std::string_view name) {
  if (!isSafePathId(name)) throw std::invalid_argument("not a plain path component: \"" + std::string(name) + "\"");
}

AppDirectories::AppDirectories(std::string supportDir, std::string cacheDir, std::string configDir)
    : supportDir_(std::move(supportDir)), cacheDir_(std::move(cacheDir)), configDir_(std::move(configDir)) {}

AppDirectories AppDirectories::fromEnvironment() {
  const std::string id(config::BuildConstants::applicationId());
  return AppDirectories(join(g_get_user_data_dir(), id), join(g_get_user_cache_dir(), id),
                        join(g_get_user_config_dir(), places::kShellConfigFolder));
}

AppDirectories AppDirectories::underRoot(const std::string& root) {
  return AppDirectories(join(root, "data"), join(root, "cache"), join(root, "config"));
}

std::string AppDirectories::supportPath(std::string_view name) const {
  requirePathComponent(name);
  return join(supportDir_, name);
}

std::string AppDirectories::cachePath(std::string_view name) const {
  requirePathComponent(name);
  return join(cacheDir_, name);
}

// Only the user id is checked here, since supportPath checks the folder: "playlists" and "42" give
// "<support>/playlists/42".
std::string AppDirectories::userSupportDir(std::string_view folder, std::string_view userId) const {
  requirePathComponent(userId);
  return join(supportPath(folder), userId);
}

std::string AppDirectories::userCacheDir(std::string_view folder, std::string_view userId) const {
  requirePathComponent(userId);
  return join(cachePath(folder), userId);
}

AppDirectories AppDirectories::current() {
  auto& slot = currentSlot();
  // The environment is read only while the slot is empty, so directories set earlier win.
  if (!slot) slot = std::make_unique<AppDirectories>(fromEnvironment());
  // Returns a copy, which a later setCurrent or resetCurrent leaves untouched.
  return *slot;
}

void AppDirectories::setCurrent(const AppDirectories& directories) {
  currentSlot() = std::make_unique<AppDirectories>(directories);
}

void AppDirectories::resetCurrent() { currentSlot().reset(); }

}  // namespace corvanta::storage
