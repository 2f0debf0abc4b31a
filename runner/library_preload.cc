#include "runner/library_preload.h"

#include <fontconfig/fontconfig.h>

#include <thread>

void warm_font_configuration() {
  std::thread([] { FcInit(); }).detach();
}
