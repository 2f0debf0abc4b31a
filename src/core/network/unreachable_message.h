#pragma once

#include <optional>
#include <string>

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::network {

// The text shown when the service cannot be reached: without a link the connection is at fault,
// otherwise (or before the first connectivity report) the service is.
std::string unreachableMessage(const l10n::AppLocalizations& texts, std::optional<bool> deviceHasLink);

}  // namespace corvanta::network
