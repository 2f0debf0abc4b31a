#pragma once

// The building blocks the category pages share: a headed section card, navigation and outside-page
// rows, rows over a controller's asynchronous value, and the save routine that reports a failed
// change with a snack bar.

#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/widgets/localizations.h"
#include "core/async/task.h"
#include "core/widgets/watch_binding.h"
#include "features/settings/presentation/async_settings_row.h"
#include "features/settings/presentation/settings_sections.h"

namespace corvanta::async {
class TaskScope;
}
namespace corvanta::widgets {
class SettingsRow;
}

namespace corvanta::settings {

// A heading for assistive technology above a card holding the section's rows; returns the card.
Gtk::Box& addSection(Gtk::Box& page, const std::string& heading, const std::string& name);

// Adds `row` to `card` as the row of a catalogue entry.
void addTarget(Gtk::Box& card, const SectionContext& context, const std::string& entryId, Gtk::Widget& row);

// A row with a forward chevron.
widgets::SettingsRow& navRow(const char* icon, const std::string& title, const std::string& subtitle,
                             std::function<void()> action);
// Shows the unread support replies on `row` (the language's digits, spoken as unread replies); none
// at zero.
void setRowBadge(widgets::SettingsRow& row, int count, const l10n::AppLocalizations& texts,
                 const std::string& name = "settings-row-badge");

// A row that opens a page outside the program: an "opens outside" mark in place of the chevron.
widgets::SettingsRow& externalRow(const l10n::AppLocalizations& texts, const char* icon, const std::string& title,
                                  const std::string& subtitle, std::function<void()> action);

// Opens a page of the service's site in the language of `host`, without waiting.
void openSitePage(Gtk::Widget& host, state::ProviderContainer& container, async::TaskScope& tasks,
                  std::string_view path);

// Runs `action` on `tasks`; a failure shows `message` (by default "This setting wasn't saved…") in a
// snack bar above `host`, if it still exists, and goes no further.
void saveSetting(Gtk::Widget& host, async::TaskScope& tasks, async::Task<void> action,
                 std::optional<std::string> message = std::nullopt);

// Like bindWatch, and again with the last value whenever the widget's language is told or changes (a
// widget learns its language only once it is placed in the window; a value known at once would
// otherwise be shown in the fallback language).
template <typename P, typename F>
void bindWatchWithTexts(Gtk::Widget& widget, state::ProviderContainer& container, const P& provider, F apply) {
  auto again = std::make_shared<std::function<void()>>();
  widgets::bindWatch(widget, container, provider, [again, apply](const auto& value) {
    *again = [apply, value] { apply(value); };
    (*again)();
  });
  Gtk::Widget* owner = &widget;
  widgets::onLocalizationChanged(widget, [again, owner](const l10n::AppLocalizations&) {
    if (*again && !owner->in_destruction()) (*again)();
  });
}

// A row over `provider`'s asynchronous value: the loading and load error rows, else the row that
// `build(context, value, refreshing)` makes (managed); `context` is the shown row, for its texts.
template <typename P, typename Build>
AsyncValueRow& asyncValueRow(state::ProviderContainer& container, const P& provider, std::string icon,
                             std::string title, std::function<void()> retryLoad, Build build) {
  auto* row = Gtk::make_managed<AsyncValueRow>(std::move(icon), std::move(title), std::move(retryLoad));
  bindWatchWithTexts(*row, container, provider, [row, build](const auto& value) {
    if (const auto* data = value.valueOrNull()) {
      row->showRow(*build(static_cast<Gtk::Widget&>(*row), *data, value.isRefreshing()));
    } else if (value.hasError()) {
      row->showLoadError();
    } else {
      row->showLoading();
    }
  });
  return *row;
}

// A switch over a controller of an asynchronous boolean; its load error reloads the controller.
template <typename C>
AsyncSwitchRow& asyncSwitch(state::ProviderContainer& container, const state::ControllerProvider<C>& provider,
                            AsyncSwitchConfig config) {
  state::ProviderContainer* owner = &container;
  const auto* watched = &provider;
  config.retryLoad = [owner, watched] { owner->invalidate(*watched); };
  auto* row = Gtk::make_managed<AsyncSwitchRow>(std::move(config));
  row->keep(container.listen(
      provider, [row](const auto& value) { row->update(value); }, true));
  return *row;
}

// The category pages of privacy, notifications, help and about.
void privacySections(Gtk::Box& page, const SectionContext& context);
void notificationSections(Gtk::Box& page, const SectionContext& context);
void helpSections(Gtk::Box& page, const SectionContext& context);
void aboutSections(Gtk::Box& page, const SectionContext& context);

}  // namespace corvanta::settings
