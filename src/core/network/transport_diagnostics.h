#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace corvanta::network {

enum class TransportOperation { api, open, player, reachability, transfer };

const char* transportOperationName(TransportOperation op);

// A small log of transport trouble on standard output, one "corvanta_transport" line per
// operation and kind in 30 s at most, so a flapping link cannot flood the output.
class TransportDiagnostics {
 public:
  using Sink = std::function<void(const std::string& line)>;
  using Now = std::function<std::chrono::system_clock::time_point()>;

  TransportDiagnostics(Sink sink, Now now);

  // The process-wide instance, writing to standard output.
  static TransportDiagnostics& instance();

  void failure(TransportOperation op, const std::exception_ptr& error);
  void reachability(bool linked, bool reachable);

  // The kind a failure is logged under: timeout, tls, socket, client, connection or other.
  static std::string classify(const std::exception_ptr& error);

  void setSinkForTesting(Sink sink) { sink_ = std::move(sink); }
  void setNowForTesting(Now now) { now_ = std::move(now); }
  // The throttle is process-wide: a test that counts lines starts with none held back.
  void clearThrottleForTesting() { last_.clear(); }

 private:
  void record(TransportOperation op, const std::string& kind);

  Sink sink_;
  Now now_;
  std::map<std::pair<TransportOperation, std::string>, std::chrono::system_clock::time_point> last_;
};

// "2025-01-31T08:15:02.123Z", with microseconds when they are not zero.
std::string formatUtcTimestamp(std::chrono::system_clock::time_point t);

}  // namespace corvanta::network
