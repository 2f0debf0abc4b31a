/*
 * Reads a simdjson DOM through small handle types that check each conversion and name the value
 * that failed. A JsonDocument owns the parsed state; values, objects and arrays carry a raw
 * simdjson handle in a Slot and a Context that points back into that state. Object reads by key go
 * through lookup, which remembers its position, and then through conversions that throw
 * JsonFormatError. Paths are kept as linked nodes and become text only on failure or on request.
 * Those nodes live in the document, so const reads that create children still change shared
 * document state.
 */
#include "core/json/json_reader.h"

#include <simdjson.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <type_traits>

namespace corvanta::json {

namespace dom = simdjson::dom;

namespace detail {

// One container on the way from the root to a value. Following parent until null gives the path
// backwards.
struct PathNode {
  const PathNode* parent;
  Segment segment;
};

struct DocumentState {
  // Filled by parseOwned; parse leaves it empty.
  std::string text;
  // Owns the memory that root and the handles derived from it point into, so it must live as long
  // as they are used.
  dom::parser parser;
  dom::element root;
  // A deque keeps existing nodes at their addresses when one is added at the end. The raw parent
  // and node_ pointers depend on that; a vector would leave them dangling when it grows.
  std::deque<PathNode> nodes;
};

}  // namespace detail

namespace {

using detail::Context;
using detail::Segment;
using detail::Slot;

// Copies a simdjson handle into untyped storage. The assertion stops the build if a handle
// outgrows the Slot or can no longer be copied as plain bytes.
template <class T>
Slot toSlot(const T& handle) {
  static_assert(sizeof(T) <= sizeof(Slot) && std::is_trivially_copyable_v<T>);
  Slot s;
  std::memcpy(s.bytes, &handle, sizeof(T));
  return s;
}

// T must be the type that toSlot stored, because a Slot does not record it and a mismatch would go
// unnoticed.
template <class T>
T fromSlot(const Slot& s) {
  static_assert(sizeof(T) <= sizeof(Slot) && std::is_trivially_copyable_v<T>);
  T handle;
  std::memcpy(&handle, s.bytes, sizeof(T));
  return handle;
}

// Writes "[3]" for an index and "chat_id" for a key, with a dot only when something precedes the
// key. An empty key adds nothing, which is how the root's segment stays invisible.
void appendSegment(std::string& out, const Segment& s) {
  if (s.isIndex) {
    out += '[';
    out += std::to_string(s.index);
    out += ']';
  } else if (!s.key.empty()) {
    if (!out.empty()) out += '.';
    out += s.key;
  }
}

// Collects segments from the leaf up to the root, then writes them in reverse. For the field
// chat_id in element 3 of items, the list is chat_id, [3], items and the empty root segment, which
// reads "items[3].chat_id".
std::string renderPath(const Context& c, const Segment* extra = nullptr) {
  std::vector<const Segment*> segments;
  if (extra) segments.push_back(extra);
  segments.push_back(&c.self);
  for (const detail::PathNode* n = c.parent; n; n = n->parent) segments.push_back(&n->segment);
  std::string out;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) appendSegment(out, **it);
  return out;
}

JsonType typeOf(const dom::element& e) {
  switch (e.type()) {
    case dom::element_type::ARRAY: return JsonType::array;
    case dom::element_type::OBJECT: return JsonType::object;
    case dom::element_type::INT64:
    // simdjson uses UINT64 for integers above the int64 maximum. They are typed as integer here
    // even though intOf refuses them.
    case dom::element_type::UINT64: return JsonType::integer;
    case dom::element_type::DOUBLE: return JsonType::number;
    case dom::element_type::STRING: return JsonType::string;
    case dom::element_type::BOOL: return JsonType::boolean;
    case dom::element_type::NULL_VALUE: return JsonType::null;
  }
  return JsonType::null;
}

const char* typeName(JsonType t) {
  switch (t) {
    case JsonType::null: return "null";
    case JsonType::boolean: return "a boolean";
    case JsonType::integer: return "an integer";
    case JsonType::number: return "a number";
    case JsonType::string: return "a string";
    case JsonType::array: return "an array";
    case JsonType::object: return "an object";
  }
  return "a value";
}

[[noreturn]] void failAt(const Context& c, const Segment* extra, const std::string& problem) {
  throw JsonFormatError(renderPath(c, extra), problem);
}

// Produces texts such as "expected a string, found an integer", taking the second half from the
// element itself.
[[noreturn]] void failType(const Context& c, const Segment* extra, const char* expected, const dom::element& e) {
  failAt(c, extra, std::string("expected ") + expected + ", found " + typeName(typeOf(e)));
}

// Conversions on a DOM element; `c`/`extra` name it in errors.
std::string_view stringOf(const dom::element& e, const Context& c, const Segment* extra) {
  std::string_view s;
  if (e.get_string().get(s) != simdjson::SUCCESS) failType(c, extra, "a string", e);
  // The view points into the document's memory, not into a copy.
  return s;
}

// The type test comes first because value_unsafe does no check of its own. 5.0 is a DOUBLE and
// fails as the wrong type, while 9223372036854775808 is a UINT64 and fails as out of range.
std::int64_t intOf(const dom::element& e, const Context& c, const Segment* extra) {
  auto t = e.type();
  if (t == dom::element_type::INT64) return int64_t(e.get_int64().value_unsafe());
  if (t == dom::element_type::UINT64) failAt(c, extra, "integer out of the 64-bit range");
  failType(c, extra, "an integer", e);
}

// get_double also converts both integer kinds, so 3 reads as 3.0. Integers beyond 2^53 may be
// rounded.
double numberOf(const dom::element& e, const Context& c, const Segment* extra) {
  double d;
  if (e.get_double().get(d) != simdjson::SUCCESS) failType(c, extra, "a number", e);
  return d;
}

// An INT64 is returned directly, since a detour through double could round it. Other numbers are
// truncated and then range-checked: 1.9 gives 1, -1.9 gives -1 and 1e30 fails. A UINT64 is at
// least 2^63, so it ends in the range error.
std::int64_t truncatedIntOf(const dom::element& e, const Context& c, const Segment* extra) {
  auto t = e.type();
  if (t == dom::element_type::INT64) return int64_t(e.get_int64().value_unsafe());
  if (t == dom::element_type::DOUBLE || t == dom::element_type::UINT64) {
    double d = std::trunc(numberOf(e, c, extra));
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
      failAt(c, extra, "number out of the 64-bit integer range");
    }
    // Without the range check above, this cast would be undefined for values that do not fit.
    return static_cast<std::int64_t>(d);
  }
  failType(c, extra, "a number", e);
}

