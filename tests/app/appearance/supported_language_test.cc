/*
 * Checks how the app settles on a language and locale. Locale names are parsed, the environment
 * yields an ordered list of preferred locales, and the first supported language in it is used
 * unless the user has chosen a supported one. English is the last resort. The appearance state's
 * copy rules and theme names are checked at the end.
 */
#include "app/appearance/domain/supported_language.h"

#include <gtest/gtest.h>

#include <map>

#include "app/appearance/domain/appearance_state.h"
#include "app/appearance/system_locales.h"

namespace corvanta::appearance {
namespace {

using Locales = std::vector<Locale>;

// An empty region means the locale has none.
Locale L(const char* language, const char* region = "") { return Locale{language, region}; }

TEST(SupportedLanguage, OrderCodesAndNames) {
  std::vector<std::string> codes;
  for (auto language : kSupportedLanguages) codes.emplace_back(languageCode(language));
  // This order differs from that of l10n::Language, which starts with "ar", so convert between the
  // two enums by code and not by number.
  EXPECT_EQ(codes, (std::vector<std::string>{"en", "tr", "ar", "ru", "fa"}));
  EXPECT_EQ(nativeName(SupportedLanguage::tr), "Türkçe");
  EXPECT_EQ(nativeName(SupportedLanguage::fa), "فارسی");
  EXPECT_EQ(supportedLanguageFromCode("fa"), SupportedLanguage::fa);
  EXPECT_EQ(supportedLanguageFromCode("FA"), std::nullopt);  // exact, case-sensitive
  EXPECT_EQ(supportedLanguageFromCode("de"), std::nullopt);
  EXPECT_EQ(supportedLanguageFromCode(std::nullopt), std::nullopt);
}

TEST(SupportedLanguage, ResolveAndLocaleIn) {
  EXPECT_EQ(resolveSupportedLanguage({L("de", "DE"), L("fa", "IR")}), SupportedLanguage::fa);
  EXPECT_EQ(resolveSupportedLanguage({L("de", "DE")}), SupportedLanguage::en);
  EXPECT_EQ(resolveSupportedLanguage({}), SupportedLanguage::en);
  // The order of preference decides, not the order of the supported list, where "tr" comes before
  // "ru".
  EXPECT_EQ(resolveSupportedLanguage({L("ru"), L("tr")}), SupportedLanguage::ru);

  // Arabic comes back without the region, whereas Persian below keeps "IR".
  EXPECT_EQ(localeIn(SupportedLanguage::ar, Locales{L("ar", "EG")}), L("ar"));
  EXPECT_EQ(localeIn(SupportedLanguage::ru, std::nullopt), L("ru"));
  EXPECT_EQ(localeIn(SupportedLanguage::ru, Locales{}), L("ru"));
  EXPECT_EQ(localeIn(SupportedLanguage::fa, Locales{L("fa", "IR")}), L("fa", "IR"));
  // The region comes from the first preferred locale whatever its language.
  EXPECT_EQ(localeIn(SupportedLanguage::tr, Locales{L("de", "AT"), L("tr", "TR")}), L("tr", "AT"));
  // The first locale, "de", has no region, so none is added; "GB" further down the list is not
  // considered.
  EXPECT_EQ(localeIn(SupportedLanguage::en, Locales{L("de"), L("en", "GB")}), L("en"));
}

TEST(SupportedLanguage, LanguageForPrefersTheChosenSupportedLanguage) {
  const Locales system = {L("de", "DE"), L("tr", "TR")};
  AppearanceState chosen{.locale = L("ar")};
  AppearanceState unsupported{.locale = L("de")};
  AppearanceState none;
  EXPECT_EQ(languageFor(&chosen, system), SupportedLanguage::ar);
  // An unsupported choice counts as no choice: "de" is passed over both as the choice and in the
  // system list, which leaves "tr".
  EXPECT_EQ(languageFor(&unsupported, system), SupportedLanguage::tr);
  EXPECT_EQ(languageFor(&none, system), SupportedLanguage::tr);
  EXPECT_EQ(languageFor(nullptr, {}), SupportedLanguage::en);
}

TEST(SupportedLanguage, LocaleNamesFromTheEnvironment) {
  struct Case {
    const char* name;
    std::optional<Locale> locale;
  };
  // Encoding, modifier and script are dropped, and a region may be numeric, as in "es-419". "C"
  // and "POSIX" name no language and give nullopt, with or without an encoding.
  for (const auto& c : std::vector<Case>{{"fa_IR.UTF-8", L("fa", "IR")},
                                         {"tr_TR.UTF-8@euro", L("tr", "TR")},
                                         {"fa-IR", L("fa", "IR")},
                                         {"sr_Latn_RS", L("sr", "RS")},
                                         {"es-419", L("es", "419")},
                                         {"ru", L("ru")},
                                         {"C", std::nullopt},
                                         {"C.UTF-8", std::nullopt},
                                         {"POSIX", std::nullopt},
                                         {"", std::nullopt}}) {
    EXPECT_EQ(Locale::parse(c.name), c.locale) << c.name;
  }
}

TEST(SupportedLanguage, PreferredLocalesComeFromLanguageThenTheMessageLocale) {
  struct Case {
    std::map<std::string, std::string> env;
    Locales expected;
  };
  // LANGUAGE entries come first, followed by one message locale: LC_ALL, else LC_MESSAGES, else
  // LANG. An empty LC_ALL counts as unset. In "de::de" the empty entry and the repeat vanish, and
  // "C.UTF-8" adds nothing.
  const std::vector<Case> cases = {
      {{{"LANGUAGE", "fa:en_GB"}, {"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "tr_TR.UTF-8"}}, {L("fa"), L("en", "GB"), L("ru", "RU")}},
      {{{"LC_MESSAGES", "ar_EG.UTF-8"}, {"LANG", "tr_TR.UTF-8"}}, {L("ar", "EG")}},
      {{{"LC_ALL", ""}, {"LANG", "tr_TR.UTF-8"}}, {L("tr", "TR")}},
      {{{"LANGUAGE", "de::de"}, {"LANG", "C.UTF-8"}}, {L("de")}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    // Reads from the case's map instead of the real environment, and keeps an unset variable
    // (nullopt) apart from one set to an empty string.
    auto lookup = [&c](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(std::string(name));
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(preferredLocalesFrom(lookup), c.expected);
  }
}

TEST(AppearanceState, CopyWithKeepsAbsentFieldsAndClearLocaleWins) {
  AppearanceState state{.locale = L("fa"), .themeMode = ThemeMode::dark, .highContrast = true, .pureBlack = false};
  EXPECT_EQ(state.copyWith({.pureBlack = true}),
            (AppearanceState{.locale = L("fa"), .themeMode = ThemeMode::dark, .highContrast = true, .pureBlack = true}));
  // An absent field means "keep", so a separate flag is needed to remove the locale, and it beats
  // a locale given in the same call.
  EXPECT_EQ(state.copyWith({.locale = L("ru"), .clearLocale = true}).locale, std::nullopt);
  EXPECT_EQ(state.copyWith({.locale = L("ru")}).locale, L("ru"));
  EXPECT_EQ(themeModeFromName("dark"), ThemeMode::dark);
  // Names match exactly, so a different case falls back to the system theme just as an unknown
  // name does.
  EXPECT_EQ(themeModeFromName("Dark"), ThemeMode::system);
  EXPECT_EQ(themeModeFromName("sepia"), ThemeMode::system);
  EXPECT_EQ(themeModeFromName(std::nullopt), ThemeMode::system);
}

}  // namespace
}  // namespace corvanta::appearance
