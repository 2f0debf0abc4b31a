#include <nlohmann/json.hpp>

#include "tools/dev_service/dev_service.h"

namespace corvanta::dev {

void registerCoreRoutes(DevService& service) {
  service.route("GET", "/health", [](const DevRequest&) { return DevResponse{200, R"({"status":"ok"})"}; });
  service.route("GET", "/client-config", [](const DevRequest&) {
    nlohmann::json config = {
        {"maintenance", {{"active", false}}},
        {"engagement_visibility", {{"comments", true}, {"trending", true}}},
        {"disabled_features", nlohmann::json::array()},
        {"known_issues", nlohmann::json::array()},
    };
    return DevResponse{200, config.dump()};
  });
}

}  // namespace corvanta::dev