bool boolOf(const dom::element& e, const Context& c, const Segment* extra) {
  bool b;
  if (e.get_bool().get(b) != simdjson::SUCCESS) failType(c, extra, "a boolean", e);
  return b;
}

bool isNullElement(const dom::element& e) { return e.type() == dom::element_type::NULL_VALUE; }

}  // namespace

// ---- JsonValue

JsonType JsonValue::type() const { return typeOf(fromSlot<dom::element>(element_)); }

bool JsonValue::isNumber() const {
  auto t = type();
  return t == JsonType::integer || t == JsonType::number;
}

std::string JsonValue::asString() const { return std::string(asStringView()); }

std::string_view JsonValue::asStringView() const {
  return stringOf(fromSlot<dom::element>(element_), context_, nullptr);
}

std::int64_t JsonValue::asInt() const { return intOf(fromSlot<dom::element>(element_), context_, nullptr); }

double JsonValue::asNumber() const { return numberOf(fromSlot<dom::element>(element_), context_, nullptr); }

std::int64_t JsonValue::asTruncatedInt() const {
  return truncatedIntOf(fromSlot<dom::element>(element_), context_, nullptr);
}

bool JsonValue::asBool() const { return boolOf(fromSlot<dom::element>(element_), context_, nullptr); }

// The object inherits this value's context unchanged, so errors about the object itself carry the
// same path as the value.
JsonObject JsonValue::asObject() const {
  auto e = fromSlot<dom::element>(element_);
  dom::object o;
  if (e.get_object().get(o) != simdjson::SUCCESS) failType(context_, nullptr, "an object", e);
  return JsonObject(toSlot(o), context_);
}

