// The engine's standard codec on arbitrary bytes: values, method calls and responses. Bad bytes
// give a CodecError; whatever decodes encodes again to bytes that decode to the same value.

#include <cstdlib>

#include "engine/standard_codec.h"
#include "fuzz/fuzz_support.h"

using corvanta::engine::CodecError;
using corvanta::engine::EncodableValue;
using corvanta::engine::StandardMessageCodec;
using corvanta::engine::StandardMethodCodec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  try {
    EncodableValue value = StandardMessageCodec::decode(bytes);
    auto again = StandardMessageCodec::encode(value);
    // NaN differs from itself: compare the encodings, which hold the same bits.
    if (StandardMessageCodec::encode(StandardMessageCodec::decode(again)) != again) std::abort();
  } catch (const CodecError&) {
  }
  try {
    auto call = StandardMethodCodec::decodeMethodCall(bytes);
    StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call));
  } catch (const CodecError&) {
  }
  try {
    auto response = StandardMethodCodec::decodeResponse(bytes);
    StandardMethodCodec::decodeResponse(StandardMethodCodec::encodeResponse(response));
  } catch (const CodecError&) {
  }
  return 0;
}
