#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/appearance/domain/supported_language.h"

namespace corvanta::appearance {

// The system's preferred locales, most preferred first: the list in LANGUAGE, then the message locale
// (the first set of LC_ALL, LC_MESSAGES and LANG). "C", "POSIX" and repeats are left out.
std::vector<Locale> systemPreferredLocales();

// The same from any environment (`lookup` gives a variable's value, or nothing when unset).
std::vector<Locale> preferredLocalesFrom(const std::function<std::optional<std::string>(std::string_view)>& lookup);

}  // namespace corvanta::appearance
