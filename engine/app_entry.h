#pragma once

// The one C entry point the application library exports, and what the engine hands it.

#include <gtk/gtk.h>

namespace corvanta::engine {
class BinaryMessenger;
class PluginRegistry;
}  // namespace corvanta::engine

extern "C" {

#define CORVANTA_APP_ABI_VERSION 1
#define CORVANTA_APP_ENTRY_SYMBOL "corvanta_app_main"
#define CORVANTA_APP_SHUTDOWN_SYMBOL "corvanta_app_shutdown"
#define CORVANTA_APP_EXIT_SYMBOL "corvanta_app_exit"
#define CORVANTA_APP_STAY_SYMBOL "corvanta_app_stay"
// The longest an application's save at exit may take: by then it calls `saved` whatever is left.
#define CORVANTA_APP_EXIT_LIMIT_MS 3000

struct CorvantaAppHost {
  int abi_version;
  int argc;                  // entry-point arguments (the command line after the program name)
  const char* const* argv;
  corvanta::engine::BinaryMessenger* messenger;  // the application's side
  corvanta::engine::PluginRegistry* plugins;
  GtkContainer* view;        // the container the application fills
  const char* assets_dir;    // assets/ beside the executable
  const char* library_path;  // the application library itself
};

// Returns 0 when the application started. It starts once per process: a second call is refused.
typedef int (*CorvantaAppEntry)(const CorvantaAppHost* host);
// Optional. Called once, after the main loop stopped and before the process ends; returns once the
// application has saved what it keeps (it turns the main context meanwhile, for a bounded time).
typedef void (*CorvantaAppShutdown)(void);
// Optional. The program is about to end, its window hidden and the main loop still running: the
// application saves what it keeps and calls `saved(data)` once, on the main loop, once that has
// ended or CORVANTA_APP_EXIT_LIMIT_MS has passed. The runner leaves the main loop only then, or a
// margin after that limit when `saved` never comes. `data` stands for this one exit.
typedef void (*CorvantaAppExit)(void (*saved)(void* data), void* data);
// Optional. The exit is called off (the user launched the program again while it saved): the
// application goes on as before; a `saved` of that exit that still comes is ignored.
typedef void (*CorvantaAppStay)(void);
}
