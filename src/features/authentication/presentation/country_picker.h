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

// How the list sheet looks; the defaults are the sign-in picker's. Rows never draw flags, and the
// search field is labelled `searchCountry` with a search icon in every form.
struct CountryPickerOptions {
  // The sheet on the theme's surface colour instead of the sheet colour (top corners of 28 stay).
  bool onSurface = false;
};

// Opens the searchable country list as the application's sheet over `context`. When it closes,
// the keyboard focus goes to `returnFocus` whatever the outcome, then `done` gets the picked
// country, or none when the sheet was closed without a pick.
void showAuthCountryPicker(Gtk::Widget& context, Gtk::Widget* returnFocus, const Country& selected,
                           const l10n::AppLocalizations& texts, std::function<void(std::optional<Country>)> done,
                           const CountryPickerOptions& options = {});

}  // namespace corvanta::authentication
