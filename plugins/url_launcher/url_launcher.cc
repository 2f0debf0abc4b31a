/*
 * Hands a link to GIO's asynchronous launcher and reports success or failure through the caller's
 * callback, which crosses the C interface as a heap pointer.
 */
#include "plugins/url_launcher/url_launcher.h"

#include <gio/gio.h>

#include <memory>

namespace corvanta::plugins {
namespace {

class GioUrlLauncher final : public UrlLauncher {
 public:
  void launch(const std::string& uri, std::function<void(bool)> done) override {
    auto* callback = new std::function<void(bool)>(std::move(done));
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          // Takes back ownership of the function allocated in launch(), so it is freed once the
          // completion has run.
          std::unique_ptr<std::function<void(bool)>> callback(static_cast<std::function<void(bool)>*>(data));
          GError* error = nullptr;
          bool launched = g_app_info_launch_default_for_uri_finish(result, &error);
          if (error) g_error_free(error);
          // Calling an empty std::function throws, so a caller may pass none.
          if (*callback) (*callback)(launched);
        },
        callback);
  }
};

}  // namespace

void registerUrlLauncherPlugin(engine::PluginRegistry& registry) {
  registry.registerPlugin(kUrlLauncherPluginName, std::make_shared<GioUrlLauncher>());
}

}  // namespace corvanta::plugins
