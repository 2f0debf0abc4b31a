#pragma once

// The rows of each settings category, grouped in headed sections. Every catalogue row is wrapped
// by `targetRow`, which registers it so that a deep target can find, scroll to and highlight it.

#include <functional>
#include <string>
#include <vector>

#include "features/settings/domain/settings_catalog.h"

namespace Gtk {
class Box;
class Widget;
}  // namespace Gtk
namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::async {
class TaskScope;
}
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::settings {

struct SettingsCallbacks;

struct SectionContext {
  state::ProviderContainer& container;
  const SettingsCallbacks& callbacks;
  const l10n::AppLocalizations& texts;
  std::function<Gtk::Widget*(const std::string& entryId, Gtk::Widget& row)> targetRow;
  // The settings screen: where snack bars and pushed pages start, and whose life ends the rows' work.
  Gtk::Widget& host;
  async::TaskScope& tasks;
  // For rows that come only once their value has loaded: while `loading`, a target among
  // `entryIds` waits for its row rather than being reported unavailable at once.
  std::function<void(const std::vector<std::string>& entryIds, bool loading)> rowsLoading{};
};

// Adds the sections of `category` to `page`.
void buildCategorySections(Gtk::Box& page, SettingsCategory category, const SectionContext& context);

}  // namespace corvanta::settings
