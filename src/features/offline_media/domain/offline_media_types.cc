/*
 * Turns outside text into checked values for the media cache and the proxy: ids into URLs, and
 * header texts into waits and byte ranges. The range parsers work through small helpers that eat a
 * view from the front, so each step sees just what the one before it left, and a leftover
 * character rejects the text or makes it ask for the whole item. Numbers pass through digitsValue,
 * which saturates, so a very long digit string cannot overflow the arithmetic after it. No call
 * depends on an earlier one.
 */
#include "features/offline_media/domain/offline_media_types.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "core/network/domain/uri_escape.h"
#include "core/storage/domain/safe_id.h"
#include "core/time/secure_random.h"

namespace corvanta::offline_media {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text, not a copy, so that text must outlive it. A text of
// white space alone comes back empty.
std::string_view trim(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only (none is fine); saturates instead of overflowing.
std::optional<std::int64_t> digitsValue(std::string_view digits) {
  // No digits is kept apart from the number 0: parseRangeHeader tells "bytes=-5" (the last five
  // bytes) from "bytes=0-5" by this.
  if (digits.empty()) return std::nullopt;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (char c : digits) {
    const int d = c - '0';
    // The test comes before the multiplication, because signed overflow is undefined. Once the
    // value is kMax, a further digit keeps it there.
    value = value > (kMax - d) / 10 ? kMax : value * 10 + d;
  }
  return value;
}

// Moves `text` past its leading digits and returns them as a view of the same buffer. When there
// are none, `text` stays as it was and the result is empty.
std::string_view takeDigits(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && isDigit(text[n])) ++n;
  std::string_view digits = text.substr(0, n);
  text.remove_prefix(n);
  return digits;
}

// "bytes" in any letter case at the start of `text`; consumed when present.
bool takeBytesWord(std::string_view& text) {
  constexpr std::string_view kWord = "bytes";
  if (text.size() < kWord.size()) return false;
  for (std::size_t i = 0; i < kWord.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != kWord[i]) return false;
  text.remove_prefix(kWord.size());
  return true;
}

// False when there was no space at all, which the callers treat as a malformed header:
// "bytes0-9/10" is rejected.
bool takeSpaces(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && isSpace(text[n])) ++n;
  text.remove_prefix(n);
  return n > 0;
}

}  // namespace

std::string offlineMediaStatusText(OfflineMediaStatus status) {
  switch (status) {
    case OfflineMediaStatus::notDownloaded: return "OfflineMediaStatus.notDownloaded";
    case OfflineMediaStatus::waitingForWifi: return "OfflineMediaStatus.waitingForWifi";
    case OfflineMediaStatus::downloading: return "OfflineMediaStatus.downloading";
    case OfflineMediaStatus::downloaded: return "OfflineMediaStatus.downloaded";
    case OfflineMediaStatus::failed: return "OfflineMediaStatus.failed";
    case OfflineMediaStatus::gone: return "OfflineMediaStatus.gone";
  }
  // Reached just for a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new status lacks its text.
  return "OfflineMediaStatus.notDownloaded";
}

void requireSafeId(std::string_view id) {
  if (!storage::isSafePathId(id)) throw InvalidMediaIdException();
}

void requireSafeKey(const OfflineMediaKey& key) {
  requireSafeId(key.userId);
  requireSafeId(key.mediaId);
}

std::string mediaContentUrl(std::string_view baseUrl, std::string_view mediaId) {
  requireSafeId(mediaId);
  std::string url(baseUrl);
  url += "/telegram/media/";
  url += network::encodePathSegment(mediaId);
  url += "/content";
  return url;
}

std::string newMediaRequestId() {
  static constexpr char kHex[] = "0123456789abcdef";
  auto bytes = time::secureRandomBytes(16);
  std::string id;
  id.reserve(32);
  for (std::byte b : bytes) {
    const auto u = static_cast<unsigned>(b);
    // High half first, so the byte 0x3f becomes "3f"; 16 bytes fill the 32 reserved characters.
    id.push_back(kHex[u >> 4]);
    id.push_back(kHex[u & 0xf]);
  }
  return id;
}

