// Test-only stand-in for the search folding until the localization code lands on this branch
// (named *_test.cc so that it joins the test program; it holds no tests).
// Weak, so the real definition wins as soon as it is linked. Folds just enough for these tests:
// ASCII and Cyrillic upper case, Persian and Arabic-Indic digits, U+200C, white space runs.

#include <string>
#include <string_view>

#include "core/localization/case_folding.h"

namespace corvanta::localization {

__attribute__((weak)) std::string localeAwareLowerCase(std::string_view text) {
  std::string out;
  bool pendingSpace = false;
  auto emit = [&](std::string_view piece) {
    if (pendingSpace && !out.empty()) out += ' ';
    pendingSpace = false;
    out += piece;
  };
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) {
      pendingSpace = true;
      ++i;
    } else if (text.substr(i).starts_with("\xE2\x80\x8C")) {  // zero-width non-joiner
      pendingSpace = true;
      i += 3;
    } else if (c < 0x80) {
      char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      emit(std::string_view(&lower, 1));
      ++i;
    } else if ((c == 0xDB || c == 0xD9) && i + 1 < text.size()) {
      unsigned char d = static_cast<unsigned char>(text[i + 1]);
      // U+06F0..U+06F9 (DB B0..B9) and U+0660..U+0669 (D9 A0..A9)
      if ((c == 0xDB && d >= 0xB0 && d <= 0xB9) || (c == 0xD9 && d >= 0xA0 && d <= 0xA9)) {
        char digit = static_cast<char>('0' + (d & 0x0F));
        emit(std::string_view(&digit, 1));
      } else {
        emit(text.substr(i, 2));
      }
      i += 2;
    } else if ((c == 0xD0) && i + 1 < text.size()) {
      unsigned char d = static_cast<unsigned char>(text[i + 1]);
      std::string piece(text.substr(i, 2));
      if (d >= 0x90 && d <= 0x9F) piece[1] = static_cast<char>(d + 0x20);  // А..П → а..п
      else if (d >= 0xA0 && d <= 0xAF) piece = {'\xD1', static_cast<char>(d - 0x20)};  // Р..Я → р..я
      else if (d == 0x81) piece = "\xD1\x91";  // Ё → ё
      emit(piece);
      i += 2;
    } else {
      std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      emit(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace corvanta::localization
