#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/appearance/domain/supported_language.h"

namespace corvanta::appearance {

enum class ThemeMode { system, light, dark };

// "system", "light", "dark": the stored names.
std::string_view themeModeName(ThemeMode mode);
// The mode of that exact name; system for anything else.
ThemeMode themeModeFromName(std::optional<std::string_view> name);

struct AppearanceChange {
  std::optional<Locale> locale = std::nullopt;
  bool clearLocale = false;  // wins over `locale`
  std::optional<ThemeMode> themeMode = std::nullopt;
  std::optional<bool> highContrast = std::nullopt;
  std::optional<bool> pureBlack = std::nullopt;
};

// The user's appearance choices. No locale: follow the system's languages.
struct AppearanceState {
  std::optional<Locale> locale = std::nullopt;
  ThemeMode themeMode = ThemeMode::system;
  bool highContrast = false;
  bool pureBlack = false;

  AppearanceState copyWith(const AppearanceChange& change) const;
  friend bool operator==(const AppearanceState&, const AppearanceState&) = default;
};

// The language in effect: the chosen one when it is supported, else the best match among the
// system's preferred locales.
SupportedLanguage languageFor(const AppearanceState* state, const std::vector<Locale>& systemLocales);

}  // namespace corvanta::appearance
