#include "app/widgets/localizations.h"

#include <gtkmm/container.h>
#include <gtkmm/widget.h>

#include <string>

#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"

namespace corvanta::widgets {

namespace {

constexpr char kScopeKey[] = "corvanta-localization-scope";

const l10n::AppLocalizations& english() {
  static const std::unique_ptr<l10n::AppLocalizations> catalogue = l10n::lookupAppLocalizations("en");
  return *catalogue;
}

// One registration of `onLocalizationChanged`; lives as long as its widget.
struct LocalizationWatch {
  Gtk::Widget* widget;
  std::function<void(const l10n::AppLocalizations&)> apply;
  l10n::LocalizationScope* scope = nullptr;
  l10n::LocalizationScope::ListenerId listener = 0;

  void attach() {
    l10n::LocalizationScope* next = localizationScopeOf(*widget);
    if (next != scope) {
      if (scope) scope->removeListener(listener);
      scope = next;
      listener = 0;
      if (scope) {
        listener = scope->addListener([this](const std::shared_ptr<const l10n::AppLocalizations>& catalogue) {
          if (catalogue) apply(*catalogue);
        });
      }
    }
    apply(localizationsFor(*widget));
  }
  ~LocalizationWatch() {
    if (scope) scope->removeListener(listener);
  }
};

}  // namespace

void provideLocalizationScope(Gtk::Widget& root, l10n::LocalizationScope& scope) { root.set_data(kScopeKey, &scope); }

l10n::LocalizationScope* localizationScopeOf(const Gtk::Widget& widget) {
  for (const Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (auto* scope = static_cast<l10n::LocalizationScope*>(const_cast<Gtk::Widget*>(w)->get_data(kScopeKey))) return scope;
  }
  return nullptr;
}

const l10n::AppLocalizations& localizationsFor(const Gtk::Widget& widget) {
  for (const Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    auto* scope = static_cast<l10n::LocalizationScope*>(const_cast<Gtk::Widget*>(w)->get_data(kScopeKey));
    if (scope && scope->current()) return *scope->current();
  }
  return english();
}

void onLocalizationChanged(Gtk::Widget& widget, std::function<void(const l10n::AppLocalizations&)> apply) {
  auto* watch = new LocalizationWatch{&widget, std::move(apply)};
  // One key per registration, so a second one never frees the first.
  static unsigned serial = 0;
  const std::string key = "corvanta-localization-watch-" + std::to_string(++serial);
  widget.set_data(Glib::Quark(key), watch, [](void* data) { delete static_cast<LocalizationWatch*>(data); });
  widget.signal_hierarchy_changed().connect([watch](Gtk::Widget*) {
    // A widget that left its tree waits for the next one: a deleted widget leaves its tree while
    // it is destroyed, after its own members are gone.
    if (!watch->widget->get_parent() && !watch->widget->get_is_toplevel()) return;
    watch->attach();
  });
  watch->attach();
}

}  // namespace corvanta::widgets
