#pragma once

#include <functional>
#include <optional>
#include <string>

#include "features/authentication/domain/country_list.h"

namespace Gtk {
class Widget;
}
namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::authentication {

// Opens the searchable country list as the application's sheet over `context`. When it closes,
// the keyboard focus goes to `returnFocus` whatever the outcome, then `done` gets the picked
// country, or none when the sheet was closed without a pick.
void showAuthCountryPicker(Gtk::Widget& context, Gtk::Widget* returnFocus, const Country& selected,
                           const l10n::AppLocalizations& texts, std::function<void(std::optional<Country>)> done);

}  // namespace corvanta::authentication