std::optional<std::int64_t> parseTrimmedInteger(std::string_view text) {
  text = trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Eighteen digits fit in 64 bits, whose maximum has nineteen, so the value below is exact and
  // its negation cannot overflow. A lone sign is empty by now and gives none.
  if (text.empty() || text.size() > 18) return std::nullopt;
  // Also rejects a second sign and a space between the sign and the digits.
  if (!std::all_of(text.begin(), text.end(), isDigit)) return std::nullopt;
  const std::int64_t value = *digitsValue(text);
  return negative ? -value : value;
}

std::chrono::seconds parseRetryAfter(std::optional<std::string_view> header) {
  constexpr std::chrono::seconds kDefault{60};
  if (!header) return kDefault;
  std::string_view text = trim(*header);
  // Larger than any integer the service could mean, but still a whole number: the cap applies.
  if (!text.empty() && std::all_of(text.begin(), text.end(), isDigit) && text.size() > 18)
    return std::chrono::seconds(900);
  // A signed text gets here too: "+30" waits 30 s, "-5" the default. A date is no integer and
  // gives the default as well, while "1200" is cut to 900.
  auto value = parseTrimmedInteger(text);
  if (!value || *value <= 0) return kDefault;
  return std::chrono::seconds(std::min<std::int64_t>(*value, 900));
}

// Reads "bytes 0-99/200" as start 0, end 99, total 200. Both ends need at least one digit, and
// nothing may follow the total.
std::optional<ContentRange> parseContentRange(std::string_view header) {
  std::string_view text = header;
  if (!takeBytesWord(text) || !takeSpaces(text)) return std::nullopt;
  auto start = digitsValue(takeDigits(text));
  if (!start || text.empty() || text.front() != '-') return std::nullopt;
  text.remove_prefix(1);
  auto end = digitsValue(takeDigits(text));
  if (!end || text.empty() || text.front() != '/') return std::nullopt;
  text.remove_prefix(1);
  ContentRange range{*start, *end, std::nullopt};
  if (text == "*") return range;
  auto total = digitsValue(takeDigits(text));
  if (!total || !text.empty()) return std::nullopt;
  range.total = total;
  return range;
}

std::optional<std::int64_t> parseUnsatisfiedRangeTotal(std::string_view header) {
  std::string_view text = header;
  if (!takeBytesWord(text) || !takeSpaces(text)) return std::nullopt;
  if (text.size() < 2 || text.substr(0, 2) != "*/") return std::nullopt;
  text.remove_prefix(2);
  auto total = digitsValue(takeDigits(text));
  if (!total || !text.empty()) return std::nullopt;
  return total;
}

std::optional<ByteRange> parseRangeHeader(std::optional<std::string_view> header, std::optional<std::int64_t> size) {
  const ByteRange whole{};
  // A negative size (the service's record is outside input) is no size at all.
  if (!header || !size || *size < 0) return whole;
  std::string_view text = trim(*header);
  constexpr std::string_view kPrefix = "bytes=";
  // Unlike in the content-range parsers, the unit must be in lower case here; another spelling
  // gets the whole item.
  if (text.substr(0, kPrefix.size()) != kPrefix) return whole;
  text.remove_prefix(kPrefix.size());
  std::string_view firstDigits = takeDigits(text);
  if (text.empty() || text.front() != '-') return whole;
  text.remove_prefix(1);
  std::string_view lastDigits = takeDigits(text);
  if (!text.empty()) return whole;  // several ranges, or anything else

  const auto first = digitsValue(firstDigits);
  const auto last = digitsValue(lastDigits);
  if (!first) {
    if (!last || *last == 0) return whole;
    if (*size == 0) return std::nullopt;  // an empty item has no last bytes
    // With a size of 2000, "bytes=-500" gives 1500 to 1999. Asking for more than there is starts
    // at 0 instead of a negative offset.
    return ByteRange{std::max<std::int64_t>(*size - *last, 0), *size - 1, true};
  }
  // Offsets count from 0, so a start equal to the size is already past the end. An empty item
  // therefore satisfies no start.
  if (*first >= *size) return std::nullopt;
  std::optional<std::int64_t> end;
  // An end beyond the item is cut to its last byte: "bytes=100-9999" of 2000 bytes gives 100 to
  // 1999. Without a last position the end stays empty, meaning up to the end.
  if (last) end = std::min(*last, *size - 1);
  if (end && *end < *first) return std::nullopt;
  return ByteRange{*first, end, true};
}

}  // namespace corvanta::offline_media
