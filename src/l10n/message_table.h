#pragma once

// Shared by the generated language tables and accessors; not for other callers.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "l10n/language.h"

namespace corvanta::l10n::detail {

// In a stored text, kPlaceholderMark followed by 'A' + i stands for argument i.
inline constexpr char kPlaceholderMark = '\x1f';

// Forms indexed by PluralCategory; nullptr where the language has no form.
struct PluralForms {
  const char* forms[6];
};

struct LanguageTable {
  Language language;
  const char* const* texts;    // by key index; nullptr for plural messages
  const PluralForms* plurals;  // by plural message index
};

struct Arg {
  enum class Kind : std::uint8_t { text, integer, decimal, real, plural };
  Kind kind;
  std::int64_t number = 0;
  double real = 0;
  std::string_view text;

  static Arg ofText(std::string_view value) { return {Kind::text, 0, 0, value}; }
  static Arg ofInteger(std::int64_t value) { return {Kind::integer, value, 0, {}}; }
  static Arg ofDecimal(std::int64_t value) { return {Kind::decimal, value, 0, {}}; }
  static Arg ofReal(double value) { return {Kind::real, 0, value, {}}; }
  static Arg ofPlural(std::int64_t value) { return {Kind::plural, value, 0, {}}; }
};

// Fills the placeholders of a stored text.
std::string fillText(Language language, const char* text, std::span<const Arg> args);

// Chooses the plural form for the (single) plural argument, then fills it.
std::string fillPlural(Language language, const PluralForms& forms, std::span<const Arg> args);

// The form a count takes: exact 0, 1 and 2 forms first, then the language's category,
// a missing two falling back to few, anything else missing to other.
const char* choosePluralForm(Language language, const PluralForms& forms, std::int64_t count);

}  // namespace corvanta::l10n::detail
