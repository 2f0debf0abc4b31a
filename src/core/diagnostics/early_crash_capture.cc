/*
 * Holds errors raised before a reporter exists and later hands them over. install puts its own
 * handlers in front of the framework's and the async runtime's, remembers the previous ones in a
 * process-wide state and stores each error with its stack up to a limit. takeOver empties that
 * store and returns the remembered handlers for the caller to chain to. Platform handlers answer
 * whether they dealt with an error, which the runtime's do not, so PlatformAdapter and
 * asPlatformHandler convert between the two.
 */
#include "core/diagnostics/early_crash_capture.h"

#include <glib.h>

#include <typeinfo>
#include <utility>

#include "core/async/task_scope.h"
#include "core/diagnostics/stack_trace.h"

namespace corvanta::diagnostics {
namespace {

// A platform handler installed in the async runtime, which has no notion of an answer: an error that
// is not handled is logged as the runtime itself would.
struct PlatformAdapter {
  PlatformErrorHandler inner;
  void operator()(std::exception_ptr error) const {
    if (inner && inner(error)) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      g_warning("Unhandled error in detached work: %s (%s)", e.what(), typeid(e).name());
    } catch (...) {
      g_warning("Unhandled error in detached work: unknown exception");
    }
  }
};

PlatformErrorHandler asPlatformHandler(async::UnhandledErrorHandler handler) {
  if (!handler) return {};
  // Unwrapping gives back the original handler with its real answer. Wrapped again as a plain one,
  // it would report true even for errors it had declined.
  if (const auto* adapter = handler.target<PlatformAdapter>()) return adapter->inner;
  // A plain runtime handler takes every error it is given.
  return [handler = std::move(handler)](std::exception_ptr error) {
    handler(error);
    return true;
  };
}

struct CaptureState {
  bool installed = false;
  FrameworkErrorHandler previousFramework;
  PlatformErrorHandler previousPlatform;
  std::vector<CapturedError> held;
};

CaptureState& state() {
  // Allocated and not deleted, so handlers that run during static destruction still find it.
  static auto* s = new CaptureState();
  return *s;
}

void hold(std::exception_ptr error, std::optional<std::string> stack) {
  auto& s = state();
  // The first errors are kept, being closest to the cause; later ones are dropped.
  if (s.held.size() >= EarlyCrashCapture::kMaxHeldErrors) return;
  s.held.push_back({std::move(error), std::move(stack), std::chrono::system_clock::now()});
}

}  // namespace

PlatformErrorHandler currentPlatformErrorHandler() {
  // The setter returns the handler it replaces, so reading means taking it out and putting it
  // back.
  auto current = async::setUnhandledErrorHandler(nullptr);
  async::setUnhandledErrorHandler(current);
  return asPlatformHandler(std::move(current));
}

PlatformErrorHandler setPlatformErrorHandler(PlatformErrorHandler handler) {
  async::UnhandledErrorHandler next;
  if (handler) next = PlatformAdapter{std::move(handler)};
  return asPlatformHandler(async::setUnhandledErrorHandler(std::move(next)));
}

void EarlyCrashCapture::install() {
  auto& s = state();
  if (s.installed) return;
  s.installed = true;
  routeGLibCriticals();
  s.previousFramework = setFrameworkErrorHandler([](const FrameworkError& error) {
    if (state().previousFramework) state().previousFramework(error);
    // C++ errors carry no stack of their own: the one where the error surfaced stands in for it.
    hold(error.error, error.stack ? error.stack : captureStackText(1));
  });
  s.previousPlatform = setPlatformErrorHandler([](std::exception_ptr error) {
    hold(error, captureStackText(1));
    // Holding an error does not handle it; without a previous handler the false makes the adapter
    // log it.
    return state().previousPlatform ? state().previousPlatform(error) : false;
  });
}

CrashCaptureHandOver EarlyCrashCapture::takeOver() {
  auto& s = state();
  CrashCaptureHandOver handOver;
  // Emptied on the way out, so a second call does not deliver the same errors again.
  handOver.heldErrors = std::exchange(s.held, {});
  if (s.installed) {
    // installed stays true, so a later install does nothing and cannot displace the handlers the
    // caller sets next.
    handOver.frameworkHandler = s.previousFramework;
    handOver.platformHandler = s.previousPlatform;
  } else {
    auto framework = setFrameworkErrorHandler(nullptr);
    setFrameworkErrorHandler(framework);
    handOver.frameworkHandler = framework;
    handOver.platformHandler = currentPlatformErrorHandler();
  }
  return handOver;
}

void EarlyCrashCapture::resetForTesting() {
  auto& s = state();
  if (s.installed) {
    // The previous handlers go back before the state that remembers them is cleared.
    setFrameworkErrorHandler(s.previousFramework);
    setPlatformErrorHandler(s.previousPlatform);
  }
  s = CaptureState{};
}

}  // namespace corvanta::diagnostics
