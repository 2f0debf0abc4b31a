/*
 * Pins down the binary message format and the method-call envelopes built on it. Values are
 * encoded and decoded and must come back equal, while truncated or ill-formed bytes must raise
 * CodecError instead of giving a partial value. The nested value from sample() is shared by the
 * round-trip, truncation and method-call tests, so a change to it reaches all of them.
 */
#include "engine/standard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvanta::engine {
namespace {

// Mixes string and integer keys, non-ASCII text, nested containers and an empty list. The
// map-order test expects exactly seven entries with "title" first, so keep it in step when editing
// this.
EncodableValue sample() {
  return EncodableMap{
      {"title", "Bahar — بهار"},
      {"count", int64_t{-42}},
      {"max", std::numeric_limits<int64_t>::max()},
      {"ratio", 0.25},
      {"flags", EncodableList{true, false, nullptr}},
      {"bytes", EncodableValue::Bytes{0, 1, 255}},
      {int64_t{7}, EncodableMap{{"nested", EncodableList{}}}},
  };
}

TEST(StandardCodec, RoundTripsEveryKind) {
  const std::vector<EncodableValue> values = {
      nullptr, true, false, int64_t{0}, std::numeric_limits<int64_t>::min(), 1.5, -0.0, std::string(),
      std::string(300, 'x'),  // length needs a two-byte varint
      EncodableValue::Bytes{}, EncodableList{}, EncodableMap{}, sample()};
  for (const auto& v : values) {
    auto bytes = StandardMessageCodec::encode(v);
    EXPECT_EQ(StandardMessageCodec::decode(bytes), v);
  }
}

TEST(StandardCodec, KeepsMapOrderAndSpecialDoubles) {
  auto decoded = StandardMessageCodec::decode(StandardMessageCodec::encode(sample()));
  const auto& map = *decoded.getIf<EncodableMap>();
  ASSERT_EQ(map.size(), 7u);
  EXPECT_EQ(*map[0].first.getIf<std::string>(), "title");
  EXPECT_EQ(*decoded.find("title")->getIf<std::string>(), "Bahar — بهار");
  // NaN is unequal to itself, so it cannot join the round-trip list and is tested with isnan
  // instead.
  auto nan = StandardMessageCodec::decode(StandardMessageCodec::encode(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_TRUE(std::isnan(*nan.getIf<double>()));
}

TEST(StandardCodec, RejectsMalformedBytes) {
  auto good = StandardMessageCodec::encode(sample());
  // Every strict prefix of a valid message is truncated.
  for (size_t n = 0; n < good.size(); ++n) {
    // n starts at 0 and stops one short of the full size, so the empty message is covered and the
    // complete, valid one is left out.
    std::vector<uint8_t> prefix(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_THROW(StandardMessageCodec::decode(prefix), CodecError) << "prefix of " << n;
  }
  // The first byte is the tag: 5 for a string, 7 for a list, 8 for a map, each followed by a
  // varint length or count. In the third row the varint, seven bits a byte and low bits first,
  // spells 4294967295 while a single byte follows.
  const std::vector<std::vector<uint8_t>> bad = {
      {99},                                      // unknown tag
      {0, 0},                                    // bytes left over
      {5, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a'},    // string length past the end
      {5, 2, 0xC3, 0x28},                        // invalid UTF-8
      {5, 2, 0xC0, 0x80},                        // overlong UTF-8
      {7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},  // huge list count
      {7, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},  // varint too long
      {8, 1, 5, 1, 'k'},                         // map entry without its value
  };
  for (const auto& b : bad) EXPECT_THROW(StandardMessageCodec::decode(b), CodecError);
}

TEST(StandardCodec, RejectsNestingPastTheLimit) {
  std::vector<uint8_t> deep;
  // Each pass opens a list holding one element, so the result is 10000 lists inside one another
  // around a final 0. Every count is honest and nothing is cut off, which leaves the depth as the
  // only reason to reject it.
  for (int i = 0; i < 10000; ++i) {
    deep.push_back(7);
    deep.push_back(1);
  }
  deep.push_back(0);
  EXPECT_THROW(StandardMessageCodec::decode(deep), CodecError);
}

TEST(StandardMethodCodec, RoundTripsCallsAndEnvelopes) {
  auto call = StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall({"updateState", sample()}));
  EXPECT_EQ(call.method, "updateState");
  EXPECT_EQ(call.arguments, sample());

  auto ok = StandardMethodCodec::decodeResponse(StandardMethodCodec::encodeResponse(MethodResponse::success(int64_t{5})));
  EXPECT_EQ(ok.kind, MethodResponse::Kind::success);
  EXPECT_EQ(ok.value, EncodableValue(int64_t{5}));

  auto err = StandardMethodCodec::decodeResponse(
      StandardMethodCodec::encodeResponse(MethodResponse::error("bad", "went wrong", EncodableList{1})));
  EXPECT_EQ(err.kind, MethodResponse::Kind::error);
  EXPECT_EQ(err.code, "bad");
  EXPECT_EQ(err.message, "went wrong");
  EXPECT_EQ(err.details, EncodableValue(EncodableList{1}));

  // A message that was not given must stay absent and not turn into an empty string.
  auto noMessage = StandardMethodCodec::decodeResponse(StandardMethodCodec::encodeResponse(MethodResponse::error("x")));
  EXPECT_FALSE(noMessage.message.has_value());

  // "Not implemented" is encoded as zero bytes, and an empty reply reads back as the same thing.
  EXPECT_TRUE(StandardMethodCodec::encodeResponse(MethodResponse::notImplemented()).empty());
  EXPECT_EQ(StandardMethodCodec::decodeResponse({}).kind, MethodResponse::Kind::notImplemented);
}

TEST(StandardMethodCodec, RejectsMalformedCallsAndEnvelopes) {
  // A call is a string name followed by its arguments: the first input has an integer where the
  // name belongs, the second ends after the name.
  EXPECT_THROW(StandardMethodCodec::decodeMethodCall(StandardMessageCodec::encode(int64_t{1})), CodecError);
  EXPECT_THROW(StandardMethodCodec::decodeMethodCall(StandardMessageCodec::encode("only a name")), CodecError);
  // The leading byte selects the envelope. Here 2 is no known kind, and the lone 0 on the next
  // line announces a success whose value is missing.
  EXPECT_THROW(StandardMethodCodec::decodeResponse(std::vector<uint8_t>{2, 0}), CodecError);
  EXPECT_THROW(StandardMethodCodec::decodeResponse(std::vector<uint8_t>{0}), CodecError);
  // After the leading 1 come code, message and details, in that order. The message here is an
  // integer, which is neither text nor null, so the envelope must be refused.
  auto errWithIntMessage = std::vector<uint8_t>{1};
  StandardMessageCodec::write(errWithIntMessage, "code");
  StandardMessageCodec::write(errWithIntMessage, int64_t{3});
  StandardMessageCodec::write(errWithIntMessage, nullptr);
  EXPECT_THROW(StandardMethodCodec::decodeResponse(errWithIntMessage), CodecError);
}

}  // namespace
}  // namespace corvanta::engine
