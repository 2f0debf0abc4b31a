#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvanta::engine {

using Bytes = std::vector<uint8_t>;
// Called once with the answer; empty bytes when nobody handles the channel.
using BinaryReply = std::function<void(Bytes reply)>;
using BinaryMessageHandler = std::function<void(const Bytes& message, BinaryReply reply)>;

// One side of the engine's messenger. Messages sent on one side reach the handler of the same
// channel on the other side on a later turn of the main loop, never within `send`.
class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;
  virtual void send(const std::string& channel, Bytes message, BinaryReply reply = {}) = 0;
  // An empty handler removes the current one.
  virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

// The two connected sides: the runner's (platform) and the application's.
class MessengerPair {
 public:
  MessengerPair();
  ~MessengerPair();
  MessengerPair(const MessengerPair&) = delete;
  MessengerPair& operator=(const MessengerPair&) = delete;

  BinaryMessenger& platform();
  BinaryMessenger& application();

 private:
  struct Shared;
  class Endpoint;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Endpoint> platform_;
  std::unique_ptr<Endpoint> application_;
};

}  // namespace corvanta::engine
