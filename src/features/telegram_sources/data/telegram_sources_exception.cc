/*
 * Turns a refused HTTP reply into the exception that callers catch. The status alone picks the
 * failure kind, the header gives the wait, and the body gives the message and the service's code.
 * The three readings are independent, so a header that is no usable number or a body that is not
 * JSON only leaves its own part empty. No state is kept between calls.
 */
#include "features/telegram_sources/data/telegram_sources_exception.h"

#include <charconv>

#include "core/json/json_reader.h"
#include "features/authentication/domain/auth_api.h"

namespace corvanta::telegram_sources {

std::string_view telegramSourcesFailureName(TelegramSourcesFailure failure) {
  switch (failure) {
    case TelegramSourcesFailure::connection: return "connection";
    case TelegramSourcesFailure::unauthorized: return "unauthorized";
    case TelegramSourcesFailure::forbidden: return "forbidden";
    case TelegramSourcesFailure::notFound: return "notFound";
    case TelegramSourcesFailure::validation: return "validation";
    case TelegramSourcesFailure::consentRequired: return "consentRequired";
    case TelegramSourcesFailure::rateLimited: return "rateLimited";
    case TelegramSourcesFailure::unavailable: return "unavailable";
    case TelegramSourcesFailure::malformedResponse: return "malformedResponse";
    case TelegramSourcesFailure::unexpected: return "unexpected";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new one lacks its case.
  return "unexpected";
}

// A status never yields connection, consentRequired or malformedResponse here. Other server
// errors, such as 500 or 504, become unexpected rather than unavailable.
TelegramSourcesFailure failureForStatus(int status) {
  switch (status) {
    case 401: return TelegramSourcesFailure::unauthorized;
    case 403: return TelegramSourcesFailure::forbidden;
    case 404: return TelegramSourcesFailure::notFound;
    case 422: return TelegramSourcesFailure::validation;
    case 429: return TelegramSourcesFailure::rateLimited;
    case 502:
    case 503: return TelegramSourcesFailure::unavailable;
    default: return TelegramSourcesFailure::unexpected;
  }
}

std::optional<int> retryAfterSecondsFrom(const std::optional<std::string>& header) {
  if (!header) return std::nullopt;
  // A view into the caller's string, trimmed because from_chars skips no leading blanks: " 120 "
  // gives 120.
  std::string_view text = *header;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit, so the end check is what rejects "30s", which has
  // already parsed as 30. A number too large for int sets ec, and "0" or "-5" fails the last test.
  if (ec != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

RefusalDetail readRefusalDetail(std::string_view body) {
  RefusalDetail result;
  // Only format errors are swallowed, so an unreadable body cannot hide the status; other
  // exceptions pass through.
  try {
    auto document = json::JsonDocument::parse(std::string(body));
    auto root = document.root();
    if (!root.isObject()) return result;
    auto detail = root.asObject().find("detail");
    if (!detail) return result;
    // The sign-in client reads the service's error code by the same rule.
    result.code = authentication::AuthApiException::slug(*detail);
    // An object detail can supply a code yet leaves the message empty, and refusalException then
    // uses its fallback text.
    if (detail->isString()) result.message = detail->asString();
  } catch (const json::JsonFormatError&) {
  }
  return result;
}

TelegramSourcesException refusalException(int status, const std::optional<std::string>& retryAfterHeader,
                                          std::string_view body, const std::string& fallbackMessage) {
  RefusalDetail detail = readRefusalDetail(body);
  return TelegramSourcesException(detail.message.value_or(fallbackMessage), failureForStatus(status), status,
                                  retryAfterSecondsFrom(retryAfterHeader), detail.code);
}

}  // namespace corvanta::telegram_sources
