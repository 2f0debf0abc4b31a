/*
 * Stores the fields in a plain vector and finds them by a linear scan that ignores letter case, so
 * repeated names can coexist and order is kept.
 */
#include "core/network/http_headers.h"

#include <algorithm>

namespace corvanta::network {
namespace {

// Only ASCII letters fold, whatever the locale; other bytes must match exactly.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

HttpHeaders::HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> fields) {
  for (const auto& [n, v] : fields) add(n, v);
}

bool HttpHeaders::namesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower(x) == lower(y);
         });
}

void HttpHeaders::set(std::string_view name, std::string_view value) {
  // The old fields go before the new one is added, so the field moves to the end: setting A on the
  // fields A, B, A leaves B, A. Neither argument may view text held in this object, since remove()
  // can destroy it first.
  remove(name);
  add(name, value);
}

void HttpHeaders::add(std::string_view name, std::string_view value) { fields_.emplace_back(name, value); }

void HttpHeaders::setIfAbsent(std::string_view name, std::string_view value) {
  if (!has(name)) add(name, value);
}

void HttpHeaders::remove(std::string_view name) {
  std::erase_if(fields_, [&](const auto& f) { return namesEqual(f.first, name); });
}

bool HttpHeaders::has(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(), [&](const auto& f) { return namesEqual(f.first, name); });
}

std::optional<std::string> HttpHeaders::get(std::string_view name) const {
  for (const auto& [n, v] : fields_)
    if (namesEqual(n, name)) return v;
  return std::nullopt;
}

std::string HttpHeaders::getOr(std::string_view name, std::string_view fallback) const {
  auto v = get(name);
  return v ? *v : std::string(fallback);
}

}  // namespace corvanta::network
