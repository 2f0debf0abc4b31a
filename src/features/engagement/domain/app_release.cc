/*
 * Orders version texts number by number and derives the update decisions from that order. The
 * three methods all go through compareVersions, which walks the parts that versionParts splits at
 * "." and "+".
 */
#include "features/engagement/domain/app_release.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace corvanta::engagement {

namespace {

std::vector<std::int64_t> versionParts(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::vector<std::int64_t> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '.' && text[end] != '+') ++end;
    const std::string_view piece = text.substr(start, end - start);
    std::int64_t value = 0;
    const auto [rest, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // A piece must be wholly a number that fits 64 bits; otherwise 0 holds its place. "1.x.3+7"
    // gives 1, 0, 3, 7, "5-beta" gives 0, and empty text gives a single 0.
    parts.push_back(error == std::errc() && rest == piece.data() + piece.size() && !piece.empty() ? value : 0);
    if (end >= text.size()) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  const auto left = versionParts(a);
  const auto right = versionParts(b);
  const std::size_t length = std::max(left.size(), right.size());
  for (std::size_t i = 0; i < length; ++i) {
    // The shorter version is padded with zeros: "1.2" equals "1.2.0", but "1.2+1" is above "1.2".
    const std::int64_t x = i < left.size() ? left[i] : 0;
    const std::int64_t y = i < right.size() ? right[i] : 0;
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

bool AppRelease::isNewerThan(std::string_view running) const { return compareVersions(version, running) > 0; }

// False without a minimum, and also when the running version equals it.
bool AppRelease::leavesBehind(std::string_view running) const {
  return minSupportedVersion && compareVersions(running, *minSupportedVersion) < 0;
}

bool AppRelease::shouldOfferTo(std::string_view running) const {
  // With nudgeBelow "2.0" and release "2.1", "1.9" gets the offer and "2.0" does not; without
  // nudgeBelow, being newer is enough.
  return isNewerThan(running) && (!nudgeBelow || compareVersions(running, *nudgeBelow) < 0);
}

}  // namespace corvanta::engagement
