// The stand-in Corvanta service: `corvanta_dev_service [--port N]`, loopback only.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/dev_service/dev_service.h"
#include "tools/dev_service/dev_service_state.h"

int main(int argc, char** argv) {
  int port = 8765;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) port = std::atoi(argv[++i]);
  }
  corvanta::dev::DevServiceState state;
  corvanta::dev::DevService service;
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
