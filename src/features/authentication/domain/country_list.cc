/*
 * Builds the list of countries that phone-number parsing supports, names them through ICU and
 * answers lookups and searches. The base list with calling codes, English names and sort order is
 * made once; allCountries copies it for each new language, adds the localized names and keeps that
 * copy for the life of the process. countryByIsoCode walks the cached list, while
 * localizedCountryName asks ICU directly.
 */
#include "features/authentication/domain/country_list.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "core/localization/case_folding.h"

namespace corvanta::authentication {
namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Changes only ASCII letters, so the process locale plays no part: "de" becomes "DE" and other
// bytes stay as they are.
std::string upperCase(std::string_view code) {
  std::string result(code);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

// No name when ICU has none: it then answers with the code itself, or, for a language it has no
// data for at all, in the process's default language, which must not leak into the list.
std::optional<std::string> regionName(const std::string& isoCode, const std::string& language) {
  // An undetermined language plus the region, such as "und_DE", asks for the region's name without
  // naming a language for the country.
  const std::string region = "und_" + isoCode;
  UChar buffer[128];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_getDisplayCountry(region.c_str(), language.c_str(), buffer, 128, &status);
  // A name too long for the buffer sets a failure status, so it counts as no name too.
  if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING) return std::nullopt;
  std::string text = utf8(icu::UnicodeString(buffer, length));
  if (text.empty() || text == isoCode) return std::nullopt;
  return text;
}

std::vector<Country> buildBaseList() {
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  std::set<std::string> regions;
  util.GetSupportedRegions(&regions);
  std::vector<Country> countries;
  countries.reserve(regions.size());
  const std::string english = "en";
  for (const auto& region : regions) {
    Country country;
    country.isoCode = region;
    country.dialCode = std::to_string(util.GetCountryCodeForRegion(region));
    // A region ICU cannot name in English is listed under its code, so displayName still has
    // something to show.
    country.englishName = regionName(region, english).value_or(region);
    PhoneNumber example;
    if (util.GetExampleNumber(region, &example)) util.Format(example, PhoneNumberUtil::NATIONAL, &country.example);
    countries.push_back(std::move(country));
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getEnglish(), status));
  // Collation sorts accented letters beside their plain forms, where byte order would put them
  // after "Z". Regions leave the set in code order, and the stable sort keeps that order for equal
  // names.
  std::stable_sort(countries.begin(), countries.end(), [&](const Country& a, const Country& b) {
    if (!collator) return a.englishName < b.englishName;
    UErrorCode compareStatus = U_ZERO_ERROR;
    return collator->compareUTF8(a.englishName, b.englishName, compareStatus) == UCOL_LESS;
  });
  return countries;
}

// "tr-TR" and "tr" both give "tr", so regional variants share one cached list.
std::string languageOf(std::string_view locale) {
  return icu::Locale(std::string(locale).c_str()).getLanguage();
}

// The folded text without white space and "+", so that "+49" and " 4 9 " compare as "49".
std::string searchKey(std::string_view text) {
  std::string key = localization::localeAwareLowerCase(text);
  std::erase_if(key, [](char c) { return c == ' ' || c == '+'; });
  return key;
}

}  // namespace

const std::vector<Country>& allCountries(std::string_view locale) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<const std::vector<Country>>> byLanguage;
  const std::string language = languageOf(locale);
  std::lock_guard lock(mutex);
  // The map holds pointers and entries are never removed, so returned references stay valid when
  // other languages are added. The slot is filled only once its list is complete.
  auto& list = byLanguage[language];
  if (!list) {
    static const std::vector<Country> base = buildBaseList();
    auto countries = std::make_unique<std::vector<Country>>(base);
    for (auto& country : *countries) country.localizedName = regionName(country.isoCode, language);
    list = std::move(countries);
  }
  return *list;
}

std::optional<Country> countryByIsoCode(std::string_view isoCode, std::string_view locale) {
  const std::string code = upperCase(isoCode);
  for (const auto& country : allCountries(locale))
    if (country.isoCode == code) return country;
  return std::nullopt;
}

std::optional<std::string> localizedCountryName(std::string_view isoCode, std::string_view locale) {
  return regionName(upperCase(isoCode), languageOf(locale));
}

bool countryMatchesQuery(const Country& country, std::string_view query) {
  const std::string wanted = searchKey(query);
  // A query of only spaces and "+" also ends up empty here.
  if (wanted.empty()) return true;
  for (std::string_view text : {std::string_view(country.displayName()), std::string_view(country.englishName),
                                std::string_view(country.isoCode), std::string_view(country.dialCode)}) {
    if (searchKey(text).find(wanted) != std::string::npos) return true;
  }
  return false;
}

}  // namespace corvanta::authentication
