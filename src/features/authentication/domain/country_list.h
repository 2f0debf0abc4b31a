#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::authentication {

// One country of the sign-in country picker. Two countries are the same when their ISO codes are.
struct Country {
  std::string isoCode;      // ISO 3166-1 alpha-2, upper case ("DE")
  std::string dialCode;     // calling code without "+" ("49")
  std::string englishName;  // "Germany"
  std::string example;      // an example number in national form, or empty
  std::optional<std::string> localizedName;  // in the interface language, when known

  // The name to show: the localized one, else the English one.
  const std::string& displayName() const { return localizedName ? *localizedName : englishName; }

  bool operator==(const Country& other) const { return isoCode == other.isoCode; }
};

// Every country the phone-number parsing knows, ordered by English name, with names localized for
// the language of `locale` ("fa", "tr-TR", …). Built once per language.
const std::vector<Country>& allCountries(std::string_view locale);

// The country with the given ISO code (any letter case) in `locale`, or none.
std::optional<Country> countryByIsoCode(std::string_view isoCode, std::string_view locale);

// The country's name in the language of `locale`, or none when there is no such name.
std::optional<std::string> localizedCountryName(std::string_view isoCode, std::string_view locale);

// Whether the picker shows the country for the query: an empty query shows every country;
// otherwise the folded query without spaces and "+" must occur in the folded name shown, the
// English name, the ISO code or the dial code. So "+49", "49" and " 4 9 " all find Germany.
bool countryMatchesQuery(const Country& country, std::string_view query);

}  // namespace corvanta::authentication
