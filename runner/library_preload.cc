#include "runner/library_preload.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <libsoup/soup.h>

#include <thread>

#include "engine/view.h"

void warm_font_configuration() {
  std::thread([] { FcInit(); }).detach();
}

void preload_application_library(const std::string& path) {
  // libsoup's initialiser opens a module, which takes GModule's lock, and the toolkit holds that
  // lock while it waits for the loader to open its own modules: run on the loading thread, the
  // two would wait for each other. Linked here, libsoup is loaded with the process, its
  // initialiser run on the main thread before any of this.
  (void)soup_get_major_version();
  std::thread([path] { dlopen(path.c_str(), corvanta::engine::kApplicationLibraryOpenFlags); }).detach();
}
