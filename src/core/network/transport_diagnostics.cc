/*
 * Turns transport failures and reachability reports into log lines, throttled by operation and
 * kind. A failure is first reduced to a kind by its exception type, while a reachability report
 * picks its kind from two flags; both then meet in one recording step, which reads the clock,
 * checks when that pair was last logged and hands the finished line to the sink. The clock and
 * sink are injected, and the shared instance uses the system clock and standard output.
 */
#include "core/network/transport_diagnostics.h"

#include <cstdio>
#include <ctime>

#include "core/network/network_errors.h"

namespace corvanta::network {

const char* transportOperationName(TransportOperation op) {
  switch (op) {
    case TransportOperation::api: return "api";
    case TransportOperation::open: return "open";
    case TransportOperation::player: return "player";
    case TransportOperation::reachability: return "reachability";
    case TransportOperation::transfer: return "transfer";
  }
  return "api";
}

std::string formatUtcTimestamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto us = duration_cast<microseconds>(t.time_since_epoch()).count();
  auto secs = static_cast<std::time_t>(us / 1'000'000);
  long frac = static_cast<long>(us % 1'000'000);
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder: -1 µs gives
  // second 0 and -1, corrected here to second -1 and 999999.
  if (frac < 0) {
    frac += 1'000'000;
    --secs;
  }
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  // 123000 µs prints as ".123Z", 123456 as ".123456Z".
  if (frac % 1000 == 0)
    std::snprintf(buf + n, sizeof buf - n, ".%03ldZ", frac / 1000);
  else
    std::snprintf(buf + n, sizeof buf - n, ".%06ldZ", frac);
  return buf;
}

TransportDiagnostics::TransportDiagnostics(Sink sink, Now now) : sink_(std::move(sink)), now_(std::move(now)) {}

TransportDiagnostics& TransportDiagnostics::instance() {
  static TransportDiagnostics diagnostics(
      [](const std::string& line) {
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
      },
      [] { return std::chrono::system_clock::now(); });
  return diagnostics;
}

std::string TransportDiagnostics::classify(const std::exception_ptr& error) {
  if (!error) return "other";
  try {
    // Handlers are tried in order, so the specific types get their own kind before the general
    // network failure check.
    std::rethrow_exception(error);
  } catch (const TimeoutException&) {
    return "timeout";
  } catch (const TlsException& e) {
    return e.handshake() ? "tls" : "other";
  } catch (const SocketException&) {
    return "socket";
  } catch (const HttpClientException&) {
    return "client";
  } catch (const std::exception& e) {
    if (const auto* f = dynamic_cast<const NetworkFailure*>(&e); f && f->isNetworkFailure()) return "connection";
    return "other";
  } catch (...) {
    return "other";
  }
}

void TransportDiagnostics::failure(TransportOperation op, const std::exception_ptr& error) {
  record(op, classify(error));
}

void TransportDiagnostics::reachability(bool linked, bool reachable) {
  record(TransportOperation::reachability, !linked ? "no_link" : reachable ? "online" : "server_unreachable");
}

void TransportDiagnostics::record(TransportOperation op, const std::string& kind) {
  auto now = now_();
  auto key = std::make_pair(op, kind);
  auto it = last_.find(key);
  // A clock set back starts the window anew rather than hiding lines until it catches up.
  if (it != last_.end() && now >= it->second && now - it->second < std::chrono::seconds(30)) return;
  // Only a logged line moves the time, so repeats held back do not extend the window; one exactly
  // 30 s later passes.
  last_[key] = now;
  if (sink_)
    sink_("corvanta_transport at=" + formatUtcTimestamp(now) + " operation=" + transportOperationName(op) +
          " kind=" + kind);
}

}  // namespace corvanta::network
