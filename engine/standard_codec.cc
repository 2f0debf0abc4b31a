/*
 * Turns EncodableValue trees into tagged bytes and back, and frames method calls and answers in
 * the same format. Writing appends a tag and then its payload, recursing into lists and maps.
 * Reading goes through Reader, which moves the caller's position forward so that several values
 * can be read in a row from one buffer. A call is the method name followed by the arguments; an
 * answer is a kind byte followed by its values. Malformed input throws CodecError.
 */
#include "engine/standard_codec.h"

#include <bit>
#include <cstring>
#include <limits>

namespace corvanta::engine {
namespace {

// These numbers are the wire format, shared by write() and Reader::value(), so changing one breaks
// exchange with a peer that uses the old ones. A bool is all tag and has no payload.
enum Tag : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt64 = 3,
  kDouble = 4,
  kString = 5,
  kBytes = 6,
  kList = 7,
  kMap = 8,
};

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
// 0x02.
void writeVarint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

// Lowest byte first by shifting, so the bytes do not depend on the host's byte order.
void writeFixed64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The lead byte gives the sequence length and the continuation bytes add six bits each. The code
// point is then checked: 0xC0 0x80 has the right shape but decodes to 0, which needs only one
// byte, so it is refused.
bool validUtf8(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    uint8_t c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end is refused,
    // not read past the buffer.
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// Reads from a view of the message and keeps the position by reference, so the caller sees how far
// it got. The message bytes must outlive the reader.
class Reader {
 public:
  Reader(std::span<const uint8_t> bytes, size_t& pos) : b_(bytes), pos_(pos) {}

  uint8_t byte() {
    need(1);
    return b_[pos_++];
  }

  uint64_t fixed64() {
    need(8);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{b_[pos_ + i]} << (8 * i);
    pos_ += 8;
    return v;
  }

  uint64_t varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      uint8_t c = byte();
      // The tenth byte has room for bit 63 only, so any value above 1 would lose bits or ask for
      // an eleventh byte.
      if (shift == 63 && c > 1) throw CodecError("codec: length varint overflows");
      v |= uint64_t{c & 0x7Fu} << shift;
      if (!(c & 0x80)) return v;
    }
    throw CodecError("codec: length varint too long");
  }

  // A length that must still fit in the remaining bytes, each element taking at least `unit` bytes.
  size_t length(size_t unit) {
    uint64_t n = varint();
    // Dividing the bytes left, where multiplying n could overflow, keeps the check exact: with 10
    // bytes left and a unit of 2, a count of 5 passes and 6 throws.
    if (n > remaining() / unit) throw CodecError("codec: length runs past the end of the message");
    return static_cast<size_t>(n);
  }

  std::span<const uint8_t> take(size_t n) {
    need(n);
    auto s = b_.subspan(pos_, n);
    pos_ += n;
    return s;
  }

  size_t remaining() const { return b_.size() - pos_; }

  EncodableValue value(int depth) {
    // Lists and maps recurse with depth + 1, so this limit keeps a deeply nested message from
    // exhausting the stack.
    if (depth > StandardMessageCodec::kMaxDepth) throw CodecError("codec: nesting too deep");
    switch (byte()) {
      case kNull:
        return {};
      case kTrue:
        return true;
      case kFalse:
        return false;
      case kInt64:
        return static_cast<int64_t>(fixed64());
      case kDouble:
        return std::bit_cast<double>(fixed64());
      case kString: {
        auto s = take(length(1));
        if (!validUtf8(s.data(), s.size())) throw CodecError("codec: string is not valid UTF-8");
        return std::string(reinterpret_cast<const char*>(s.data()), s.size());
      }
      case kBytes: {
        auto s = take(length(1));
        return EncodableValue::Bytes(s.begin(), s.end());
      }
      case kList: {
        // Every element takes at least its tag byte, so a count the message cannot hold is refused
        // before memory is reserved for it.
        size_t n = length(1);
        EncodableValue::List list;
        list.reserve(n);
        for (size_t i = 0; i < n; ++i) list.push_back(value(depth + 1));
        return list;
      }
      case kMap: {
        // An entry is at least two tags, one for the key and one for the value.
        size_t n = length(2);
        EncodableValue::Map map;
        map.reserve(n);
        for (size_t i = 0; i < n; ++i) {
          // Key and value are read in separate statements because the order in which function
          // arguments are evaluated is not fixed.
          auto k = value(depth + 1);
          auto v = value(depth + 1);
          map.emplace_back(std::move(k), std::move(v));
        }
        return map;
      }
      default:
        throw CodecError("codec: unknown value tag");
    }
  }

 private:
  void need(size_t n) const {
    // Runs before each read moves the position, so the position never passes the end and
    // remaining() cannot wrap around.
    if (remaining() < n) throw CodecError("codec: message is truncated");
  }

