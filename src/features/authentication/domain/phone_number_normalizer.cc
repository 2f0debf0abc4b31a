/*
 * Converts typed digits to Latin ones and lets libphonenumber parse, check and format the number
 * as E.164. normalize trims and converts the text first, then checks the region, parses and
 * validates; a failure at any of these steps gives no value, so a caller never receives a number
 * that was only partly checked.
 */
#include "features/authentication/domain/phone_number_normalizer.h"

#include <phonenumbers/phonenumberutil.h>
#include <unicode/utf8.h>

#include <set>

#include "core/localization/unicode_text.h"

namespace corvanta::authentication {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

std::string PhoneNumberNormalizer::toLatinDigits(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past one whole code point. Malformed bytes give a negative c, miss both
    // ranges and are copied unchanged. U+06F4 becomes '0' + 4, which is '4'.
    U8_NEXT(s, i, length, c);
    if (c >= 0x06F0 && c <= 0x06F9)
      out.push_back(static_cast<char>('0' + (c - 0x06F0)));
    else if (c >= 0x0660 && c <= 0x0669)
      out.push_back(static_cast<char>('0' + (c - 0x0660)));
    else
      out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
  }
  return out;
}

std::optional<std::string> PhoneNumberNormalizer::normalize(std::string_view isoCode, std::string_view text) {
  const std::string number = toLatinDigits(localization::trimWhiteSpace(text));
  std::string region(isoCode);
  for (char& c : region)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');

  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  static const std::set<std::string> knownRegions = [&util] {
    std::set<std::string> regions;
    util.GetSupportedRegions(&regions);
    return regions;
  }();
  // Checked before the "+" case below, so even a full international number gives none when the
  // chosen region is unknown.
  if (!knownRegions.contains(region)) return std::nullopt;

  PhoneNumber parsed;
  // "ZZ" is the parser's unknown region: the number must carry its own calling code.
  const std::string defaultRegion = number.starts_with('+') ? "ZZ" : region;
  if (util.Parse(number, defaultRegion, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR) return std::nullopt;
  if (!util.IsValidNumber(parsed)) return std::nullopt;
  std::string international;
  util.Format(parsed, PhoneNumberUtil::E164, &international);
  return international;
}

}  // namespace corvanta::authentication
