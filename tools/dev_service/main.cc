// The stand-in Corvanta service, loopback only:
//   corvanta_dev_service [--port N] [--log-requests] [--cut-audio-after BYTES] [--gone MEDIA_ID]...
// --log-requests: prints "request METHOD PATH STATUS" on standard output for every request answered
//                 (PATH below /api/v1, or /dev/...), a record the program's end-to-end tests read,
//                 followed by " range=…" when one was asked and " cut=N" for an answer broken off.
// --cut-audio-after drops every audio answer after that many bytes of its body (its whole length
// announced); --gone answers 404 for that item's content. POST /dev/media-faults changes the two
// while it runs; POST /dev/qr-polls holds QR sign-in polls and answers them later, in an order given.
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
    } else if (std::strcmp(argv[i], "--prepare-media") == 0) {
      corvanta::dev::prepareDemoMedia();
      return 0;
    }
  }
  corvanta::dev::DevServiceState state;
  corvanta::dev::DevService service;
  corvanta::dev::registerDefaultRoutes(service, state);
  if (logRequests) {
    service.observe([](const corvanta::dev::DevRequest& request, int status, std::optional<std::size_t> cutAfter) {
      std::string line = "request " + request.method + " " + request.path + " " + std::to_string(status);
      if (auto range = request.headers.find("range"); range != request.headers.end()) line += " range=" + range->second;
      if (cutAfter) line += " cut=" + std::to_string(*cutAfter);
      std::printf("%s\n", line.c_str());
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
