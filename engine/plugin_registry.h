#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace corvanta::engine {

// A native component the runner offers to the application.
class Plugin {
 public:
  virtual ~Plugin() = default;
};

// Named plug-ins: the runner registers them, the application looks them up by name and the
// interface it knows that name to have.
class PluginRegistry {
 public:
  void registerPlugin(std::string name, std::shared_ptr<Plugin> plugin);
  Plugin* lookup(std::string_view name) const;

  template <class T>
  T* get(std::string_view name) const {
    return static_cast<T*>(lookup(name));
  }

 private:
  std::map<std::string, std::shared_ptr<Plugin>, std::less<>> plugins_;
};

}  // namespace corvanta::engine
