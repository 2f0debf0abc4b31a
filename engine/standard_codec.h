#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/encodable_value.h"

namespace corvanta::engine {

// Raised for bytes that are not a well-formed encoding: truncated, unknown tags, bad lengths,
// invalid UTF-8, nesting that is too deep or bytes left over.
class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The engine's standard message codec. Layout: one tag byte per value, then
//   int64/double: 8 bytes little-endian; string/bytes: varint length + data;
//   list: varint count + values; map: varint count + key, value pairs.
class StandardMessageCodec {
 public:
  static std::vector<uint8_t> encode(const EncodableValue& value);
  static EncodableValue decode(std::span<const uint8_t> bytes);

  static void write(std::vector<uint8_t>& out, const EncodableValue& value);
  // Reads one value at `pos`, advancing it.
  static EncodableValue read(std::span<const uint8_t> bytes, size_t& pos);

  static constexpr int kMaxDepth = 128;
};

struct MethodCall {
  std::string method;
  EncodableValue arguments;
};

// The result of a method call as it travels back: success with a value, an error, or not implemented.
struct MethodResponse {
  enum class Kind { success, error, notImplemented };
  Kind kind = Kind::notImplemented;
  EncodableValue value;  // success
  std::string code;      // error
  std::optional<std::string> message;
  EncodableValue details;

  static MethodResponse success(EncodableValue v = {}) { return {Kind::success, std::move(v), {}, {}, {}}; }
  static MethodResponse error(std::string code, std::optional<std::string> message = {}, EncodableValue details = {}) {
    return {Kind::error, {}, std::move(code), std::move(message), std::move(details)};
  }
  static MethodResponse notImplemented() { return {}; }
};

// Method calls and their envelopes on top of the message codec. An empty envelope means
// "not implemented"; anything else starts with 0 (success) or 1 (error).
class StandardMethodCodec {
 public:
  static std::vector<uint8_t> encodeMethodCall(const MethodCall& call);
  static MethodCall decodeMethodCall(std::span<const uint8_t> bytes);
  static std::vector<uint8_t> encodeResponse(const MethodResponse& response);
  static MethodResponse decodeResponse(std::span<const uint8_t> bytes);
};

}  // namespace corvanta::engine