JsonArray JsonValue::asArray() const {
  auto e = fromSlot<dom::element>(element_);
  dom::array a;
  if (e.get_array().get(a) != simdjson::SUCCESS) failType(context_, nullptr, "an array", e);
  return JsonArray(toSlot(a), context_);
}

std::string JsonValue::path() const { return renderPath(context_); }

void JsonValue::fail(const std::string& problem) const { failAt(context_, nullptr, problem); }

// ---- JsonObject

JsonObject::JsonObject(Slot object, Context context) : object_(object), context_(context) {
  // Starting at the first field makes the first lookup one plain scan from the front.
  hint_ = toSlot(fromSlot<dom::object>(object_).begin());
}

std::size_t JsonObject::size() const { return fromSlot<dom::object>(object_).size(); }

// Scans from the hint to the end and then from the front up to the hint, so a field is compared at
// most once per call. With fields a, b, c and the hint at c, looking up a compares c, then a, and
// leaves the hint at b. A miss leaves the hint where it was. Among duplicate keys, the first match
// in this scan order wins.
bool JsonObject::lookup(std::string_view key, Slot& out, std::string_view* documentKey) const {
  auto object = fromSlot<dom::object>(object_);
  auto hint = fromSlot<dom::object::iterator>(hint_);
  auto end = object.end();
  // Fields are usually read in the order they were written: start where the last one was found.
  for (auto it = hint; it != end; ++it) {
    if (it.key_equals(key)) {
      out = toSlot(it.value());
      if (documentKey) *documentKey = it.key();
      ++it;
      hint_ = toSlot(it);
      return true;
    }
  }
  // Once the last field has been read, the hint equals end; the loop above is then empty and this
  // one covers the whole object.
  for (auto it = object.begin(); it != hint; ++it) {
    if (it.key_equals(key)) {
      out = toSlot(it.value());
      if (documentKey) *documentKey = it.key();
      ++it;
      hint_ = toSlot(it);
      return true;
    }
  }
  return false;
}

// `documentKey` must live in the document: it stays in the child's path.
JsonValue JsonObject::child(std::string_view documentKey, const Slot& element) const {
  // The node is created with the first child and shared by later ones, so an object read only
  // through scalar readers adds none. A copy of the object made before that point creates its own.
  if (!node_) node_ = &context_.doc->nodes.emplace_back(detail::PathNode{context_.parent, context_.self});
  return JsonValue(element, Context{context_.doc, node_, Segment{documentKey}});
}

std::optional<JsonValue> JsonObject::find(std::string_view key) const {
  Slot s;
  std::string_view documentKey;
  if (!lookup(key, s, &documentKey)) return std::nullopt;
  return child(documentKey, s);
}

// Tests for null on the raw slot, before child would add a path node for a value that is not
// returned.
std::optional<JsonValue> JsonObject::nonNull(std::string_view key) const {
  Slot s;
  std::string_view documentKey;
  if (!lookup(key, s, &documentKey) || isNullElement(fromSlot<dom::element>(s))) return std::nullopt;
  return child(documentKey, s);
}

bool JsonObject::has(std::string_view key) const {
  Slot s;
  return lookup(key, s) && !isNullElement(fromSlot<dom::element>(s));
}

// Walks with an iterator of its own, so hint_ does not move. Duplicate keys each get an entry.
std::vector<std::pair<std::string_view, JsonValue>> JsonObject::fields() const {
  std::vector<std::pair<std::string_view, JsonValue>> out;
  auto object = fromSlot<dom::object>(object_);
  out.reserve(object.size());
  for (auto it = object.begin(); it != object.end(); ++it) {
    out.emplace_back(it.key(), child(it.key(), toSlot(it.value())));
  }
  return out;
}

