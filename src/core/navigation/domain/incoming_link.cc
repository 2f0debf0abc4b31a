/*
 * Turns a link handed to the app, or text containing one, into a destination with an optional id,
 * and back into a URI. Parsing first tries the whole input as a web link to a message, then as a
 * URI of the app's own scheme, whose path is split at slashes and matched exactly. Input that fits
 * neither form gives an empty optional. The small checks at the top define what an id, a chat and
 * a message number may look like.
 */
#include "core/navigation/domain/incoming_link.h"

#include <cstdint>
#include <vector>

#include "core/config/build_constants.h"

namespace corvanta::navigation {
namespace {

constexpr std::string_view kPrefix = "corvanta://open/";

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHex(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Unicode white space is not needed here: a run ends at ASCII white space or the end, which is
// what a pasted link ends with; other white space cannot occur inside a valid message link.
bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Accepts 8-4-4-4-12 hex digits in either case, 36 characters with the hyphens. The position is
// tested before each read, so a short text fails instead of being read past its end.
bool isUuid(std::string_view s) {
  static constexpr int kGroups[] = {8, 4, 4, 4, 12};
  size_t pos = 0;
  for (int g = 0; g < 5; ++g) {
    for (int i = 0; i < kGroups[g]; ++i, ++pos)
      if (pos >= s.size() || !isHex(s[pos])) return false;
    if (g < 4) {
      if (pos >= s.size() || s[pos] != '-') return false;
      ++pos;
    }
  }
  return pos == s.size();
}

// Digits only, 1..maxLen long, no leading zero.
bool isPositiveNumber(std::string_view s, size_t maxLen) {
  // The leading zero rule also excludes "0" itself and leaves each number a single spelling.
  if (s.empty() || s.size() > maxLen || s[0] == '0') return false;
  for (char c : s)
    if (!isAsciiDigit(c)) return false;
  return true;
}

bool isUserName(std::string_view s) {
  if (s.size() < 4 || s.size() > 32 || !isAsciiLetter(s[0])) return false;
  for (char c : s)
    if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_') return false;
  return true;
}

bool isMessageLink(std::string_view run) {
  // The closing slash belongs to the prefix, so a longer host name that merely begins with the
  // expected one does not match.
  std::string prefix = "https://" + std::string(config::BuildConstants::telegramLinkHost()) + "/";
  if (run.substr(0, prefix.size()) != prefix) return false;
  std::string_view rest = run.substr(prefix.size());
  // Splitting at the last slash turns "c/123/45" into chat "c/123" and message "45". A further
  // slash stays in the chat part, where both checks below reject it.
  size_t slash = rest.rfind('/');
  if (slash == std::string_view::npos) return false;
  std::string_view chat = rest.substr(0, slash);
  std::string_view message = rest.substr(slash + 1);
  // The order matters: only one to ten digits reach stoll, so it can neither throw nor overflow.
  // The comparison then rejects ten-digit values above the 32-bit signed maximum, such as
  // 2147483648.
  if (!isPositiveNumber(message, 10) || std::stoll(std::string(message)) > 2147483647LL) return false;
  if (chat.substr(0, 2) == "c/") return isPositiveNumber(chat.substr(2), 13);
  return isUserName(chat);
}

std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    // Empty parts are kept, so "library/" gives two parts and is not taken for "library".
    parts.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

}  // namespace

std::optional<std::string> IncomingLink::messageFromText(std::string_view text) {
  std::optional<std::string_view> found;
  int runs = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    size_t schemeLen = 0;
    if (text.substr(i, 8) == "https://") schemeLen = 8;
    else if (text.substr(i, 7) == "http://") schemeLen = 7;
    if (!schemeLen) continue;
    size_t end = i + schemeLen;
    while (end < text.size() && !isSpace(static_cast<unsigned char>(text[end]))) ++end;
    if (end == i + schemeLen) continue;  // needs at least one character after the slashes
    ++runs;
    found = text.substr(i, end - i);
    i = end;
  }
  // Exactly one web link may occur, on http or https; with two, the text is ambiguous and gives
  // nothing, even if one is a message link. Testing the count first also ensures that found holds
  // a value when it is read.
  if (runs != 1 || !isMessageLink(*found)) return std::nullopt;
  return std::string(*found);
}

std::optional<IncomingLink> IncomingLink::parse(std::string_view uri) {
  // Equality demands that the link be the entire input; a link with words or a space around it is
  // accepted by messageFromText but not here.
  if (auto message = messageFromText(uri); message && *message == uri)
    return IncomingLink{LinkDestination::message, std::string(uri)};
  // Scheme "corvanta", host "open", nothing else in the authority, no query or fragment.
  if (uri.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view path = uri.substr(kPrefix.size());
  if (path.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  auto parts = split(path);
  if (parts.size() == 1) {
    if (parts[0] == "library") return IncomingLink{LinkDestination::library, std::nullopt};
    if (parts[0] == "sign-in") return IncomingLink{LinkDestination::signIn, std::nullopt};
    return std::nullopt;
  }
  if (parts.size() != 2) return std::nullopt;
  if (parts[0] == "interest") {
    if (parts[1] == "windows" || parts[1] == "ios")
      return IncomingLink{LinkDestination::platformInterest, std::string(parts[1])};
    return std::nullopt;
  }
  // The three remaining kinds all take a UUID, so it is checked once before the kind is looked at.
  if (!isUuid(parts[1])) return std::nullopt;
  if (parts[0] == "playlist") return IncomingLink{LinkDestination::playlist, std::string(parts[1])};
  if (parts[0] == "media") return IncomingLink{LinkDestination::media, std::string(parts[1])};
  if (parts[0] == "roadmap") return IncomingLink{LinkDestination::roadmap, std::string(parts[1])};
  return std::nullopt;
}

// Reverses parse: a link that parse returned gives back the text it came from. For a message the
// id holds the full web link, so no prefix is added. A missing id leaves a URI ending in a slash,
// which parse rejects.
std::string IncomingLink::toUri() const {
  std::string base(kPrefix);
  switch (destination) {
    case LinkDestination::library: return base + "library";
    case LinkDestination::signIn: return base + "sign-in";
    case LinkDestination::platformInterest: return base + "interest/" + id.value_or("");
    case LinkDestination::playlist: return base + "playlist/" + id.value_or("");
    case LinkDestination::media: return base + "media/" + id.value_or("");
    case LinkDestination::roadmap: return base + "roadmap/" + id.value_or("");
    case LinkDestination::message: return id.value_or("");
  }
  return base;
}

}  // namespace corvanta::navigation
