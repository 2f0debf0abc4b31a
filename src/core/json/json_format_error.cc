/*
 * Builds the message from path and problem, dropping the path when empty; the base class reads
 * path before path_ takes it over.
 */
#include "core/json/json_format_error.h"

namespace corvanta::json {

namespace {
std::string describe(const std::string& path, const std::string& problem) {
  if (path.empty()) return "Invalid JSON: " + problem;
  return "Invalid JSON at " + path + ": " + problem;
}
}  // namespace

JsonFormatError::JsonFormatError(std::string path, const std::string& problem)
    : std::runtime_error(describe(path, problem)), path_(std::move(path)) {}

}  // namespace corvanta::json
