#pragma once

// How widgets reach the message catalogue: the root view attaches its LocalizationScope to the top
// of its widget tree; a widget below asks for the catalogue of the nearest scope when it sets its
// texts, and again when the scope's language changes (`onLocalizationChanged`).

#include <functional>
#include <memory>

namespace Gtk {
class Widget;
}
namespace corvanta::l10n {
class AppLocalizations;
class LocalizationScope;
}  // namespace corvanta::l10n

namespace corvanta::widgets {

// Makes `scope` the scope of `root` and everything below it. The scope must outlive the tree.
void provideLocalizationScope(Gtk::Widget& root, l10n::LocalizationScope& scope);
// The nearest scope above (or on) `widget`, or null.
l10n::LocalizationScope* localizationScopeOf(const Gtk::Widget& widget);
// The catalogue of the nearest scope that has one; the English catalogue when there is none (a
// widget not yet placed in the tree, a test).
const l10n::AppLocalizations& localizationsFor(const Gtk::Widget& widget);

// Calls `apply` with the widget's catalogue now, whenever the widget moves into another tree, and
// whenever the nearest scope's language changes, until the widget is destroyed.
void onLocalizationChanged(Gtk::Widget& widget, std::function<void(const l10n::AppLocalizations&)> apply);

}  // namespace corvanta::widgets
