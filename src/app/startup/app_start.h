#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>

#include "core/async/task.h"

namespace corvanta::app {

// The start-up record: a stopwatch from the entry point's first step, and the duration of each
// timed stage (kept, though only the cold-start figure is reported).
class AppStart {
 public:
  // Starts the stopwatch on the first call; later calls leave it running.
  static void mark();
  // Whole milliseconds since mark(), or nothing when it never ran.
  static std::optional<int64_t> elapsedMs();
  // Nothing when `ms` is nothing or above 60000; exactly 60000 still counts.
  static std::optional<int64_t> coldStartOf(std::optional<int64_t> ms);
  static std::optional<int64_t> coldStartMs() { return coldStartOf(elapsedMs()); }

  // Runs `action`, recording its duration under `stage` also when it throws.
  template <typename Fn>
  static auto measureSync(const std::string& stage, Fn&& action) -> decltype(action()) {
    auto started = std::chrono::steady_clock::now();
    struct Record {
      const std::string& stage;
      std::chrono::steady_clock::time_point started;
      ~Record() { AppStart::record(stage, std::chrono::steady_clock::now() - started); }
    } record{stage, started};
    return action();
  }

  // The same for an asynchronous action: timed until its result or error arrives.
  template <typename T>
  static async::Task<T> measure(std::string stage, async::Task<T> action) {
    const auto started = std::chrono::steady_clock::now();
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(action);
        record(stage, std::chrono::steady_clock::now() - started);
      } else {
        T result = co_await std::move(action);
        record(stage, std::chrono::steady_clock::now() - started);
        co_return result;
      }
    } catch (...) {
      record(stage, std::chrono::steady_clock::now() - started);
      throw;
    }
  }

  static void record(const std::string& stage, std::chrono::steady_clock::duration duration);
  static std::map<std::string, int64_t> stagesMicros();

  static void resetForTesting();
};

}  // namespace corvanta::app
