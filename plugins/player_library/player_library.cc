/*
 * Finds libmpv at run time and fills a table of its functions, so the program needs no link to it.
 * A PlayerLibrary made here tries its candidate names on the first load and keeps the outcome,
 * either a shared LoadedPlayerLibrary or an error text. For each name the loader opens the file
 * and binds the whole table, moving to the next name if either step fails. The plug-in
 * registration only stores the loader object; nothing is opened until load is called.
 */
#include "plugins/player_library/player_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace corvanta::plugins {

namespace {

// Looks up one function; dlsym hands out untyped addresses, so this is the one place they get
// their type.
template <class Fn>
bool bind(void* handle, const char* name, Fn& slot, std::string* missing) {
  void* symbol = dlsym(handle, name);
  if (!symbol) {
    // Keeps the first missing name only, so the caller must pass in an empty string.
    if (missing->empty()) *missing = name;
    return false;
  }
  slot = reinterpret_cast<Fn>(symbol);
  return true;
}

// Uses &= rather than &&, so every look-up runs even after a failure. One absent function is
// enough to reject the library: without mpv_free and mpv_create the result is false and missing
// says mpv_free.
bool bindAll(void* h, MpvApi& api, std::string* missing) {
  bool ok = true;
  ok &= bind(h, "mpv_client_api_version", api.client_api_version, missing);
  ok &= bind(h, "mpv_error_string", api.error_string, missing);
  ok &= bind(h, "mpv_free", api.free, missing);
  ok &= bind(h, "mpv_create", api.create, missing);
  ok &= bind(h, "mpv_initialize", api.initialize, missing);
  ok &= bind(h, "mpv_terminate_destroy", api.terminate_destroy, missing);
  ok &= bind(h, "mpv_set_option_string", api.set_option_string, missing);
  ok &= bind(h, "mpv_set_property", api.set_property, missing);
  ok &= bind(h, "mpv_set_property_async", api.set_property_async, missing);
  ok &= bind(h, "mpv_get_property", api.get_property, missing);
  ok &= bind(h, "mpv_command_node_async", api.command_node_async, missing);
  ok &= bind(h, "mpv_observe_property", api.observe_property, missing);
  ok &= bind(h, "mpv_unobserve_property", api.unobserve_property, missing);
  ok &= bind(h, "mpv_request_log_messages", api.request_log_messages, missing);
  ok &= bind(h, "mpv_wait_event", api.wait_event, missing);
  ok &= bind(h, "mpv_set_wakeup_callback", api.set_wakeup_callback, missing);
  ok &= bind(h, "mpv_free_node_contents", api.free_node_contents, missing);
  ok &= bind(h, "mpv_render_context_create", api.render_context_create, missing);
  ok &= bind(h, "mpv_render_context_set_update_callback", api.render_context_set_update_callback, missing);
  ok &= bind(h, "mpv_render_context_update", api.render_context_update, missing);
  ok &= bind(h, "mpv_render_context_render", api.render_context_render, missing);
  ok &= bind(h, "mpv_render_context_report_swap", api.render_context_report_swap, missing);
  ok &= bind(h, "mpv_render_context_free", api.render_context_free, missing);
  return ok;
}

// Remembers failure as well as success: a libmpv installed after a failed load is not noticed by
// the same object. There is no lock around tried_ and loaded_, so calls to load must not overlap.
class DlopenPlayerLibrary final : public PlayerLibrary {
 public:
  explicit DlopenPlayerLibrary(std::vector<std::string> candidates) : candidates_(std::move(candidates)) {}

  std::shared_ptr<LoadedPlayerLibrary> load(std::string* error) override {
    if (!tried_) {
      tried_ = true;
      // An empty list means the default names, worked out here and not at construction, so
      // LIBMPV_LIBRARY_PATH counts as it stands at the first load.
      loaded_ = loadPlayerLibrary(candidates_.empty() ? playerLibraryCandidates() : candidates_, &error_);
    }
    if (!loaded_ && error) *error = error_;
    return loaded_;
  }

 private:
  std::vector<std::string> candidates_;
  bool tried_ = false;
  std::shared_ptr<LoadedPlayerLibrary> loaded_;
  std::string error_;
};

}  // namespace

LoadedPlayerLibrary::~LoadedPlayerLibrary() {
  // Gives back the loader's reference count only; the library was opened with RTLD_NODELETE, so
  // its code stays mapped.
  if (handle_) dlclose(handle_);
}

std::vector<std::string> playerLibraryCandidates() {
  std::vector<std::string> names;
  const char* path = std::getenv("LIBMPV_LIBRARY_PATH");
  // A path from the environment goes ahead of the built-in names, giving four candidates instead
  // of three. A variable that is set but empty is ignored.
  if (path && *path) names.emplace_back(path);
  for (const char* name : {"libmpv.so", "libmpv.so.2", "libmpv.so.1"}) names.emplace_back(name);
  return names;
}

std::shared_ptr<LoadedPlayerLibrary> loadPlayerLibrary(const std::vector<std::string>& candidates,
                                                       std::string* error) {
  std::string reasons;
  for (const auto& name : candidates) {
    // Clears any earlier error, so that the text read after a failed dlopen belongs to this
    // candidate.
    dlerror();
    // Never unmapped: libmpv's dependencies can leave threads of their own running after the
    // last player is destroyed, and unmapping their code under them crashes the process.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
      const char* why = dlerror();
      reasons += "\n  " + name + ": " + (why ? why : "cannot be opened");
      continue;
    }
    MpvApi api;
    std::string missing;
    // The table is new for each candidate, so pointers from a rejected library never mix with
    // those of the next.
    if (!bindAll(handle, api, &missing)) {
      dlclose(handle);
      reasons += "\n  " + name + ": opened, but the function " + missing + " is missing";
      continue;
    }
    // The first candidate that opens and binds fully wins and later names are not tried. The
    // returned object takes over the handle and closes it in its destructor.
    return std::make_shared<LoadedPlayerLibrary>(handle, name, api);
  }
  if (error) {
    *error = "The playback library libmpv could not be loaded.";
    // With candidates given, each has added one line to reasons by now, in the order tried; an
    // empty list has no reasons and gets its own sentence.
    if (candidates.empty()) {
      *error += " No library name was given.";
    } else {
      *error += " Tried in this order:" + reasons;
    }
    *error += "\nInstall libmpv (for example the package libmpv2) or set LIBMPV_LIBRARY_PATH to its file.";
  }
  return nullptr;
}

std::shared_ptr<PlayerLibrary> makePlayerLibrary(std::vector<std::string> candidates) {
  return std::make_shared<DlopenPlayerLibrary>(std::move(candidates));
}

void registerPlayerLibraryPlugin(engine::PluginRegistry& registry) {
  registry.registerPlugin(kPlayerLibraryPluginName, makePlayerLibrary());
}

}  // namespace corvanta::plugins
