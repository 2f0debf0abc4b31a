#pragma once

// Loading of the player library: libmpv is opened at run time and reached through a table of its
// functions, so the program starts (and can say what is missing) on machines without it.

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/plugin_registry.h"

namespace corvanta::plugins {

// The libmpv functions the program calls, each typed after the installed headers.
struct MpvApi {
  decltype(&::mpv_client_api_version) client_api_version = nullptr;
  decltype(&::mpv_error_string) error_string = nullptr;
  decltype(&::mpv_free) free = nullptr;
  decltype(&::mpv_create) create = nullptr;
  decltype(&::mpv_initialize) initialize = nullptr;
  decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
  decltype(&::mpv_set_option_string) set_option_string = nullptr;
  decltype(&::mpv_set_property) set_property = nullptr;
  decltype(&::mpv_set_property_async) set_property_async = nullptr;
  decltype(&::mpv_get_property) get_property = nullptr;
  decltype(&::mpv_command_node_async) command_node_async = nullptr;
  decltype(&::mpv_observe_property) observe_property = nullptr;
  decltype(&::mpv_unobserve_property) unobserve_property = nullptr;
  decltype(&::mpv_request_log_messages) request_log_messages = nullptr;
  decltype(&::mpv_wait_event) wait_event = nullptr;
  decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
  decltype(&::mpv_free_node_contents) free_node_contents = nullptr;
  decltype(&::mpv_render_context_create) render_context_create = nullptr;
  decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
  decltype(&::mpv_render_context_update) render_context_update = nullptr;
  decltype(&::mpv_render_context_render) render_context_render = nullptr;
  decltype(&::mpv_render_context_report_swap) render_context_report_swap = nullptr;
  decltype(&::mpv_render_context_free) render_context_free = nullptr;
};

// An opened libmpv: closed again when the last owner lets it go.
class LoadedPlayerLibrary {
 public:
  LoadedPlayerLibrary(void* handle, std::string path, const MpvApi& api)
      : handle_(handle), path_(std::move(path)), api_(api) {}
  ~LoadedPlayerLibrary();
  LoadedPlayerLibrary(const LoadedPlayerLibrary&) = delete;
  LoadedPlayerLibrary& operator=(const LoadedPlayerLibrary&) = delete;

  const MpvApi& api() const { return api_; }
  // The name or path that opened it, as it was tried.
  const std::string& path() const { return path_; }

 private:
  void* handle_;
  std::string path_;
  MpvApi api_;
};

// The names tried, in order: the path in "LIBMPV_LIBRARY_PATH" when it is set and not empty,
// then the library's usual names.
std::vector<std::string> playerLibraryCandidates();

// Tries each candidate in turn; the first one that opens and has every function wins. On failure
// answers null and puts in `error` every name tried with the reason it failed.
std::shared_ptr<LoadedPlayerLibrary> loadPlayerLibrary(const std::vector<std::string>& candidates,
                                                       std::string* error);

inline constexpr char kPlayerLibraryPluginName[] = "corvanta/player_library";

// What the application calls: the library is loaded at the first request and the outcome kept.
class PlayerLibrary : public engine::Plugin {
 public:
  // The loaded library, or null with the reason in `error`.
  virtual std::shared_ptr<LoadedPlayerLibrary> load(std::string* error) = 0;
};

// The implementation behind the registered plug-in; `candidates` default to
// playerLibraryCandidates() read at the first load.
std::shared_ptr<PlayerLibrary> makePlayerLibrary(std::vector<std::string> candidates = {});

void registerPlayerLibraryPlugin(engine::PluginRegistry& registry);

}  // namespace corvanta::plugins
