#pragma once

// Small pieces every route file of the stand-in service uses: answers and query reading.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/dev_service/dev_service.h"

namespace corvanta::dev {

// A JSON answer.
DevResponse jsonAnswer(int status, const nlohmann::json& body);
// Every error answer of the stand-in: {"detail": `detail`}, the shape the clients read.
DevResponse refusal(int status, const std::string& detail);

std::string queryOr(const DevRequest& request, const std::string& name, const std::string& fallback = "");
// The query value `name` as an integer; `fallback` when absent or not a number.
std::int64_t intOr(const DevRequest& request, const std::string& name, std::int64_t fallback);

// The ASCII digits of `text`, in order.
std::string digitsOf(const std::string& text);
// ASCII lower case, the same in every locale.
std::string asciiLower(std::string text);
// The current UTC time plus `plusSeconds`, as "YYYY-MM-DDTHH:MM:SSZ".
std::string utcNow(int plusSeconds = 0);
// The UTC time of a Unix second as ISO 8601, e.g. "2026-12-01T10:00:00Z".
std::string isoUtc(long long unixSeconds);
// `bytes` random bytes as lower-case hex.
std::string randomHex(int bytes);

}  // namespace corvanta::dev
