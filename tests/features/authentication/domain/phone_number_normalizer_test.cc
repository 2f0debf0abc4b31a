#include "features/authentication/domain/phone_number_normalizer.h"

#include <gtest/gtest.h>

namespace corvanta::authentication {
namespace {

TEST(PhoneNumberNormalizer, ToLatinDigitsReplacesOnlyPersianAndArabicIndicDigits) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"\u06F1\u06F2\u06F3", "123"},
      {"\u0661\u0662\u0663", "123"},
      {"\u06F0\u06F9\u0660\u0669", "0909"},
      {"12a", "12a"},
      {"", ""},
      // Other digits and look-alikes stay: Devanagari one, superscript two, the Arabic percent sign.
      {"\u0967\u00B2\u066A", "\u0967\u00B2\u066A"},
      {"+\u06F9\u06F8 \u0639", "+98 \u0639"},
  };
  for (const auto& c : cases) EXPECT_EQ(PhoneNumberNormalizer::toLatinDigits(c.input), c.expected) << c.input;
}

TEST(PhoneNumberNormalizer, NormalizesNationalAndInternationalForms) {
  const struct {
    const char* iso;
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"IR", "0912 345 6789", "+989123456789"},
      {"IR", "9123456789", "+989123456789"},
      {"IR", "\u06F0\u06F9\u06F1\u06F2\u06F3\u06F4\u06F5\u06F6\u06F7\u06F8\u06F9", "+989123456789"},
      {"IR", "\u0660\u0669\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669", "+989123456789"},
      {"ir", "  0912-345-6789  ", "+989123456789"},
      {"US", "(201) 555-0123", "+12015550123"},
      {"DE", "030 123456", "+4930123456"},
      {"TR", "0532 123 45 67", "+905321234567"},
      // A leading "+" names its own country, whatever country is chosen.
      {"US", "+49 30 123456", "+4930123456"},
      {"IR", " +1 201 555 0123", "+12015550123"},
      {"DE", "+\u06F9\u06F8 \u06F9\u06F1\u06F2 \u06F3\u06F4\u06F5 \u06F6\u06F7\u06F8\u06F9", "+989123456789"},
      // The exit code of the chosen country also reads an international number.
      {"DE", "0049 30 123456", "+4930123456"},
      // Not numbers, or not valid for their country.
      {"IR", "", std::nullopt},
      {"IR", "hello", std::nullopt},
      {"IR", "0912", std::nullopt},
      {"US", "(000) 555-0123", std::nullopt},
      {"US", "+999 123456", std::nullopt},
      // Countries the parsing does not know.
      {"XX", "0912 345 6789", std::nullopt},
      {"", "0912 345 6789", std::nullopt},
      {"ZZ", "+49 30 123456", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PhoneNumberNormalizer::normalize(c.iso, c.text), c.expected) << c.iso << " " << c.text;
}

}  // namespace
}  // namespace corvanta::authentication
