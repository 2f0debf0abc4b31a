#pragma once

// A settings holder could not store the user's change (or read it back). The settings screen shows
// its local-save failure text; the message is for the logs.

#include <stdexcept>
#include <string>

namespace corvanta::playback {

class LocalSettingsException : public std::runtime_error {
 public:
  explicit LocalSettingsException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace corvanta::playback
