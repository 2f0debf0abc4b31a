#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/network/link_transports.h"

namespace corvanta::network {

// The platform's connectivity reports: the transports that are up now and whenever they change.
class ConnectivitySource {
 public:
  using Listener = std::function<void(const std::vector<LinkTransport>&)>;
  virtual ~ConnectivitySource() = default;
  // The last report, or nothing before the first one.
  virtual std::optional<std::vector<LinkTransport>> current() const = 0;
  // Called with every later report; the returned id removes the listener.
  virtual int listen(Listener listener) = 0;
  virtual void unlisten(int id) = 0;
};

// GIO's network monitor, with the transports of the active connections read from NetworkManager
// over the system bus where it runs. Without NetworkManager an available network counts as one
// link of an unknown transport, unmetered when GIO says so.
std::unique_ptr<ConnectivitySource> createSystemConnectivitySource();

// A source the caller drives (tests, and systems without a connectivity service).
class ManualConnectivitySource final : public ConnectivitySource {
 public:
  explicit ManualConnectivitySource(std::optional<std::vector<LinkTransport>> initial = std::nullopt)
      : current_(std::move(initial)) {}
  std::optional<std::vector<LinkTransport>> current() const override { return current_; }
  int listen(Listener listener) override;
  void unlisten(int id) override;
  void report(std::vector<LinkTransport> transports);

 private:
  std::optional<std::vector<LinkTransport>> current_;
  std::vector<std::pair<int, Listener>> listeners_;
  int nextId_ = 1;
};

}  // namespace corvanta::network
