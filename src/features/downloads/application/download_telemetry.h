#pragma once

// Where the download worker reports its product events ("download_run", "download_failed").

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "core/state/provider.h"

namespace corvanta::downloads {

using TelemetryValue = std::variant<std::string, std::int64_t>;
using TelemetryProperties = std::map<std::string, TelemetryValue>;

class DownloadTelemetry {
 public:
  virtual ~DownloadTelemetry() = default;
  virtual void track(const std::string& event, const TelemetryProperties& properties) = 0;
};

// Reports nothing until the telemetry service is wired in.
extern const state::Provider<std::shared_ptr<DownloadTelemetry>> downloadTelemetryProvider;

}  // namespace corvanta::downloads
