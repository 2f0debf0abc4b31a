/*
 * Turns errors into crash reports and delivers them once consent is given. The handlers set by
 * install feed report and reportNamed, which hold a report while consent is undecided, pass it to
 * record when granted and discard it when refused. record cleans the stack, drops quick repeats,
 * stores the report in the queue and spawns flush, which posts the whole queue and then removes
 * what was sent. The queue lives in pending_ and is mirrored in the preferences. Failures while
 * recording, storing or sending are swallowed, so that reporting an error does not raise another.
 */
#include "core/diagnostics/crash_reporter.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <typeinfo>

#include "core/async/clock.h"
#include "core/config/build_constants.h"
#include "core/diagnostics/early_crash_capture.h"
#include "core/diagnostics/fatal_signal_record.h"
#include "core/diagnostics/playback_diagnostics.h"
#include "core/diagnostics/stack_trace.h"
#include "core/network/access_token_source.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "core/time/date_time.h"
#include "core/time/secure_random.h"

namespace corvanta::diagnostics {

using Json = nlohmann::ordered_json;

// Each report keeps a number of its own, so that a send removes exactly the reports it carried.
struct CrashReporter::Queue {
  struct Entry {
    std::uint64_t number;
    Json report;
  };
  std::vector<Entry> reports;
  // Numbers exist in memory alone: they are not stored with the reports and start again from 0
  // when a queue is loaded.
  std::uint64_t nextNumber = 0;
  void add(Json report) { reports.push_back({nextNumber++, std::move(report)}); }
};

namespace {

constexpr std::size_t kMaxStackLines = 25;

std::string isoUtc(std::chrono::system_clock::time_point at) {
  auto micros = std::chrono::time_point_cast<std::chrono::microseconds>(at);
  return time::toIso8601String(time::DateTime::utc(time::Instant(micros.time_since_epoch())));
}

std::string hex(std::uint64_t value) {
  // 64 bits take at most 16 hex digits and the terminator, so 24 characters suffice. There are no
  // leading zeros: 255 gives "ff".
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string trim(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\f\v");
  // A line of nothing but blanks becomes empty; line breaks are already gone, as sanitizeStack
  // splits at them.
  if (first == std::string::npos) return {};
  const auto last = line.find_last_not_of(" \t\f\v");
  return line.substr(first, last - first + 1);
}

Json diagnosticJson(const DiagnosticValue& value) {
  return std::visit([](const auto& v) { return Json(v); }, value);
}

}  // namespace

std::string sanitizeStack(const std::string& text) {
  // "#<n> <function> (<scheme>:<location>)", the function the shortest text without "(" that fits.
  static const std::regex kFrame(R"(#[0-9]+\s+([^(]{1,120}?)\s*\((module|runtime):([^\s)]{1,160})\))");
  std::vector<std::string> out;
  std::size_t start = 0;
  // The last line has no break after it, so start ends at size + 1 and stops the loop. An empty
  // text makes one pass over an empty line, which matches nothing.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim(text.substr(start, end - start));
    // "\r\n" is a single break and is stepped over as two characters; a lone "\r" or "\n" as one.
    start = end + ((end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    if (line == "<asynchronous suspension>") {
      // The marker is kept only below an accepted frame, so a stack of markers alone still comes
      // out empty and record can drop it.
      if (!out.empty()) out.push_back(line);
      continue;
    }
    std::smatch match;
    // The whole line must fit the pattern. "#2  start (module:app+0x10)" becomes "start
    // (module:app+0x10)", losing its number, while a line of free text is left out.
    if (!std::regex_match(line, match, kFrame)) continue;
    out.push_back(match[1].str() + " (" + match[2].str() + ":" + match[3].str() + ")");
    if (out.size() >= kMaxStackLines) break;
  }
  std::string joined;
  for (const auto& line : out) {
    if (!joined.empty()) joined.push_back('\n');
    joined += line;
  }
  return joined;
}

std::string errorTypeName(const std::exception_ptr& error) {
  if (!error) return "Null";
  try {
    // Rethrowing makes the error the current exception, which is what the ABI call below needs to
    // tell its type, whether or not it derives from std::exception.
    std::rethrow_exception(error);
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return "Unknown";
    int status = 0;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    // When demangling fails the mangled name is used instead.
    std::string name = status == 0 && demangled ? demangled : type->name();
    // __cxa_demangle allocates its result with malloc, so it is released with free, which accepts
    // null.
    std::free(demangled);
    return name;
  }
}

// One second after the epoch is 1,000,000 microseconds, so with the random value 255 the id is
// "f4240-ff".
std::string newClientEventId(std::chrono::system_clock::time_point at, std::uint32_t random) {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  return hex(static_cast<std::uint64_t>(micros)) + "-" + hex(random);
}

CrashReporter::CrashReporter(CrashReporterEnvironment environment) : env_(std::move(environment)) {
  // Filled in here so that record can call env_.random without testing it.
  if (!env_.random) env_.random = time::secureRandomUint32;
}

CrashReporter::~CrashReporter() = default;

void CrashReporter::install() {
  if (installed_) return;
  installed_ = true;
  // The hand-over carries the handlers that were there before the early capture, not the capture's
  // own. Chaining to those takes the capture out of the path, so an error is not held a second
  // time there.
  auto handOver = EarlyCrashCapture::takeOver();
  // The screen is given as nothing, because the one shown now need not be the one shown when the
  // error occurred.
  for (auto& held : handOver.heldErrors) report(held.error, held.stack, held.capturedAt, std::optional<std::string>());

  // The handlers outlive this call and may outlive the reporter. The weak pointer keeps them from
  // owning it; once it is gone they just chain. The reporter must already be owned by a shared_ptr
  // for this to work.
  std::weak_ptr<CrashReporter> weak = weak_from_this();
  auto chainedFramework = handOver.frameworkHandler;
  setFrameworkErrorHandler([weak, chainedFramework](const FrameworkError& error) {
    if (chainedFramework) chainedFramework(error);
    if (auto self = weak.lock()) self->report(error.error, error.stack ? error.stack : captureStackText(1));
  });
  auto chainedPlatform = handOver.platformHandler;
  setPlatformErrorHandler([weak, chainedPlatform](std::exception_ptr error) {
    if (auto self = weak.lock()) self->report(error, captureStackText(1));
    // Reporting does not count as handling: the answer is the chained handler's, or false when
    // there is none.
    return chainedPlatform ? chainedPlatform(error) : false;
  });

  if (!env_.signalRecordPath.empty()) {
    if (auto record = takeFatalSignalRecord(env_.signalRecordPath))
      reportNamed(record->signalName, record->stack, record->at, std::optional<std::string>());
  }
}

void CrashReporter::report(std::exception_ptr error, std::optional<std::string> stack,
                           std::optional<std::chrono::system_clock::time_point> at,
                           std::optional<std::optional<std::string>> screen) {
  reportNamed(errorTypeName(error), std::move(stack), at, std::move(screen));
}

void CrashReporter::reportNamed(std::string exceptionName, std::optional<std::string> stack,
                                std::optional<std::chrono::system_clock::time_point> at,
                                std::optional<std::optional<std::string>> screen) {
  // Time, screen and trace are taken now and not in record, since a held report may wait a long
  // time for the decision.
  Held report{std::move(exceptionName), std::move(stack), at.value_or(async::currentClock().now()),
              screen ? *screen : safeScreen(), playbackDiagnostics().snapshot()};
  if (!decided_) {
    // When full, the earliest reports are kept and later ones dropped, the reverse of the pending
    // queue, which gives up its oldest.
    if (held_.size() < kMaxHeld) held_.push_back(std::move(report));
    return;
  }
  if (granted_) record(report);
}

std::optional<std::string> CrashReporter::safeScreen() {
  try {
    // A failing lookup costs the report its screen, not the report itself.
    return env_.currentScreen ? env_.currentScreen() : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

void CrashReporter::setAllowed(bool granted) {
  const bool first = !decided_;
  decided_ = true;
  // The first decision must get past this test even when it is a refusal: granted_ starts as
  // false, so comparing alone would return early and leave the held reports and the stored queue
  // in place.
  if (!first && granted == granted_) return;
  granted_ = granted;
  // Emptied in either case: a grant records what was taken, a refusal lets it go.
  auto taken = std::exchange(held_, {});
  if (granted) {
    for (const auto& report : taken) record(report);
  } else {
    dropQueue();
  }
}

void CrashReporter::describe(std::map<std::string, DiagnosticValue> values) {
  // record writes this key itself from the playback trace. The rest replaces the earlier extras as
  // a whole; nothing is merged.
  values.erase("playback_trace");
  extra_ = std::move(values);
}

void CrashReporter::record(const Held& report) {
  try {
    const std::string stack = sanitizeStack(report.stack.value_or(""));
    // Without a single accepted frame there is nothing to tell the error by, so no report is made.
    if (stack.empty()) return;
    // Type and topmost frame identify an error, as in "std::runtime_error|start
    // (module:app+0x10)". With a one-line stack find gives npos and substr takes it all.
    const std::string fingerprint = report.exceptionName + "|" + stack.substr(0, stack.find('\n'));
    if (repeatedTooSoon(fingerprint)) return;

    Json diagnostics = Json::object();
    diagnostics["git_commit"] = config::BuildConstants::commit();
    // Later writes win: an extra named "git_commit" replaces the build's, and a known screen
    // replaces an extra named "screen".
    for (const auto& [key, value] : extra_) diagnostics[key] = diagnosticJson(value);
    if (report.screen) diagnostics["screen"] = *report.screen;
    if (!report.trace.empty()) {
      Json trace = Json::array();
      // The events are JSON texts; parsing them nests them as values instead of quoted strings.
      for (const auto& event : report.trace) trace.push_back(Json::parse(event));
      diagnostics["playback_trace"] = std::move(trace);
    }
    Json object;
    // The id is stamped with the time of recording, while "occurred_at" keeps the time of the
    // error; for a held report the two differ.
    object["client_report_id"] = newClientEventId(async::currentClock().now(), env_.random());
    object["exception"] = report.exceptionName;
    object["stack"] = stack;
    object["occurred_at"] = isoUtc(report.at);
    object["platform"] = "linux";
    object["app_version"] = config::BuildConstants::clientVersion();
    object["diagnostics"] = std::move(diagnostics);

    auto& queue = loadPending();
    queue.add(std::move(object));
    // The oldest reports go first: with 11 in the queue and a limit of 10, the one at the front is
    // erased.
    if (queue.reports.size() > kMaxPending)
      queue.reports.erase(queue.reports.begin(), queue.reports.end() - static_cast<std::ptrdiff_t>(kMaxPending));
    // Saved before the send starts, so the report is still there at the next start if the process
    // ends meanwhile.
    savePending();
    async::spawn(scope_, flush(), [](async::Outcome<void>) {});
  } catch (...) {
    // The reporter never fails its caller.
  }
}

// The window runs from the last report let through, and a suppressed repeat does not extend it.
// With errors at 0, 200 and 310 seconds, the second is dropped and the third passes. The monotonic
// clock keeps changes of the wall clock out of this.
bool CrashReporter::repeatedTooSoon(const std::string& fingerprint) {
  const auto now = async::currentClock().monotonicNow();
  auto it = lastReported_.find(fingerprint);
  if (it != lastReported_.end() && now - it->second < kRepeatWindow) return true;
  lastReported_[fingerprint] = now;
  return false;
}

CrashReporter::Queue& CrashReporter::loadPending() {
  // The preferences are read once; from then on the queue in memory is the authority and
  // savePending overwrites the stored text.
  if (pending_) return *pending_;
  auto queue = std::make_shared<Queue>();
  try {
    if (env_.preferences) {
      if (auto text = env_.preferences->getString(kPendingKey)) {
        Json stored = Json::parse(*text);
        if (stored.is_array())
          for (auto& element : stored)
            if (element.is_object()) queue->add(std::move(element));
      }
    }
  } catch (...) {
    // Stored text that cannot be read counts as an empty queue, including elements added before
    // the failure.
    queue->reports.clear();
  }
  pending_ = std::move(queue);
  return *pending_;
}

void CrashReporter::savePending() {
  if (!env_.preferences) return;
  Json array = Json::array();
  if (pending_)
    for (const auto& entry : pending_->reports) array.push_back(entry.report);
  try {
    // Invalid UTF-8 is replaced, as dump would otherwise throw on it. If storing fails, the
    // reports remain queued in memory.
    env_.preferences->setString(kPendingKey, array.dump(-1, ' ', false, Json::error_handler_t::replace));
  } catch (...) {
  }
}

void CrashReporter::dropQueue() {
  // A new object rather than a cleared one: drainOnce compares pointers to notice that its queue
  // was dropped during a send.
  pending_ = std::make_shared<Queue>();
  // Forgetting the fingerprints lets the same error be reported again at once after a new grant.
  lastReported_.clear();
  if (env_.preferences) {
    try {
      env_.preferences->remove(kPendingKey);
    } catch (...) {
    }
  }
}

// The chain runs the attempts one after another, so two of them do not post the same reports side
// by side.
async::Task<void> CrashReporter::flush() { return flushChain_.run(drainOnce(shared_from_this())); }

async::Task<void> CrashReporter::drainOnce(std::shared_ptr<CrashReporter> self) {
  try {
    // This copy keeps the queue's object alive across the send, even if pending_ is replaced
    // meanwhile.
    auto queue = self->pending_;
    if (!queue) {
      self->loadPending();
      queue = self->pending_;
    }
    if (queue->reports.empty()) co_return;
    Json body;
    body["reports"] = Json::array();
    std::set<std::uint64_t> sent;
    for (const auto& entry : queue->reports) {
      body["reports"].push_back(entry.report);
      sent.insert(entry.number);
    }
    const bool delivered = co_await send(self, body.dump(-1, ' ', false, Json::error_handler_t::replace));
    // A queue dropped meanwhile stays dropped; reports added meanwhile stay queued.
    if (!delivered || self->pending_ != queue) co_return;
    // Matched by number, not position, since record may add reports or trim the front during the
    // send. If 0 to 2 were sent and 3 arrived meanwhile, 3 stays.
    std::erase_if(queue->reports, [&sent](const Queue::Entry& e) { return sent.count(e.number) > 0; });
    self->savePending();
  } catch (...) {
  }
}

async::Task<bool> CrashReporter::send(std::shared_ptr<CrashReporter> self, std::string body) {
  try {
    if (!self->env_.client || !self->env_.accessToken || !self->env_.baseUrl) co_return false;
    const std::string token = co_await self->env_.accessToken();
    auto client = self->env_.client();
    if (!client) co_return false;
    network::HttpRequest request;
    request.method = "POST";
    request.url = self->env_.baseUrl() + "/crash-reports";
    request.headers.set("authorization", "Bearer " + token);
    request.headers.set("content-type", "application/json");
    request.body = std::move(body);
    auto response = co_await client->send(std::move(request));
    // Only 202 counts as delivered. With another status, a missing dependency or an exception, the
    // queue stays for the next flush.
    co_return response.status == 202;
  } catch (...) {
    co_return false;
  }
}

async::Task<void> CrashReporter::eraseExcept(storage::KeptUsers) {
  granted_ = false;
  // Undecided again, the next setAllowed counts as a first decision. The handlers remain
  // installed, so errors until then are held.
  decided_ = false;
  held_.clear();
  playbackDiagnostics().clear();
  dropQueue();
  co_return;
}

namespace {

std::shared_ptr<CrashReporter> buildReporter(state::Ref& ref) {
  auto* container = &ref.container();
  CrashReporterEnvironment env;
  // The lambdas capture the container and read at each use, so they follow later changes of the
  // providers; the container must therefore outlive the reporter. env.random stays unset and is
  // filled by the constructor.
  env.client = [container] { return container->read(network::rawHttpClientProvider); };
  env.baseUrl = [container] { return container->read(network::serviceBaseUrlProvider); };
  env.accessToken = [container] { return container->read(network::accessTokenSourceProvider)(); };
  env.currentScreen = [container] { return container->read(currentScreenNameProvider); };
  env.preferences = storage::Preferences::shared();
  env.signalRecordPath = storage::AppDirectories::current().supportPath("fatal_signal_record");
  return std::make_shared<CrashReporter>(std::move(env));
}

}  // namespace

const state::Provider<std::optional<std::string>> currentScreenNameProvider(
    [](state::Ref&) { return std::optional<std::string>(); }, state::Lifetime::keepAlive);

const state::Provider<std::shared_ptr<CrashReporter>> crashReporterProvider(buildReporter, state::Lifetime::keepAlive);

}  // namespace corvanta::diagnostics
