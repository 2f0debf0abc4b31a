// The stand-in Corvanta service, loopback only:
//   corvanta_dev_service [--port N] [--log-requests] [--cut-audio-after BYTES] [--gone MEDIA_ID]...
// --log-requests writes one line per request; --cut-audio-after drops every audio answer after that
// many bytes of its body (its whole length announced); --gone answers 404 for that item's content.
// POST /dev/media-faults changes the last two while it runs.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/dev_service/dev_service.h"
#include "tools/dev_service/demo_media.h"
#include "tools/dev_service/dev_service_state.h"

int main(int argc, char** argv) {
  int port = 8765;
  bool logRequests = false;
  auto& faults = corvanta::dev::mediaFaults();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--log-requests") == 0) {
      logRequests = true;
    } else if (std::strcmp(argv[i], "--cut-audio-after") == 0 && i + 1 < argc) {
      faults.cutAudioAfter = static_cast<std::size_t>(std::atoll(argv[++i]));
    } else if (std::strcmp(argv[i], "--gone") == 0 && i + 1 < argc) {
      faults.gone.insert(argv[++i]);
    }
  }
  corvanta::dev::DevServiceState state;
  corvanta::dev::DevService service;
  service.logRequests(logRequests);
  corvanta::dev::registerDefaultRoutes(service, state);
  std::string error;
  if (!service.listen(port, &error)) {
    std::fprintf(stderr, "corvanta_dev_service: cannot listen on 127.0.0.1:%d: %s\n", port, error.c_str());
    return 1;
  }
  std::printf("corvanta_dev_service: serving %s\n", service.baseUrl().c_str());
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
