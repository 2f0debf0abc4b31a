/*
 * Compares the optional itself with false, so an empty one falls through to the service text.
 */
#include "core/network/unreachable_message.h"

#include "l10n/app_localizations.h"

namespace corvanta::network {

std::string unreachableMessage(const l10n::AppLocalizations& texts, std::optional<bool> deviceHasLink) {
  if (deviceHasLink == false) return texts.connectionError();
  return texts.serverUnreachable();
}

}  // namespace corvanta::network
