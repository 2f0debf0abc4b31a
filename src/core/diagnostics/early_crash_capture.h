#pragma once

// Holds the first uncaught errors of the start-up until the crash reporter takes over, and keeps the
// handlers that were in place so that the reporter can chain to them.
//
//   EarlyCrashCapture::install();                    // first thing in the entry point
//   auto handOver = EarlyCrashCapture::takeOver();   // once, by the crash reporter

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/diagnostics/framework_errors.h"

namespace corvanta::diagnostics {

// An uncaught error of detached asynchronous work; the answer says whether it was handled.
using PlatformErrorHandler = std::function<bool(std::exception_ptr)>;

struct CapturedError {
  std::exception_ptr error;
  std::optional<std::string> stack;
  std::chrono::system_clock::time_point capturedAt;
};

struct CrashCaptureHandOver {
  FrameworkErrorHandler frameworkHandler;  // to chain to; may be empty
  std::vector<CapturedError> heldErrors;   // oldest first
  PlatformErrorHandler platformHandler;    // to chain to; may be empty
};

class EarlyCrashCapture {
 public:
  static constexpr std::size_t kMaxHeldErrors = 10;

  // Installs the capture's framework and platform handlers once; later calls do nothing.
  static void install();
  // Empties the held errors and returns them with the handlers to chain to: the ones in place at
  // install, or, when never installed, the ones in place now.
  static CrashCaptureHandOver takeOver();

  // Puts back the handlers that install replaced and forgets everything.
  static void resetForTesting();
};

// The async runtime's handler of uncaught errors, seen as a platform handler: present while one is
// installed there. The crash reporter installs its own through this pair.
PlatformErrorHandler currentPlatformErrorHandler();
PlatformErrorHandler setPlatformErrorHandler(PlatformErrorHandler handler);

}  // namespace corvanta::diagnostics
