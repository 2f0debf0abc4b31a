#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanta::network {

// HTTP header fields whose names compare without regard to letter case. Names keep the spelling
// they were set with; insertion order is kept.
class HttpHeaders {
 public:
  HttpHeaders() = default;
  HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> fields);

  // Replaces every field of that name (in any letter case) with one field.
  void set(std::string_view name, std::string_view value);
  // Adds a field; a later get() answers the first one.
  void add(std::string_view name, std::string_view value);
  // Sets the field only when no field of that name exists yet.
  void setIfAbsent(std::string_view name, std::string_view value);
  void remove(std::string_view name);

  bool has(std::string_view name) const;
  std::optional<std::string> get(std::string_view name) const;
  std::string getOr(std::string_view name, std::string_view fallback = {}) const;

  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }

  static bool namesEqual(std::string_view a, std::string_view b);

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace corvanta::network
