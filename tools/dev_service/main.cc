// The stand-in Corvanta service: `corvanta_dev_service [--port N] [--log-requests]`, loopback only.
// --log-requests: prints "request METHOD PATH STATUS" on standard output for every request answered
//                 (PATH below /api/v1, or /dev/...), a record the program's end-to-end tests read.
// --prepare-media: makes the demo media in the cache folder, then exits without serving.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/dev_service/demo_media.h"
#include "tools/dev_service/dev_service.h"
#include "tools/dev_service/dev_service_state.h"

int main(int argc, char** argv) {
  int port = 8765;
  bool logRequests = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--log-requests") == 0) {
      logRequests = true;
    } else if (std::strcmp(argv[i], "--prepare-media") == 0) {
      corvanta::dev::prepareDemoMedia();
      return 0;
    }
  }
  corvanta::dev::DevServiceState state;
  corvanta::dev::DevService service;
  corvanta::dev::registerDefaultRoutes(service, state);
  if (logRequests) {
    service.observe([](const corvanta::dev::DevRequest& request, int status) {
      std::printf("request %s %s %d\n", request.method.c_str(), request.path.c_str(), status);
      std::fflush(stdout);
    });
  }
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
