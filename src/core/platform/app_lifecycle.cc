#include "core/platform/app_lifecycle.h"

#include <glib.h>

#include <utility>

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
  std::function<void()> saved;  // the prepared exit waiting for the work
  guint limitTimer = 0;
  bool limitSpent = false;  // a prepared exit ended: the process ends without waiting again
  async::TaskScope scope;   // last: cancels what still runs when the lifecycle goes

  ~ExitWork() {
    if (limitTimer) g_source_remove(limitTimer);
  }
  void stopTimer() {
    if (limitTimer) g_source_remove(limitTimer);
    limitTimer = 0;
  }
  void finish() {
    stopTimer();
    limitSpent = true;
    if (auto done = std::exchange(saved, nullptr)) done();
  }
};

void AppLifecycle::keepForExit(async::Task<void> work) {
  if (!exitWork_) exitWork_ = std::make_shared<ExitWork>();
  std::weak_ptr<ExitWork> kept = exitWork_;
  ++exitWork_->pending;
  async::spawn(exitWork_->scope, std::move(work), [kept](async::Outcome<void>) {
    auto w = kept.lock();
    if (!w) return;
    if (--w->pending == 0 && w->saved) w->finish();
  });
}

void AppLifecycle::prepareExit(std::chrono::milliseconds limit, std::function<void()> saved) {
  if (!exitWork_) exitWork_ = std::make_shared<ExitWork>();
  auto work = exitWork_;
  work->stopTimer();
  work->saved = std::move(saved);
  // The listeners of the detached state hand their work over here (keepForExit).
  moveTo(AppLifecycleState::detached);
  if (work->pending == 0) {
    if (work->saved) work->finish();
    return;
  }
  if (!work->saved) return;
  auto* kept = new std::weak_ptr<ExitWork>(work);
  work->limitTimer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()),
      [](gpointer data) -> gboolean {
        if (auto w = static_cast<std::weak_ptr<ExitWork>*>(data)->lock()) {
          w->limitTimer = 0;
          w->finish();
        }
        return G_SOURCE_REMOVE;
      },
      kept, [](gpointer data) { delete static_cast<std::weak_ptr<ExitWork>*>(data); });
}

void AppLifecycle::stay() {
  if (exitWork_) {
    exitWork_->stopTimer();
    exitWork_->saved = nullptr;
  }
  if (state() == AppLifecycleState::detached) setState(AppLifecycleState::paused);
}

bool AppLifecycle::shutDown(std::chrono::milliseconds limit) {
  moveTo(AppLifecycleState::detached);
  auto work = exitWork_;
  if (!work || work->pending == 0) return true;
  if (work->limitSpent) return false;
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
