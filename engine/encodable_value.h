#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvanta::engine {

// A value that crosses a method channel: null, bool, int64, double, string, bytes, list or map.
// Maps keep their insertion order so that encoding is deterministic.
class EncodableValue {
 public:
  using List = std::vector<EncodableValue>;
  using Map = std::vector<std::pair<EncodableValue, EncodableValue>>;
  using Bytes = std::vector<uint8_t>;
  using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, Bytes, List, Map>;

  EncodableValue() = default;
  EncodableValue(std::nullptr_t) {}
  EncodableValue(bool v) : v_(v) {}
  EncodableValue(int v) : v_(int64_t{v}) {}
  EncodableValue(int64_t v) : v_(v) {}
  EncodableValue(double v) : v_(v) {}
  EncodableValue(const char* v) : v_(std::string(v)) {}
  EncodableValue(std::string v) : v_(std::move(v)) {}
  EncodableValue(std::string_view v) : v_(std::string(v)) {}
  EncodableValue(Bytes v) : v_(std::move(v)) {}
  EncodableValue(List v) : v_(std::move(v)) {}
  EncodableValue(Map v) : v_(std::move(v)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  template <class T>
  bool is() const { return std::holds_alternative<T>(v_); }
  template <class T>
  const T* getIf() const { return std::get_if<T>(&v_); }
  template <class T>
  T* getIf() { return std::get_if<T>(&v_); }
  const Storage& storage() const { return v_; }

  // Map lookup by string key; null when this is not a map or the key is absent.
  const EncodableValue* find(std::string_view key) const;

  friend bool operator==(const EncodableValue& a, const EncodableValue& b) { return a.v_ == b.v_; }

 private:
  Storage v_;
};

using EncodableList = EncodableValue::List;
using EncodableMap = EncodableValue::Map;

}  // namespace corvanta::engine
