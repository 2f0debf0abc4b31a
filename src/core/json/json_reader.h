#pragma once

// Strict readers over a parsed JSON document (simdjson's DOM underneath, kept out of this header).
//
//   auto doc = JsonDocument::parse(text);               // JsonFormatError when not JSON
//   JsonObject o = doc.root().asObject();               // JsonFormatError when not an object
//   std::string id = o.requiredString("id");            // missing, null or not text: error
//   auto size = o.optionalInt("size_bytes");            // absent or null: none; 1.5 or "1": error
//   auto hidden = o.boolOr("hidden", false);            // absent or null: the default
//   auto cursor = o.tryString("next_cursor");           // lenient: any other type gives none
//
// Conventions shared by every reader:
// - An absent key and a key whose value is JSON null read the same.
// - "Int" readers take JSON integers only (no fraction, no exponent, within int64); "Number"
//   readers take any JSON number; "TruncatedInt" readers take any number and cut it toward zero.
// - Errors are JsonFormatError naming the value's path, e.g. "items[3].chat_id".
// - "try" readers never fail: a value of another type gives none.
// Values, objects and arrays refer into their document and must not outlive it. Lookups remember
// where the last key was found, so reading fields in the order they were written is fastest; an
// object is therefore not to be read from two threads at once.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/json_format_error.h"

namespace corvanta::json {

class JsonValue;
class JsonObject;
class JsonArray;

enum class JsonType { null, boolean, integer, number, string, array, object };

namespace detail {
struct DocumentState;
struct PathNode;
// Storage of one simdjson DOM handle (16 bytes, trivially copyable) so that this header does
// not need simdjson's.
struct Slot {
  alignas(8) unsigned char bytes[16];
};
struct Segment {
  std::string_view key;
  std::size_t index = 0;
  bool isIndex = false;
};
// Where a value sits, for error messages; nodes live in their document.
struct Context {
  DocumentState* doc = nullptr;
  const PathNode* parent = nullptr;
  Segment self;
};
}  // namespace detail

class JsonValue {
 public:
  JsonType type() const;
  bool isNull() const { return type() == JsonType::null; }
  bool isString() const { return type() == JsonType::string; }
  bool isObject() const { return type() == JsonType::object; }
  bool isArray() const { return type() == JsonType::array; }
  bool isBool() const { return type() == JsonType::boolean; }
  // True for any JSON number, integer or not.
  bool isNumber() const;

  std::string asString() const;
  // Valid while the document lives.
  std::string_view asStringView() const;
  std::int64_t asInt() const;
  double asNumber() const;
  std::int64_t asTruncatedInt() const;
  bool asBool() const;
  JsonObject asObject() const;
  JsonArray asArray() const;

  // The path of this value, e.g. "items[3].chat_id".
  std::string path() const;
  // Throws JsonFormatError naming this value's path.
  [[noreturn]] void fail(const std::string& problem) const;

 private:
  friend class JsonDocument;
  friend class JsonObject;
  friend class JsonArray;
  JsonValue(detail::Slot element, detail::Context context) : element_(element), context_(context) {}

  detail::Slot element_;
  detail::Context context_;
};

class JsonObject {
 public:
  std::size_t size() const;
  // The raw value under the key, JSON null included; none when the key is absent.
  std::optional<JsonValue> find(std::string_view key) const;
  // Present and not null.
  bool has(std::string_view key) const;
  // Every field, in document order.
  std::vector<std::pair<std::string_view, JsonValue>> fields() const;

  // Required: missing, null or the wrong type fails.
  JsonValue required(std::string_view key) const;
  std::string requiredString(std::string_view key) const;
  std::string_view requiredStringView(std::string_view key) const;
  std::int64_t requiredInt(std::string_view key) const;
  double requiredNumber(std::string_view key) const;
  std::int64_t requiredTruncatedInt(std::string_view key) const;
  bool requiredBool(std::string_view key) const;
  JsonObject requiredObject(std::string_view key) const;
  JsonArray requiredArray(std::string_view key) const;

  // Optional: absent or null gives none; the wrong type fails.
  std::optional<JsonValue> optional(std::string_view key) const;
  std::optional<std::string> optionalString(std::string_view key) const;
  std::optional<std::int64_t> optionalInt(std::string_view key) const;
  std::optional<double> optionalNumber(std::string_view key) const;
  std::optional<std::int64_t> optionalTruncatedInt(std::string_view key) const;
  std::optional<bool> optionalBool(std::string_view key) const;
  std::optional<JsonObject> optionalObject(std::string_view key) const;
  std::optional<JsonArray> optionalArray(std::string_view key) const;

  // With a default: absent or null gives the default; the wrong type fails.
  std::string stringOr(std::string_view key, std::string_view fallback) const;
  std::int64_t intOr(std::string_view key, std::int64_t fallback) const;
  std::int64_t truncatedIntOr(std::string_view key, std::int64_t fallback) const;
  bool boolOr(std::string_view key, bool fallback) const;

  // Lenient: a missing value or a value of another type gives none; never fails.
  std::optional<std::string> tryString(std::string_view key) const;
  std::optional<std::int64_t> tryInt(std::string_view key) const;
  std::optional<std::int64_t> tryTruncatedInt(std::string_view key) const;
  std::optional<bool> tryBool(std::string_view key) const;
  std::optional<JsonObject> tryObject(std::string_view key) const;
  std::optional<JsonArray> tryArray(std::string_view key) const;

  std::string path() const;
  // Throws JsonFormatError naming the field `key` of this object.
  [[noreturn]] void failField(std::string_view key, const std::string& problem) const;

 private:
  friend class JsonValue;
  JsonObject(detail::Slot object, detail::Context context);
  bool lookup(std::string_view key, detail::Slot& out, std::string_view* documentKey = nullptr) const;
  JsonValue child(std::string_view documentKey, const detail::Slot& element) const;
  std::optional<JsonValue> nonNull(std::string_view key) const;

  detail::Slot object_;
  mutable detail::Slot hint_;
  detail::Context context_;
  mutable const detail::PathNode* node_ = nullptr;
};

class JsonArray {
 public:
  // Iterators refer to their JsonArray, which must outlive them (a range-for over a returned
  // array is fine).
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = JsonValue;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = JsonValue;

    JsonValue operator*() const;
    Iterator& operator++();
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    friend class JsonArray;
    Iterator(detail::Slot position, std::size_t index, const JsonArray* array)
        : position_(position), index_(index), array_(array) {}
    detail::Slot position_;
    std::size_t index_;
    const JsonArray* array_;
  };

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  Iterator begin() const;
  Iterator end() const;

  // Every element must be of the type, else the read fails naming the element.
  std::vector<std::string> strings() const;
  std::vector<std::int64_t> ints() const;
  std::vector<std::int64_t> truncatedInts() const;

  std::string path() const;

 private:
  friend class JsonValue;
  JsonArray(detail::Slot array, detail::Context context);

  detail::Slot array_;
  detail::Context context_;
  const detail::PathNode* node_;
  std::size_t size_;
};

// A parsed JSON text. Move-only; values read from it refer into it.
class JsonDocument {
 public:
  // Throws JsonFormatError (empty path) when the text is not valid JSON.
  static JsonDocument parse(std::string_view text);
  // Takes the text; when its capacity leaves 64 bytes beyond its size the text is not copied.
  static JsonDocument parseOwned(std::string text);

  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;
  ~JsonDocument();

  JsonValue root() const;

 private:
  explicit JsonDocument(std::unique_ptr<detail::DocumentState> state);
  std::unique_ptr<detail::DocumentState> state_;
};

}  // namespace corvanta::json
