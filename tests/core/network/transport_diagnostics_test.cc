/*
 * Checks how transport failures are classified and turned into log lines. An exception is mapped
 * both to a short kind and to a yes or no answer on whether the network caused it. Failures and
 * reachability changes then pass through a throttle into a sink. The sink and the clock are
 * lambdas over local variables, so a test moves time by changing a variable and reads the result
 * from a vector.
 */
#include "core/network/transport_diagnostics.h"

#include <gtest/gtest.h>

#include "core/network/network_errors.h"

namespace corvanta::network {
namespace {

using namespace std::chrono;

// Reaches the classifier through the NetworkFailure interface rather than a known exception type,
// so its flag alone decides between "connection" and "other".
struct OwnFailure : std::runtime_error, NetworkFailure {
  explicit OwnFailure(bool network) : std::runtime_error("own"), network(network) {}
  bool isNetworkFailure() const override { return network; }
  bool network;
};

template <class E>
std::exception_ptr err(E e) {
  return std::make_exception_ptr(std::move(e));
}

// The kind and the predicate are separate answers: a TlsException built with false has the kind
// "other" but still counts as a network failure, while a plain runtime_error is "other" and does
// not. A null exception_ptr is accepted and treated like an unrelated error.
TEST(NetworkErrors, ClassifyAndPredicateAgree) {
  struct Case {
    std::exception_ptr error;
    const char* kind;
    bool network;
  };
  const Case cases[] = {
      {err(TimeoutException(seconds(5))), "timeout", true},
      {err(TlsException("handshake", "u", true)), "tls", true},
      {err(TlsException("certificate", "u", false)), "other", true},
      {err(SocketException("refused", "u")), "socket", true},
      {err(RequestAbortedException("u")), "client", true},
      {err(HttpClientException("bad", "u")), "client", true},
      {err(OwnFailure(true)), "connection", true},
      {err(OwnFailure(false)), "other", false},
      {err(std::runtime_error("json")), "other", false},
      {nullptr, "other", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TransportDiagnostics::classify(c.error), c.kind);
    EXPECT_EQ(isNetworkFailure(c.error), c.network) << c.kind;
  }
  EXPECT_EQ(std::string(TimeoutException(seconds(5)).what()), "API request timed out");
}

TEST(TransportDiagnostics, ThrottlesEachOperationAndKindOnItsOwn) {
  std::vector<std::string> lines;
  // The microsecond part is not zero, so the expected line shows all six digits after the seconds.
  system_clock::time_point now = system_clock::time_point(seconds(1738311302)) + microseconds(123456);
  TransportDiagnostics d([&](const std::string& l) { lines.push_back(l); }, [&] { return now; });
  auto socket = err(SocketException("reset", "u"));

  d.failure(TransportOperation::api, socket);
  EXPECT_EQ(lines.back(), "corvanta_transport at=2025-01-31T08:15:02.123456Z operation=api kind=socket");
  now += seconds(10);
  d.failure(TransportOperation::api, socket);  // throttled
  d.failure(TransportOperation::api, err(TimeoutException(seconds(5))));  // another kind
  d.failure(TransportOperation::transfer, socket);  // another operation
  EXPECT_EQ(lines.size(), 3u);
  now += seconds(21);  // 31 s after the first
  d.failure(TransportOperation::api, socket);
  EXPECT_EQ(lines.size(), 4u);
  // An hour back makes the elapsed time negative. The line must still be written, or a clock
  // correction would silence this kind until the old time was reached again.
  now -= std::chrono::hours(1);  // the system clock set back
  d.failure(TransportOperation::api, socket);
  EXPECT_EQ(lines.size(), 5u);

  lines.clear();
  d.reachability(true, true);
  d.reachability(true, false);
  // Twenty seconds after the first "online" line a second one is still held back, so four reports
  // give three lines. The other two kinds appear at once because each has its own throttle.
  now += seconds(20);
  d.reachability(true, true);
  d.reachability(false, false);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("operation=reachability kind=online"), std::string::npos);
  EXPECT_NE(lines[1].find("kind=server_unreachable"), std::string::npos);
  EXPECT_NE(lines[2].find("kind=no_link"), std::string::npos);
}

TEST(TransportDiagnostics, TimestampsShowMicrosecondsOnlyWhenPresent) {
  auto t = system_clock::time_point(seconds(0));
  EXPECT_EQ(formatUtcTimestamp(t), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(formatUtcTimestamp(t + milliseconds(7)), "1970-01-01T00:00:00.007Z");
  EXPECT_EQ(formatUtcTimestamp(t + microseconds(7)), "1970-01-01T00:00:00.000007Z");
}

}  // namespace
}  // namespace corvanta::network
