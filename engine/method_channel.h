#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/binary_messenger.h"
#include "engine/standard_codec.h"

namespace corvanta::engine {

// Answers one method call. Exactly one of the three is sent; a result dropped without an
// answer replies "not implemented" so the caller is never left waiting.
class MethodResult {
 public:
  explicit MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}
  ~MethodResult();
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;

  void success(EncodableValue value = {});
  void error(std::string code, std::optional<std::string> message = {}, EncodableValue details = {});
  void notImplemented();
  bool answered() const { return !reply_; }

 private:
  void send(const MethodResponse& response);
  BinaryReply reply_;
};

using MethodCallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;
using MethodResponseCallback = std::function<void(const MethodResponse& response)>;

// A named channel on one side of the messenger, with the standard method codec.
class MethodChannel {
 public:
  MethodChannel(BinaryMessenger& messenger, std::string name);
  ~MethodChannel();
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  const std::string& name() const { return name_; }

  // Calls a method on the other side. A reply that cannot be decoded arrives as an error with
  // the code "decode_error".
  void invokeMethod(const std::string& method, EncodableValue arguments = {}, MethodResponseCallback onResponse = {});
  // Calls that cannot be decoded are answered with the error "malformed_call".
  void setMethodCallHandler(MethodCallHandler handler);

 private:
  BinaryMessenger& messenger_;
  std::string name_;
};

}  // namespace corvanta::engine
