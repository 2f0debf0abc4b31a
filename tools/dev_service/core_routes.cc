/*
 * Answers GET /health with a fixed ok status, using no shared state.
 */
#include "tools/dev_service/dev_service.h"

namespace corvanta::dev {

void registerCoreRoutes(DevService& service) {
  service.route("GET", "/health", [](const DevRequest&) { return DevResponse{200, R"({"status":"ok"})"}; });
}

}  // namespace corvanta::dev