std::string JsonObject::path() const { return renderPath(context_); }

// The key is used as an extra segment just until the path text is built, so unlike a child's key
// it need not live in the document.
void JsonObject::failField(std::string_view key, const std::string& problem) const {
  Segment s{key};
  failAt(context_, &s, problem);
}

// The scalar readers below work on the element directly and only build a path on failure.
#define CORVANTA_FIND_REQUIRED(key, e)                                       \
  Slot slot_;                                                                \
  if (!lookup(key, slot_)) failField(key, "required field is missing");      \
  auto e = fromSlot<dom::element>(slot_);                                    \
  Segment seg_{key};                                                         \
  if (isNullElement(e)) failAt(context_, &seg_, "required field is null");

// Returns from the enclosing reader when the key is absent or null, so it fits only functions that
// return std::optional. It declares slot_, e and seg_ in the reader's own scope; seg_ names the
// field if the conversion that follows fails.
#define CORVANTA_FIND_OPTIONAL(key, e)                                        \
  Slot slot_;                                                                 \
  if (!lookup(key, slot_)) return std::nullopt;                               \
  auto e = fromSlot<dom::element>(slot_);                                     \
  if (isNullElement(e)) return std::nullopt;                                  \
  Segment seg_{key};

JsonValue JsonObject::required(std::string_view key) const {
  auto v = nonNull(key);
  if (v) return *v;
  // nonNull gives the same answer for null and absent, so the failure path looks the key up again
  // to choose the right message.
  if (find(key)) failField(key, "required field is null");
  failField(key, "required field is missing");
}

std::string JsonObject::requiredString(std::string_view key) const { return std::string(requiredStringView(key)); }

std::string_view JsonObject::requiredStringView(std::string_view key) const {
  CORVANTA_FIND_REQUIRED(key, e)
  return stringOf(e, context_, &seg_);
}

std::int64_t JsonObject::requiredInt(std::string_view key) const {
  CORVANTA_FIND_REQUIRED(key, e)
  return intOf(e, context_, &seg_);
}

double JsonObject::requiredNumber(std::string_view key) const {
  CORVANTA_FIND_REQUIRED(key, e)
  return numberOf(e, context_, &seg_);
}

std::int64_t JsonObject::requiredTruncatedInt(std::string_view key) const {
  CORVANTA_FIND_REQUIRED(key, e)
  return truncatedIntOf(e, context_, &seg_);
}

bool JsonObject::requiredBool(std::string_view key) const {
  CORVANTA_FIND_REQUIRED(key, e)
  return boolOf(e, context_, &seg_);
}

// Goes through a child value, unlike the scalar readers, because the returned object needs a
// lasting context for the paths of its own fields.
JsonObject JsonObject::requiredObject(std::string_view key) const { return required(key).asObject(); }

JsonArray JsonObject::requiredArray(std::string_view key) const { return required(key).asArray(); }

std::optional<JsonValue> JsonObject::optional(std::string_view key) const { return nonNull(key); }

std::optional<std::string> JsonObject::optionalString(std::string_view key) const {
  CORVANTA_FIND_OPTIONAL(key, e)
  return std::string(stringOf(e, context_, &seg_));
}

std::optional<std::int64_t> JsonObject::optionalInt(std::string_view key) const {
  CORVANTA_FIND_OPTIONAL(key, e)
  return intOf(e, context_, &seg_);
}

std::optional<double> JsonObject::optionalNumber(std::string_view key) const {
  CORVANTA_FIND_OPTIONAL(key, e)
  return numberOf(e, context_, &seg_);
}

std::optional<std::int64_t> JsonObject::optionalTruncatedInt(std::string_view key) const {
  CORVANTA_FIND_OPTIONAL(key, e)
  return truncatedIntOf(e, context_, &seg_);
}

