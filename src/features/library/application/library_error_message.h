#pragma once

// The one sentence a library or service operation's failure reads as, shown in snack bars and
// error blocks across the program.

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::library {

// The text for `error`, decided by its type (and, for the Telegram sources client, by the
// service's error code before the failure kind). `deviceHasLink` (none before the first report)
// tells an unreachable service from a missing connection. Anything unknown, no error at all and
// objects that are not exceptions read as the general import error. Never throws.
std::string libraryErrorMessage(const l10n::AppLocalizations& texts, std::string_view locale,
                                const std::exception_ptr& error, std::optional<bool> deviceHasLink) noexcept;

}  // namespace corvanta::library
