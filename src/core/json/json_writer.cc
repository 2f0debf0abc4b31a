/*
 * Turns a stream of begin, key, value and end calls into JSON, either as text appended to a string
 * or as an ordered nlohmann tree. The field helpers rest on the virtual calls alone, so both
 * writers share them. In the text writer, keys and values first pass through separate(), which
 * settles the comma; in the tree writer, values go through State::place, which finds their spot.
 * Begin and end calls must balance, and inside an object each value needs its key() call just
 * before it.
 */
#include "core/json/json_writer.h"

#include <simdjson.h>

#include <charconv>
#include <nlohmann/json.hpp>

namespace corvanta::json {

namespace {

// Length of the valid UTF-8 sequence at `s[i]`, or 0 when it is not one.
std::size_t validSequenceLength(std::string_view s, std::size_t i) {
  // Plain char may be signed, so without the cast a byte such as 0xE2 could compare as negative.
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t n;
  // These bounds apply to the second byte only. They rule out overlong forms (E0 needs at least
  // A0, F0 at least 90) and values past U+10FFFF (F4 allows at most 8F).
  unsigned char lo = 0x80, hi = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) n = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; this test must come before the reads
  // below.
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return n;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Escapes ASCII specials of valid UTF-8 text.
void appendEscapedValid(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // First byte not yet copied. For a"b the quote at index 1 flushes a and moves runStart to 2, and
  // the append after the loop writes b.
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x80 up also pass here, so multi-byte characters are copied unchanged.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + runStart, i - runStart);
    runStart = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
  }
  out.append(text.data() + runStart, text.size() - runStart);
}

}  // namespace

std::string sanitizeUtf8(std::string_view text) {
  if (simdjson::validate_utf8(text.data(), text.size())) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = validSequenceLength(text, i);
    if (n == 0) {
      out += kReplacement;
      // Moving on by one byte gives each stray byte its own replacement: E2 82 41 becomes two
      // U+FFFD and then A.
      ++i;
    } else {
      out.append(text.data() + i, n);
      i += n;
    }
  }
  return out;
}

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  if (simdjson::validate_utf8(text.data(), text.size())) {
    appendEscapedValid(out, text);
  } else {
    // The temporary string lives until the call returns, so the view into it stays valid.
    appendEscapedValid(out, sanitizeUtf8(text));
  }
  out += '"';
}

// ---- JsonWriter helpers

void JsonWriter::field(std::string_view name, const std::optional<std::string>& value) {
  key(name);
  value ? string(*value) : null();
}

void JsonWriter::field(std::string_view name, const std::optional<std::int64_t>& value) {
  key(name);
  value ? integer(*value) : null();
}

void JsonWriter::field(std::string_view name, const std::optional<bool>& value) {
  key(name);
  value ? boolean(*value) : null();
}

// An empty vector is written as [], unlike an absent optional, which becomes null.
void JsonWriter::field(std::string_view name, const std::vector<std::string>& values) {
  key(name);
  beginArray();
  for (const auto& v : values) string(v);
  endArray();
}

void JsonWriter::field(std::string_view name, const std::vector<std::int64_t>& values) {
  key(name);
  beginArray();
  for (auto v : values) integer(v);
  endArray();
}

// ---- JsonTextWriter

JsonTextWriter::JsonTextWriter() : out_(&own_) {}
// Only the address is kept, so `out` must outlive the writer; text() and take() also cover
// whatever it held before.
JsonTextWriter::JsonTextWriter(std::string& out) : out_(&out) {}

// Writes the comma due before a key or element. In {"a":1,"b":2} key a marks the object as
// non-empty, the value 1 only clears afterKey_, and key b finds the mark and writes the comma.
void JsonTextWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasElement_.empty()) {
    if (hasElement_.back()) out_->push_back(',');
    hasElement_.back() = true;
  }
}

void JsonTextWriter::beginObject() {
  separate();
  out_->push_back('{');
  // Pushed after separate(), which has to mark the parent, not the new container, as non-empty.
  hasElement_.push_back(false);
}

void JsonTextWriter::endObject() {
  out_->push_back('}');
  hasElement_.pop_back();
}

void JsonTextWriter::beginArray() {
  separate();
  out_->push_back('[');
  hasElement_.push_back(false);
}

void JsonTextWriter::endArray() {
  out_->push_back(']');
  hasElement_.pop_back();
}

void JsonTextWriter::key(std::string_view name) {
  separate();
  appendJsonString(*out_, name);
  out_->push_back(':');
  afterKey_ = true;
}

void JsonTextWriter::null() {
  separate();
  out_->append("null");
}

void JsonTextWriter::boolean(bool value) {
  separate();
  out_->append(value ? "true" : "false");
}

void JsonTextWriter::integer(std::int64_t value) {
  separate();
  // The longest value, -9223372036854775808, has 20 characters, so the conversion cannot run out
  // of room. No terminator is written, hence the append up to result.ptr.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_->append(buffer, result.ptr);
}

void JsonTextWriter::number(double value) {
  separate();
  // Rare in our documents: let nlohmann-json format it so the text matches its dump exactly.
  out_->append(nlohmann::json(value).dump());
}

void JsonTextWriter::string(std::string_view value) {
  separate();
  appendJsonString(*out_, value);
}

// ---- JsonTreeWriter

struct JsonTreeWriter::State {
  nlohmann::ordered_json root;
  // Innermost container last. The pointers stay valid because place() adds to the innermost one
  // only, so a parent's storage never moves while a child is open.
  std::vector<nlohmann::ordered_json*> open;
  std::string pendingKey;
  bool started = false;

  // Places a value where the writer stands and returns it.
  nlohmann::ordered_json& place(nlohmann::ordered_json value) {
    // With nothing open the value becomes the root, replacing an earlier one.
    if (open.empty()) {
      root = std::move(value);
      started = true;
      return root;
    }
    nlohmann::ordered_json& container = *open.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return container.back();
    }
    // A repeated key overwrites the earlier value in its old position, whereas the text writer
    // writes both.
    auto& slot = container[pendingKey];
    slot = std::move(value);
    return slot;
  }
};

JsonTreeWriter::JsonTreeWriter() : state_(std::make_unique<State>()) {}
JsonTreeWriter::~JsonTreeWriter() = default;

void JsonTreeWriter::beginObject() { state_->open.push_back(&state_->place(nlohmann::ordered_json::object())); }
void JsonTreeWriter::endObject() { state_->open.pop_back(); }
void JsonTreeWriter::beginArray() { state_->open.push_back(&state_->place(nlohmann::ordered_json::array())); }
void JsonTreeWriter::endArray() { state_->open.pop_back(); }
// Cleaned because nlohmann's dump() throws on invalid UTF-8 by default, and copied because the
// value arrives in a later call.
void JsonTreeWriter::key(std::string_view name) { state_->pendingKey = sanitizeUtf8(name); }
void JsonTreeWriter::null() { state_->place(nullptr); }
void JsonTreeWriter::boolean(bool value) { state_->place(value); }
void JsonTreeWriter::integer(std::int64_t value) { state_->place(value); }
void JsonTreeWriter::number(double value) { state_->place(value); }
void JsonTreeWriter::string(std::string_view value) { state_->place(sanitizeUtf8(value)); }

nlohmann::ordered_json JsonTreeWriter::take() {
  // These pointers refer into root, so they are dropped before it is moved out.
  state_->open.clear();
  return std::move(state_->root);
}

}  // namespace corvanta::json