std::optional<bool> JsonObject::optionalBool(std::string_view key) const {
  CORVANTA_FIND_OPTIONAL(key, e)
  return boolOf(e, context_, &seg_);
}

std::optional<JsonObject> JsonObject::optionalObject(std::string_view key) const {
  auto v = nonNull(key);
  if (!v) return std::nullopt;
  return v->asObject();
}

std::optional<JsonArray> JsonObject::optionalArray(std::string_view key) const {
  auto v = nonNull(key);
  if (!v) return std::nullopt;
  return v->asArray();
}

// An empty string in the document counts as present and is returned instead of the fallback.
std::string JsonObject::stringOr(std::string_view key, std::string_view fallback) const {
  auto v = optionalString(key);
  return v ? std::move(*v) : std::string(fallback);
}

std::int64_t JsonObject::intOr(std::string_view key, std::int64_t fallback) const {
  return optionalInt(key).value_or(fallback);
}

std::int64_t JsonObject::truncatedIntOr(std::string_view key, std::int64_t fallback) const {
  return optionalTruncatedInt(key).value_or(fallback);
}

bool JsonObject::boolOr(std::string_view key, bool fallback) const { return optionalBool(key).value_or(fallback); }

// Null needs no test of its own, since get_string fails on it as on any other type.
std::optional<std::string> JsonObject::tryString(std::string_view key) const {
  Slot s;
  if (!lookup(key, s)) return std::nullopt;
  std::string_view v;
  if (fromSlot<dom::element>(s).get_string().get(v) != simdjson::SUCCESS) return std::nullopt;
  return std::string(v);
}

// The single INT64 test turns away null, fractions, other types and integers above the int64
// maximum, so no throwing conversion is needed.
std::optional<std::int64_t> JsonObject::tryInt(std::string_view key) const {
  Slot s;
  if (!lookup(key, s)) return std::nullopt;
  auto e = fromSlot<dom::element>(s);
  if (e.type() != dom::element_type::INT64) return std::nullopt;
  return int64_t(e.get_int64().value_unsafe());
}

// The number test filters out other types, which leaves the range error as the one JsonFormatError
// to expect. Catching it turns 1e30 into none, while 2.7 gives 2.
std::optional<std::int64_t> JsonObject::tryTruncatedInt(std::string_view key) const {
  Slot s;
  if (!lookup(key, s)) return std::nullopt;
  auto e = fromSlot<dom::element>(s);
  if (!e.is_number()) return std::nullopt;
  try {
    // No segment is passed for the key because the error text is discarded with the exception.
    return truncatedIntOf(e, context_, nullptr);
  } catch (const JsonFormatError&) {
    return std::nullopt;
  }
}

std::optional<bool> JsonObject::tryBool(std::string_view key) const {
  Slot s;
  if (!lookup(key, s)) return std::nullopt;
  bool b;
  if (fromSlot<dom::element>(s).get_bool().get(b) != simdjson::SUCCESS) return std::nullopt;
  return b;
}

// find also returns JSON null as a value; isObject rejects it, so asObject is called only on a
// real object.
std::optional<JsonObject> JsonObject::tryObject(std::string_view key) const {
  auto v = find(key);
  if (!v || !v->isObject()) return std::nullopt;
  return v->asObject();
}

std::optional<JsonArray> JsonObject::tryArray(std::string_view key) const {
  auto v = find(key);
  if (!v || !v->isArray()) return std::nullopt;
  return v->asArray();
}

#undef CORVANTA_FIND_REQUIRED
#undef CORVANTA_FIND_OPTIONAL

// ---- JsonArray

JsonArray::JsonArray(Slot array, Context context)
    : array_(array),
      context_(context),
      node_(&context.doc->nodes.emplace_back(detail::PathNode{context.parent, context.self})),
      size_(fromSlot<dom::array>(array).size()) {}

std::size_t JsonArray::size() const { return size_; }

JsonArray::Iterator JsonArray::begin() const {
  return Iterator(toSlot(fromSlot<dom::array>(array_).begin()), 0, this);
}

