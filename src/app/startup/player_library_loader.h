#pragma once

// Loading the player library (libmpv) at start-up. The library is opened at run time, so a machine
// without it still starts and explains what to install.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvanta::app {

// The player library could not be loaded; the text says what was tried and why each try failed.
class PlayerLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PlayerLibraryLoader {
 public:
  virtual ~PlayerLibraryLoader() = default;
  // Loads the library; throws PlayerLibraryError (or any other error) when it cannot.
  virtual void load() = 0;
};

// Tries, in order, the path in "LIBMPV_LIBRARY_PATH" (when set), then "libmpv.so", "libmpv.so.2" and
// "libmpv.so.1", and keeps the first that opens and holds the player's client API. The library stays
// loaded for the life of the process.
class DlopenPlayerLibraryLoader : public PlayerLibraryLoader {
 public:
  static constexpr const char* kPathVariable = "LIBMPV_LIBRARY_PATH";

  DlopenPlayerLibraryLoader() = default;
  // Tries exactly `candidates` (tests).
  explicit DlopenPlayerLibraryLoader(std::vector<std::string> candidates) : candidates_(std::move(candidates)) {}

  void load() override;
  // The handle of the loaded library, or null.
  void* handle() const { return handle_; }
  // The candidates in the order they are tried.
  std::vector<std::string> candidates() const;

 private:
  std::optional<std::vector<std::string>> candidates_;
  void* handle_ = nullptr;
};

}  // namespace corvanta::app
