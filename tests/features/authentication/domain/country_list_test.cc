/*
 * Checks the country data and its search: the list itself, the names per language, and which
 * countries a typed query finds. The search tests go through matchingCodes, which filters the
 * whole list for a language and keeps its order, so two results can be compared as vectors.
 * Expected countries are looked for with contains where a query may find others too.
 */
#include "features/authentication/domain/country_list.h"

#include <gtest/gtest.h>

#include <set>

namespace corvanta::authentication {
namespace {

std::vector<std::string> matchingCodes(std::string_view query, std::string_view locale = "en") {
  std::vector<std::string> codes;
  for (const auto& country : allCountries(locale))
    if (countryMatchesQuery(country, query)) codes.push_back(country.isoCode);
  return codes;
}

bool contains(const std::vector<std::string>& codes, const std::string& code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

TEST(CountryList, ListsEveryRegionOnceWithItsDialCode) {
  const auto& countries = allCountries("en");
  ASSERT_GT(countries.size(), 200u);
  std::set<std::string> codes;
  for (const auto& country : countries) {
    // insert reports false for a code already in the set, which is how a repeated region is
    // caught.
    EXPECT_TRUE(codes.insert(country.isoCode).second) << country.isoCode;
    EXPECT_EQ(country.isoCode.size(), 2u);
    EXPECT_FALSE(country.dialCode.empty()) << country.isoCode;
    EXPECT_EQ(country.dialCode.find_first_not_of("0123456789"), std::string::npos) << country.isoCode;
    EXPECT_FALSE(country.englishName.empty()) << country.isoCode;
  }
  const auto germany = countryByIsoCode("de", "en");
  ASSERT_TRUE(germany);
  EXPECT_EQ(germany->isoCode, "DE");
  EXPECT_EQ(germany->dialCode, "49");
  EXPECT_EQ(germany->englishName, "Germany");
  EXPECT_FALSE(germany->example.empty());
  EXPECT_EQ(countryByIsoCode("IR", "en")->dialCode, "98");
  EXPECT_FALSE(countryByIsoCode("XX", "en"));
}

TEST(CountryList, NamesFollowTheInterfaceLanguage) {
  const auto inPersian = countryByIsoCode("DE", "fa-IR");
  ASSERT_TRUE(inPersian);
  EXPECT_EQ(inPersian->englishName, "Germany");
  EXPECT_EQ(inPersian->displayName(), "\u0622\u0644\u0645\u0627\u0646");
  EXPECT_EQ(countryByIsoCode("DE", "tr")->displayName(), "Almanya");
  EXPECT_EQ(countryByIsoCode("DE", "ru")->displayName(), "\u0413\u0435\u0440\u043C\u0430\u043D\u0438\u044F");
  EXPECT_EQ(localizedCountryName("de", "ar"), "\u0623\u0644\u0645\u0627\u0646\u064A\u0627");
  // A language without names gives none, never the process's own language; the picker then shows
  // the English name.
  EXPECT_FALSE(localizedCountryName("DE", "xx"));
  EXPECT_EQ(countryByIsoCode("DE", "xx")->displayName(), "Germany");
  // The list order does not change with the language.
  const auto& english = allCountries("en");
  const auto& persian = allCountries("fa");
  // The sizes must agree before the loop, which reads both lists by the same index.
  ASSERT_EQ(english.size(), persian.size());
  for (size_t i = 0; i < english.size(); ++i) EXPECT_EQ(english[i].isoCode, persian[i].isoCode);
}

TEST(CountryList, QueriesMatchNamesCodesAndDialCodes) {
  // An empty or blank query filters nothing out.
  EXPECT_EQ(matchingCodes("").size(), allCountries("en").size());
  EXPECT_EQ(matchingCodes("   ").size(), allCountries("en").size());

  const auto plus49 = matchingCodes("+49");
  EXPECT_TRUE(contains(plus49, "DE"));
  // Spaces, the plus sign and the digit script make no difference to a dial code query, so the
  // four spellings give the same list in the same order.
  EXPECT_EQ(matchingCodes(" 49 "), plus49);
  EXPECT_EQ(matchingCodes("4 9"), plus49);
  EXPECT_EQ(matchingCodes("\u06F4\u06F9"), plus49);  // typed in Persian digits

  // Two letters can hit a code or the inside of a name: "de" is Germany's code and sits within
  // "Bangladesh", while France has it in neither.
  const auto de = matchingCodes("de");
  EXPECT_TRUE(contains(de, "DE"));  // by its ISO code
  EXPECT_TRUE(contains(de, "BD"));  // Bangladesh, by name
  EXPECT_FALSE(contains(de, "FR"));

  // Accents and case fold away on both sides.
  EXPECT_TRUE(contains(matchingCodes("CURACAO"), "CW"));
  EXPECT_TRUE(contains(matchingCodes("aland"), "AX"));

  // In Persian, a Persian query finds the Persian name, typed with Arabic letter forms too; English
  // still matches.
  EXPECT_TRUE(contains(matchingCodes("\u0622\u0644\u0645\u0627\u0646", "fa"), "DE"));
  // The two spellings of Iran differ in one letter, U+06CC in the first and the Arabic U+064A in
  // the second, and both must find it.
  EXPECT_TRUE(contains(matchingCodes("\u0627\u06CC\u0631\u0627\u0646", "fa"), "IR"));
  EXPECT_TRUE(contains(matchingCodes("\u0627\u064A\u0631\u0627\u0646", "fa"), "IR"));
  EXPECT_TRUE(contains(matchingCodes("germany", "fa"), "DE"));
  EXPECT_TRUE(matchingCodes("zzqq").empty());
}

}  // namespace
}  // namespace corvanta::authentication