// Iterators compare by index alone, so the end needs no real position. Its Slot is blank and must
// not be dereferenced or advanced.
JsonArray::Iterator JsonArray::end() const { return Iterator(Slot{}, size_, this); }

// Builds a new value on each call. Elements share the array's one node as parent and differ in the
// index segment, so iterating adds no nodes by itself.
JsonValue JsonArray::Iterator::operator*() const {
  auto it = fromSlot<dom::array::iterator>(position_);
  return JsonValue(toSlot(*it), Context{array_->context_.doc, array_->node_, Segment{{}, index_, true}});
}

// Position and index must advance together: the position finds the element, while the index names
// it in paths and ends the loop.
JsonArray::Iterator& JsonArray::Iterator::operator++() {
  auto it = fromSlot<dom::array::iterator>(position_);
  ++it;
  position_ = toSlot(it);
  ++index_;
  return *this;
}

// The first element that is not a string throws, and the partial result is lost. With ["a", 1]
// under tags, the error names "tags[1]".
std::vector<std::string> JsonArray::strings() const {
  std::vector<std::string> out;
  out.reserve(size_);
  for (JsonValue v : *this) out.emplace_back(v.asStringView());
  return out;
}

// A fraction is an error here: [1, 2.5] throws at index 1, where truncatedInts would return 1 and
// 2.
std::vector<std::int64_t> JsonArray::ints() const {
  std::vector<std::int64_t> out;
  out.reserve(size_);
  for (JsonValue v : *this) out.push_back(v.asInt());
  return out;
}

std::vector<std::int64_t> JsonArray::truncatedInts() const {
  std::vector<std::int64_t> out;
  out.reserve(size_);
  for (JsonValue v : *this) out.push_back(v.asTruncatedInt());
  return out;
}

std::string JsonArray::path() const { return renderPath(context_); }

// ---- JsonDocument

JsonDocument::JsonDocument(std::unique_ptr<detail::DocumentState> state) : state_(std::move(state)) {}
// The moves and the destructor are defaulted here, where DocumentState is complete; the header
// only declares it, and unique_ptr needs the full type to delete it.
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
// Moving passes on the pointer, so the state keeps its address and handles into it stay valid.
// Handles into the state previously held by the assigned-to document become invalid.
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

JsonDocument JsonDocument::parse(std::string_view text) {
  auto state = std::make_unique<detail::DocumentState>();
  // The true lets simdjson make a padded copy of the text when it needs one, so the caller's view
  // needs no spare bytes after its end and can go away after the call.
  auto error = state->parser.parse(text.data(), text.size(), true).get(state->root);
  if (error) throw JsonFormatError("", simdjson::error_message(error));
  return JsonDocument(std::move(state));
}

JsonDocument JsonDocument::parseOwned(std::string text) {
  auto state = std::make_unique<detail::DocumentState>();
  state->text = std::move(text);
  std::size_t size = state->text.size();
  // simdjson may read up to SIMDJSON_PADDING bytes past the end, so the capacity has to cover them
  // while the parsed length stays at size. A 1000-byte text with a capacity of 1064 is left in
  // place. The reserve must come before data() is taken, since it can move the buffer.
  if (state->text.capacity() < size + simdjson::SIMDJSON_PADDING) state->text.reserve(size + simdjson::SIMDJSON_PADDING);
  // The false rules out a padded copy, so this call relies on the capacity ensured above.
  auto error = state->parser.parse(state->text.data(), size, false).get(state->root);
  if (error) throw JsonFormatError("", simdjson::error_message(error));
  return JsonDocument(std::move(state));
}

// The root has no parent and an empty segment, so its own path is empty and a field below it reads
// "id" rather than ".id". A moved-from document holds no state and must not be asked for its root.
JsonValue JsonDocument::root() const { return JsonValue(toSlot(state_->root), Context{state_.get(), nullptr, {}}); }

}  // namespace corvanta::json
