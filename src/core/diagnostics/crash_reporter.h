#pragma once

// Crash reports under the account's consent. Installed by the signed-in shell's start-up, the reporter
// takes over the errors the early capture held and the error handlers, holds reports (at most 10)
// until the consent registry decides, then queues each report in the preferences
// ("crash_pending_v1", at most 10) and sends the queue to "/crash-reports" through the raw client.
// A report carries the error's type name, never its message; its stack keeps only frames of the form
// in stack_trace.h.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/async/serial_chain.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"

namespace corvanta::network {
class HttpClient;
}
namespace corvanta::storage {
class Preferences;
}

namespace corvanta::diagnostics {

// The sanitised stack: accepted frames as "<function> (<location>)", at most 25 lines.
std::string sanitizeStack(const std::string& text);

// The run-time type name of an error ("std::runtime_error").
std::string errorTypeName(const std::exception_ptr& error);

// "<UTC microseconds since the epoch in hex>-<secure random 32-bit in hex>".
std::string newClientEventId(std::chrono::system_clock::time_point at, std::uint32_t random);

using DiagnosticValue = std::variant<std::string, std::int64_t, double, bool>;

// What the reporter reads from the rest of the program, read when needed.
struct CrashReporterEnvironment {
  std::function<std::shared_ptr<network::HttpClient>()> client;
  std::function<std::string()> baseUrl;
  std::function<async::Task<std::string>()> accessToken;
  std::function<std::optional<std::string>()> currentScreen;  // may throw
  std::function<std::uint32_t()> random;
  std::shared_ptr<storage::Preferences> preferences;
  std::string signalRecordPath;  // empty: no record of fatal signals is picked up
};

class CrashReporter final : public storage::LocalUserData, public std::enable_shared_from_this<CrashReporter> {
 public:
  static constexpr const char* kPendingKey = "crash_pending_v1";
  static constexpr std::size_t kMaxHeld = 10;
  static constexpr std::size_t kMaxPending = 10;
  static constexpr std::chrono::seconds kRepeatWindow{300};

  explicit CrashReporter(CrashReporterEnvironment environment);
  ~CrashReporter() override;

  // Once per instance: replays the errors the early capture held, installs the error handlers (which
  // chain to the ones taken over) and picks up the record of a fatal signal of the last run.
  void install();

  // `screen` not given: the current screen is asked; given as nothing: the report has no screen.
  void report(std::exception_ptr error, std::optional<std::string> stack,
              std::optional<std::chrono::system_clock::time_point> at = std::nullopt,
              std::optional<std::optional<std::string>> screen = std::nullopt);
  // The same for an error known only by its type name (a fatal signal).
  void reportNamed(std::string exceptionName, std::optional<std::string> stack,
                   std::optional<std::chrono::system_clock::time_point> at,
                   std::optional<std::optional<std::string>> screen);

  // The consent decision for crash reports.
  void setAllowed(bool granted);
  // Extra diagnostics of later reports (a "playback_trace" entry is not kept).
  void describe(std::map<std::string, DiagnosticValue> values);
  // One send attempt after the previous one.
  async::Task<void> flush();
  // The wipe: back to undecided with nothing held, the trace cleared, the queue dropped.
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

  bool decided() const { return decided_; }
  bool granted() const { return granted_; }
  std::size_t heldCount() const { return held_.size(); }

 private:
  struct Held {
    std::string exceptionName;
    std::optional<std::string> stack;
    std::chrono::system_clock::time_point at;
    std::optional<std::string> screen;
    std::vector<std::string> trace;
  };
  struct Queue;

  void record(const Held& report);
  bool repeatedTooSoon(const std::string& fingerprint);
  Queue& loadPending();
  void savePending();
  void dropQueue();
  std::optional<std::string> safeScreen();
  static async::Task<void> drainOnce(std::shared_ptr<CrashReporter> self);
  static async::Task<bool> send(std::shared_ptr<CrashReporter> self, std::string body);
  void installHandlers();

  CrashReporterEnvironment env_;
  std::map<std::string, std::chrono::steady_clock::time_point> lastReported_;
  std::map<std::string, DiagnosticValue> extra_;
  bool granted_ = false;
  bool decided_ = false;
  bool installed_ = false;
  std::vector<Held> held_;
  std::shared_ptr<Queue> pending_;
  async::SerialChain flushChain_;
  async::TaskScope scope_;  // last: sends in flight are cancelled first
};

// The name of the screen the user sees, as reports carry it. Nothing here; the start-up's wiring
// gives the shell's current screen.
extern const state::Provider<std::optional<std::string>> currentScreenNameProvider;

// The process's reporter (kept alive), over the raw client, the service base URL, the access token
// (network::accessTokenSourceProvider) and the current screen.
extern const state::Provider<std::shared_ptr<CrashReporter>> crashReporterProvider;

}  // namespace corvanta::diagnostics
