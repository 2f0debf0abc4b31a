/*
 * Keeps one process-wide record of start-up timings on the steady clock, so changes to the wall
 * clock do not distort them; the methods share it without locking.
 */
#include "app/startup/app_start.h"

namespace corvanta::app {
namespace {

struct Record {
  std::optional<std::chrono::steady_clock::time_point> started;
  std::map<std::string, int64_t> stages;
};

Record& state() {
  static Record r;
  return r;
}

}  // namespace

void AppStart::mark() {
  if (!state().started) state().started = std::chrono::steady_clock::now();
}

std::optional<int64_t> AppStart::elapsedMs() {
  if (!state().started) return std::nullopt;
  // The cast drops the fraction: 1999.9 ms gives 1999.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *state().started)
      .count();
}

std::optional<int64_t> AppStart::coldStartOf(std::optional<int64_t> ms) {
  if (!ms || *ms > 60000) return std::nullopt;
  return ms;
}

void AppStart::record(const std::string& stage, std::chrono::steady_clock::duration duration) {
  // Recording a stage again replaces its earlier duration; 1.5 ms is stored as 1500.
  state().stages[stage] = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

std::map<std::string, int64_t> AppStart::stagesMicros() { return state().stages; }

void AppStart::resetForTesting() { state() = {}; }

}  // namespace corvanta::app
