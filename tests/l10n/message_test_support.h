#pragma once

// What the message tests share: one catalogue per language and a table check.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "l10n/app_localizations.h"

namespace corvanta::l10n::test {

inline const AppLocalizationsAr kAr;
inline const AppLocalizationsEn kEn;
inline const AppLocalizationsFa kFa;
inline const AppLocalizationsRu kRu;
inline const AppLocalizationsTr kTr;

// (text produced, text expected)
using Cases = std::vector<std::pair<std::string, std::string>>;

inline void expectAll(const Cases& cases) {
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

}  // namespace corvanta::l10n::test
