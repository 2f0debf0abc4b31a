/*
 * Escapes text byte by byte for use in URLs. Path segments and queries both go through
 * percentEncode, so a separator such as "&" or "/" inside a value becomes "%26" or "%2F" and
 * cannot split it.
 */
#include "core/network/domain/uri_escape.h"

namespace corvanta::network {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The byte is read as unsigned so that one above 0x7F shifts to an index from 0 to 15: 0xE9
  // gives 14 and 9, written "%E9".
  for (unsigned char c : text) {
    if (unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string encodePathSegment(std::string_view text) {
  if (text == "." || text == "..") return text.size() == 1 ? "%2E" : "%2E%2E";
  return percentEncode(text);
}

std::string encodeQuery(const QueryPairs& query) {
  std::string text;
  for (const auto& [name, value] : query) {
    if (!text.empty()) text += '&';
    text += percentEncode(name);
    text += '=';
    text += percentEncode(value);
  }
  return text;
}

std::string withQuery(std::string url, const QueryPairs& query) {
  if (query.empty()) return url;
  return url + "?" + encodeQuery(query);
}

}  // namespace corvanta::network
