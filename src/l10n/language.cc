/*
 * Turns language codes into enum values, picks plural categories and formats numbers through ICU.
 * The formatter and plural rules of all the languages are built together on first use and shared
 * by later calls. A language's enum value is also its index into the code list, the symbol table
 * and the built services, so those must keep the same order when a language is added.
 */
#include "l10n/language.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

namespace corvanta::l10n {
namespace {

constexpr std::size_t kLanguageCount = kSupportedLanguageCodes.size();

struct NumberSymbols {
  const char16_t* grouping;
  const char16_t* decimal;
  char16_t zeroDigit;
};

// Written out rather than taken from the locale data: ICU's Arabic data defaults to
// Arabic-Indic digits, and the catalogue shows Western digits in Arabic.
constexpr NumberSymbols kSymbols[kLanguageCount] = {
    {u",", u".", u'0'},             // ar
    {u",", u".", u'0'},             // en
    {u"\u066C", u"\u066B", u'\u06F0'},  // fa
    {u"\u00A0", u",", u'0'},        // ru
    {u".", u",", u'0'},             // tr
};

struct LanguageServices {
  std::unique_ptr<icu::DecimalFormat> format;
  std::unique_ptr<icu::PluralRules> plurals;
};

LanguageServices makeServices(Language language) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(std::string(languageCode(language)).c_str());
  const NumberSymbols& wanted = kSymbols[static_cast<std::size_t>(language)];

  // ICU calls do nothing once status holds a failure, so the single check after the last call
  // covers the whole chain.
  auto symbols = std::make_unique<icu::DecimalFormatSymbols>(locale, status);
  symbols->setSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, icu::UnicodeString(wanted.grouping));
  symbols->setSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, icu::UnicodeString(wanted.decimal));
  // Setting the zero digit also sets one to nine to the code points that follow it.
  symbols->setSymbol(icu::DecimalFormatSymbols::kZeroDigitSymbol, icu::UnicodeString(wanted.zeroDigit), true);

  LanguageServices services;
  // The format takes ownership of the symbols, hence release(). The pattern groups by three and
  // keeps at most three decimals: 1234.5 becomes "1,234.5" in English and "1.234,5" in Turkish.
  services.format = std::make_unique<icu::DecimalFormat>(u"#,##0.###", symbols.release(), status);
  services.plurals.reset(icu::PluralRules::forLocale(locale, UPLURAL_TYPE_CARDINAL, status));
  if (U_FAILURE(status) || !services.format || !services.plurals) {
    throw std::runtime_error(std::string("ICU has no number or plural data for ") + std::string(languageCode(language)) +
                             ": " + u_errorName(status));
  }
  return services;
}

const LanguageServices& services(Language language) {
  // Initialised once, even when several threads arrive together. If makeServices throws for one
  // language, the whole array stays unbuilt, the caller gets the exception and the next call tries
  // again.
  static const auto all = [] {
    std::array<LanguageServices, kLanguageCount> built;
    for (std::size_t i = 0; i < kLanguageCount; ++i) built[i] = makeServices(static_cast<Language>(i));
    return built;
  }();
  return all[static_cast<std::size_t>(language)];
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::optional<Language> languageFromCode(std::string_view code) {
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    // The position found is the enum value. The comparison is exact, so "FA" or "fa_IR" yields
    // nullopt.
    if (kSupportedLanguageCodes[i] == code) return static_cast<Language>(i);
  }
  return std::nullopt;
}

PluralCategory pluralCategory(Language language, std::int64_t count) {
  // ICU's select takes no 64-bit integer, so the count goes in as a double, exact up to 2^53. In
  // Russian 21 selects "one", 3 "few" and 5 "many".
  const icu::UnicodeString keyword = services(language).plurals->select(static_cast<double>(count));
  if (keyword == u"zero") return PluralCategory::zero;
  if (keyword == u"one") return PluralCategory::one;
  if (keyword == u"two") return PluralCategory::two;
  if (keyword == u"few") return PluralCategory::few;
  if (keyword == u"many") return PluralCategory::many;
  return PluralCategory::other;
}

std::string formatDecimal(Language language, std::int64_t value) {
  icu::UnicodeString out;
  services(language).format->format(static_cast<int64_t>(value), out);
  return toUtf8(out);
}

std::string formatDecimal(Language language, double value) {
  icu::UnicodeString out;
  services(language).format->format(value, out);
  return toUtf8(out);
}

}  // namespace corvanta::l10n
