#pragma once

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/app_entry.h"
#include "engine/binary_messenger.h"
#include "engine/plugin_registry.h"
#include "engine/project.h"

namespace corvanta::engine {

// How the application library is opened: once for the life of the process (its widgets and
// callbacks outlive the view), its functions bound as they are first called, as a program's own
// libraries are. A load ahead of the view's uses the same flags, so that the two are one load.
inline constexpr int kApplicationLibraryOpenFlags = RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE;

// The widget the application fills. Creating it loads the application library; `start` runs the
// library's entry point on a later turn of the main loop, once the runner has registered its
// plug-ins and opened its channels. First frame is signalled once, after the application has put
// its first content in the view.
class View {
 public:
  // Loads the library named by the project. On failure returns null and says why in `error`.
  static std::unique_ptr<View> create(const Project& project, std::string* error);
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  GtkWidget* widget() const { return widget_; }
  void setBackgroundColor(const GdkRGBA& color);
  void setFirstFrameCallback(std::function<void()> callback) { firstFrame_ = std::move(callback); }

  BinaryMessenger& messenger() { return messengers_.platform(); }
  PluginRegistry& pluginRegistry() { return plugins_; }

  // Schedules the application's entry point; `onExit` receives its status when it fails to start.
  void start(std::function<void(int status)> onFailure = {});
  // The end of the program, with the main loop still running: lets an application that started save
  // what it keeps, then calls `saved` (at once when there is nothing to wait for), at the latest
  // kExitWait after. A later call replaces an earlier exit still waiting, which then never ends.
  void prepareExit(std::function<void()> saved);
  // Calls off an exit still waiting: its `saved` is never called, also when the application reports
  // that exit's save later, and the application goes on.
  void stay();

  // How long an exit waits for an application that does not report its save: its limit and a margin.
  static constexpr guint kExitWaitMs = CORVANTA_APP_EXIT_LIMIT_MS + 2000;
  // The end of the process, after the main loop stopped: lets an application that started save what
  // it keeps. Once; nothing before the application started.
  void shutdown();

 private:
  View(const Project& project, void* library);
  void onChildAdded();
  static gboolean drawBackground(GtkWidget* widget, cairo_t* cr, gpointer self);

  Project project_;
  void* library_ = nullptr;
  // Looked up with the library: a look-up waits while another thread loads a library (the player's).
  CorvantaAppEntry entry_ = nullptr;
  GtkWidget* widget_ = nullptr;
  GdkRGBA background_{0, 0, 0, 1};
  MessengerPair messengers_;
  PluginRegistry plugins_;
  std::function<void()> firstFrame_;
  bool firstFrameSent_ = false;
  bool started_ = false;
  bool shutDown_ = false;
  guint startSource_ = 0;
  guint firstFrameSource_ = 0;
  std::vector<const char*> argv_;
  std::function<void(int)> onFailure_;
  struct PendingExit;
  // An exit reported as saved (by the application or by the time limit) ends, unless another took
  // its place or it was called off.
  void endExit(const std::shared_ptr<PendingExit>& exit);

  std::shared_ptr<PendingExit> exit_;  // the exit waiting for the application's save
};

}  // namespace corvanta::engine