  std::span<const uint8_t> b_;
  size_t& pos_;
};

}  // namespace

void StandardMessageCodec::write(std::vector<uint8_t>& out, const EncodableValue& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out.push_back(kNull);
        } else if constexpr (std::is_same_v<T, bool>) {
          out.push_back(v ? kTrue : kFalse);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out.push_back(kInt64);
          writeFixed64(out, static_cast<uint64_t>(v));
        } else if constexpr (std::is_same_v<T, double>) {
          out.push_back(kDouble);
          writeFixed64(out, std::bit_cast<uint64_t>(v));
        } else if constexpr (std::is_same_v<T, std::string>) {
          out.push_back(kString);
          writeVarint(out, v.size());
          out.insert(out.end(), v.begin(), v.end());
        } else if constexpr (std::is_same_v<T, EncodableValue::Bytes>) {
          out.push_back(kBytes);
          writeVarint(out, v.size());
          out.insert(out.end(), v.begin(), v.end());
        } else if constexpr (std::is_same_v<T, EncodableValue::List>) {
          out.push_back(kList);
          writeVarint(out, v.size());
          for (const auto& e : v) write(out, e);
        } else {
          // The last branch takes the only alternative left, Map. A type added to Storage would
          // land here and needs its own branch above. Entries are written in stored order.
          out.push_back(kMap);
          writeVarint(out, v.size());
          for (const auto& [k, e] : v) {
            write(out, k);
            write(out, e);
          }
        }
      },
      value.storage());
}

EncodableValue StandardMessageCodec::read(std::span<const uint8_t> bytes, size_t& pos) {
  Reader r(bytes, pos);
  return r.value(0);
}

std::vector<uint8_t> StandardMessageCodec::encode(const EncodableValue& value) {
  std::vector<uint8_t> out;
  write(out, value);
  return out;
}

EncodableValue StandardMessageCodec::decode(std::span<const uint8_t> bytes) {
  size_t pos = 0;
  auto v = read(bytes, pos);
  // One message holds exactly one value, so trailing bytes make it malformed.
  if (pos != bytes.size()) throw CodecError("codec: bytes left over after the value");
  return v;
}

std::vector<uint8_t> StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
  std::vector<uint8_t> out;
  StandardMessageCodec::write(out, call.method);
  StandardMessageCodec::write(out, call.arguments);
  return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(std::span<const uint8_t> bytes) {
  size_t pos = 0;
  auto method = StandardMessageCodec::read(bytes, pos);
  const auto* name = method.getIf<std::string>();
  if (!name) throw CodecError("codec: method name is not a string");
  auto args = StandardMessageCodec::read(bytes, pos);
  if (pos != bytes.size()) throw CodecError("codec: bytes left over after the method call");
  // `name` points into the local `method`, so the string is copied into the result.
  return {*name, std::move(args)};
}

std::vector<uint8_t> StandardMethodCodec::encodeResponse(const MethodResponse& response) {
  std::vector<uint8_t> out;
  switch (response.kind) {
    // "Not implemented" has no bytes at all, the same as the messenger's answer when nobody
    // handles the channel, so the caller sees both alike.
    case MethodResponse::Kind::notImplemented:
      break;
    case MethodResponse::Kind::success:
      out.push_back(0);
      StandardMessageCodec::write(out, response.value);
      break;
    case MethodResponse::Kind::error:
      out.push_back(1);
      StandardMessageCodec::write(out, response.code);
      // A missing message is written as null, so three values always follow the kind byte and the
      // reader needs no count.
      StandardMessageCodec::write(out, response.message ? EncodableValue(*response.message) : EncodableValue());
      StandardMessageCodec::write(out, response.details);
      break;
  }
  return out;
}

MethodResponse StandardMethodCodec::decodeResponse(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return MethodResponse::notImplemented();
  // Starts after the kind byte, which is checked below.
  size_t pos = 1;
  MethodResponse r;
  if (bytes[0] == 0) {
    r = MethodResponse::success(StandardMessageCodec::read(bytes, pos));
  } else if (bytes[0] == 1) {
    auto code = StandardMessageCodec::read(bytes, pos);
    auto message = StandardMessageCodec::read(bytes, pos);
    auto details = StandardMessageCodec::read(bytes, pos);
    const auto* c = code.getIf<std::string>();
    const auto* m = message.getIf<std::string>();
    // The code must be a string, while the message may be a string or null; the details may be any
    // value.
    if (!c || (!m && !message.isNull())) throw CodecError("codec: malformed error envelope");
    r = MethodResponse::error(*c, m ? std::optional<std::string>(*m) : std::nullopt, std::move(details));
  } else {
    throw CodecError("codec: unknown envelope kind");
  }
  if (pos != bytes.size()) throw CodecError("codec: bytes left over after the envelope");
  return r;
}

}  // namespace corvanta::engine
