#pragma once

// Ranked search over the settings catalogue, run on every keystroke of the settings search field.

#include <string_view>
#include <vector>

#include "features/settings/domain/settings_catalog.h"

namespace corvanta::settings {

// Best first: the title equal to the folded query, then titles starting with it, then titles holding
// every word, then keyword texts holding every word; ties by `order`. An empty folded query
// (blanks, combining marks) finds nothing. The catalogue is left as it is.
std::vector<SettingsCatalogEntry> searchSettings(std::string_view query, const SettingsCatalog& catalog);

}  // namespace corvanta::settings
