#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvanta::engine {

// Where the application library and its assets are, and the entry-point arguments.
class Project {
 public:
  // The bundle beside the running executable: lib/libcorvanta_app.so and assets/.
  static Project createDefault();
  Project(std::string libraryPath, std::string assetsDir);

  const std::string& libraryPath() const { return libraryPath_; }
  const std::string& assetsDir() const { return assetsDir_; }
  const std::vector<std::string>& entrypointArguments() const { return args_; }
  void setEntrypointArguments(std::vector<std::string> args) { args_ = std::move(args); }

  // The folder of the running executable, from /proc/self/exe; nothing when it cannot be read.
  static std::optional<std::string> executableDir();

 private:
  std::string libraryPath_;
  std::string assetsDir_;
  std::vector<std::string> args_;
};

}  // namespace corvanta::engine
