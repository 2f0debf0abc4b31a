#pragma once

#include <stdexcept>
#include <string>

namespace corvanta::json {

// A JSON text that is not valid JSON, or a value of the wrong type, or a required field that is
// missing. `path` names the offending value ("items[3].chat_id"; empty for the whole document).
class JsonFormatError : public std::runtime_error {
 public:
  JsonFormatError(std::string path, const std::string& problem);

  const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
};

}  // namespace corvanta::json
