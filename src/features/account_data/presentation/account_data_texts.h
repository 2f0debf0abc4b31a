#pragma once

// How the account data screens write numbers, dates and lists in the interface language.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/time/date_time.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::account_data {

// The interface language's code ("fa" of "fa_IR").
std::string languageOf(const l10n::AppLocalizations& texts);
// A plain decimal integer (no grouping) in the language's digits.
std::string digitsIn(const l10n::AppLocalizations& texts, std::int64_t value);
// The local calendar date of a time (the Persian calendar in Persian).
std::string dateIn(const l10n::AppLocalizations& texts, const time::DateTime& time);
// The titles of consent scope keys in order, joined with "، " in Persian and Arabic and ", "
// elsewhere; `receiptNothing` for none.
std::string scopeTitles(const l10n::AppLocalizations& texts, const std::vector<std::string>& scopes);

}  // namespace corvanta::account_data
