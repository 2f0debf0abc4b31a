#pragma once

// A crash that ends the process (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) cannot be reported while
// it happens. The handler writes a small record with async-signal-safe calls only (open, write,
// close, clock_gettime, and backtrace, primed at install) and lets the signal end the process; the
// next start reads the record and hands it to the crash reporter.

#include <chrono>
#include <optional>
#include <string>

namespace corvanta::diagnostics {

struct FatalSignalRecord {
  std::string signalName;  // "SIGSEGV"
  std::chrono::system_clock::time_point at;
  std::string stack;       // frames in the crash reports' form (stack_trace.h)
};

// Installs the handlers once per process; a later call only changes the record's file.
void installFatalSignalRecorder(const std::string& recordPath);

// Reads the record a crashed run left at `recordPath` and removes the file. Nothing when there is
// none or it cannot be read.
std::optional<FatalSignalRecord> takeFatalSignalRecord(const std::string& recordPath);

}  // namespace corvanta::diagnostics
