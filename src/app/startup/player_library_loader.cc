#include "app/startup/player_library_loader.h"

#include <dlfcn.h>

#include <cstdlib>

namespace corvanta::app {

std::vector<std::string> DlopenPlayerLibraryLoader::candidates() const {
  if (candidates_) return *candidates_;
  std::vector<std::string> names;
  if (const char* path = std::getenv(kPathVariable); path && *path) names.emplace_back(path);
  for (const char* name : {"libmpv.so", "libmpv.so.2", "libmpv.so.1"}) names.emplace_back(name);
  return names;
}

void DlopenPlayerLibraryLoader::load() {
  if (handle_) return;
  std::string reasons;
  for (const std::string& name : candidates()) {
    dlerror();
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::string reason;
    if (!library) {
      const char* why = dlerror();
      reason = why ? why : name + ": cannot be opened";
    } else if (!dlsym(library, "mpv_create")) {
      reason = name + ": not the mpv client library (no mpv_create)";
      dlclose(library);
    } else {
      handle_ = library;
      return;
    }
    if (!reasons.empty()) reasons += "\n";
    reasons += reason;
  }
  throw PlayerLibraryError("The mpv playback library (libmpv) could not be loaded.\n" + reasons);
}

}  // namespace corvanta::app
