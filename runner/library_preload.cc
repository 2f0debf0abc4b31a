#include "runner/library_preload.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <thread>

void preload_library(std::vector<std::string> names) {
  std::thread([names = std::move(names)] {
    for (const auto& name : names) {
      if (dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) return;
    }
  }).detach();
}

void warm_font_configuration() {
  std::thread([] { FcInit(); }).detach();
}
