#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanta::authentication {

// Turns what the user typed on the sign-in screen into the international number sent to the
// service. The calling code always comes from the parsed number, never from joining the chosen
// country's dial code to the typed text.
class PhoneNumberNormalizer {
 public:
  // Every Persian digit (U+06F0 to U+06F9) and Arabic-Indic digit (U+0660 to U+0669) becomes the
  // Latin digit of the same value; everything else is kept.
  static std::string toLatinDigits(std::string_view text);

  // "+", the calling code and the national significant number, or none when the text is not a
  // valid number. A text starting with "+" names its own country; any other is read as a number
  // of the country with the given ISO 3166-1 code (any letter case). An unknown code gives none.
  static std::optional<std::string> normalize(std::string_view isoCode, std::string_view text);
};

}  // namespace corvanta::authentication
