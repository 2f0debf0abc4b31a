/*
 * Carries method calls over the byte messenger: arguments and answers pass through the standard
 * codec, and each incoming call gets a MethodResult that owns its reply. The handler may keep that
 * result and answer later; destroying it unanswered sends "not implemented".
 */
#include "engine/method_channel.h"

namespace corvanta::engine {

MethodResult::~MethodResult() {
  if (reply_) send(MethodResponse::notImplemented());
}

void MethodResult::success(EncodableValue value) { send(MethodResponse::success(std::move(value))); }

void MethodResult::error(std::string code, std::optional<std::string> message, EncodableValue details) {
  send(MethodResponse::error(std::move(code), std::move(message), std::move(details)));
}

void MethodResult::notImplemented() { send(MethodResponse::notImplemented()); }

void MethodResult::send(const MethodResponse& response) {
  if (!reply_) return;  // answered already
  // The reply is taken out and cleared before it runs, so answered() is already true during the
  // call and a second answer does nothing.
  auto reply = std::move(reply_);
  reply_ = nullptr;
  reply(StandardMethodCodec::encodeResponse(response));
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

// The channel holds the messenger by reference, so the messenger must outlive it. Any handler set
// under this name on this side is removed.
MethodChannel::~MethodChannel() { messenger_.setMessageHandler(name_, {}); }

void MethodChannel::invokeMethod(const std::string& method, EncodableValue arguments,
                                 MethodResponseCallback onResponse) {
  BinaryReply reply;
  if (onResponse) {
    // An empty reply decodes as "not implemented", so a channel without a handler still reaches
    // onResponse.
    reply = [onResponse = std::move(onResponse)](Bytes bytes) {
      MethodResponse response;
      try {
        response = StandardMethodCodec::decodeResponse(bytes);
      } catch (const CodecError& e) {
        response = MethodResponse::error("decode_error", e.what());
      }
      onResponse(response);
    };
  }
  messenger_.send(name_, StandardMethodCodec::encodeMethodCall({method, std::move(arguments)}), std::move(reply));
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  if (!handler) {
    messenger_.setMessageHandler(name_, {});
    return;
  }
  messenger_.setMessageHandler(name_, [handler = std::move(handler)](const Bytes& message, BinaryReply reply) {
    auto result = std::make_unique<MethodResult>(std::move(reply));
    MethodCall call;
    try {
      call = StandardMethodCodec::decodeMethodCall(message);
    } catch (const CodecError& e) {
      result->error("malformed_call", e.what());
      return;
    }
    handler(call, std::move(result));
  });
}

}  // namespace corvanta::engine
