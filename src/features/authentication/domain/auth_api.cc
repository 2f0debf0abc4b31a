/*
 * Turns loose text from a service reply into checked values: an error detail, a retry header, a
 * delivery name. Text that fits none of the accepted forms gives nullopt or CodeDelivery::unknown.
 */
#include "features/authentication/domain/auth_api.h"

#include <charconv>

#include "core/json/json_reader.h"

namespace corvanta::authentication {

bool AuthApiException::isSlug(std::string_view text) {
  // The length test comes first, so text[0] exists; "rate_limited" passes, "Rate limited" fails at
  // its capital.
  if (text.size() < 3 || text.size() > 64) return false;
  if (text[0] < 'a' || text[0] > 'z') return false;
  for (char c : text.substr(1)) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

std::optional<std::string> AuthApiException::slug(const json::JsonValue& detail) {
  if (detail.isObject()) return detail.asObject().tryString("code");
  // An object's "code" is returned without the isSlug test; a bare string must pass it, so that a
  // readable sentence is not taken for a code.
  if (detail.isString() && isSlug(detail.asStringView())) return detail.asString();
  return std::nullopt;
}

std::optional<std::int64_t> parseRetryAfterSeconds(const std::optional<std::string>& header) {
  if (!header) return std::nullopt;
  std::string_view text = *header;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::int64_t value = 0;
  // from_chars skips no blanks, hence the trimming above. The end test refuses "30s" and "1.5",
  // and a number too large for 64 bits sets the error.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

CodeDelivery parseCodeDelivery(std::string_view wire) {
  if (wire == "app") return CodeDelivery::app;
  if (wire == "sms") return CodeDelivery::sms;
  if (wire == "call") return CodeDelivery::call;
  if (wire == "flash_call") return CodeDelivery::flashCall;
  if (wire == "fragment") return CodeDelivery::fragment;
  if (wire == "email") return CodeDelivery::email;
  return CodeDelivery::unknown;
}

}  // namespace corvanta::authentication
