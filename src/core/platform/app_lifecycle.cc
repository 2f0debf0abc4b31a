#include "core/platform/app_lifecycle.h"

#include <glib.h>

#include "core/async/main_context.h"
#include "core/async/task_scope.h"

namespace corvanta::platform {

std::string_view appLifecycleStateName(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::resumed:
      return "resumed";
    case AppLifecycleState::hidden:
      return "hidden";
    case AppLifecycleState::paused:
      return "paused";
    case AppLifecycleState::detached:
      return "detached";
  }
  return "resumed";
}

void AppLifecycle::moveTo(AppLifecycleState target) {
  // The states are declared front to back; a move walks them one step at a time.
  while (state() != target && state() != AppLifecycleState::detached) {
    const int from = static_cast<int>(state());
    setState(static_cast<AppLifecycleState>(static_cast<int>(target) > from ? from + 1 : from - 1));
  }
}

struct AppLifecycle::ExitWork {
  int pending = 0;
  async::TaskScope scope;  // last: cancels what still runs when the lifecycle goes
};

void AppLifecycle::keepForExit(async::Task<void> work) {
  if (!exitWork_) exitWork_ = std::make_shared<ExitWork>();
  std::weak_ptr<ExitWork> kept = exitWork_;
  ++exitWork_->pending;
  async::spawn(exitWork_->scope, std::move(work), [kept](async::Outcome<void>) {
    if (auto w = kept.lock()) --w->pending;
  });
}

bool AppLifecycle::shutDown(std::chrono::milliseconds limit) {
  moveTo(AppLifecycleState::detached);
  auto work = exitWork_;
  if (!work || work->pending == 0) return true;
  // The main loop has stopped: its context is turned here, until the work ends or time is up.
  GMainContext* context = async::mainContext();
  bool late = false;
  GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &late, nullptr);
  g_source_attach(timer, context);
  while (work->pending > 0 && !late) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  return work->pending == 0;
}

const state::ControllerProvider<AppLifecycle> appLifecycleProvider(
    [](state::Ref&) { return std::make_unique<AppLifecycle>(); }, state::Lifetime::keepAlive);

}  // namespace corvanta::platform
