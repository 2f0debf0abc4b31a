#include "app/widgets/localizations.h"

#include <gtkmm/container.h>
#include <gtkmm/widget.h>

#include <string>

#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"

namespace corvanta::widgets {

namespace {

constexpr char kScopeKey[] = "corvanta-localization-scope";

// Rows ask on every bind, from deep in the tree: the walk reads the scope key of each ancestor by
// its quark, without naming the key again or wrapping the ancestors.
GQuark scopeQuark() {
  static const GQuark quark = g_quark_from_static_string(kScopeKey);
  return quark;
}

l10n::LocalizationScope* scopeOn(GtkWidget* widget) {
  return static_cast<l10n::LocalizationScope*>(g_object_get_qdata(G_OBJECT(widget), scopeQuark()));
}

GtkWidget* cWidget(const Gtk::Widget& widget) { return const_cast<GtkWidget*>(widget.gobj()); }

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
  void detach() {
    if (scope) scope->removeListener(listener);
    scope = nullptr;
    listener = 0;
  }
  ~LocalizationWatch() { detach(); }
};

}  // namespace

void provideLocalizationScope(Gtk::Widget& root, l10n::LocalizationScope& scope) {
  g_object_set_qdata(G_OBJECT(root.gobj()), scopeQuark(), &scope);
}

l10n::LocalizationScope* localizationScopeOf(const Gtk::Widget& widget) {
  for (GtkWidget* w = cWidget(widget); w; w = gtk_widget_get_parent(w)) {
    if (auto* scope = scopeOn(w)) return scope;
  }
  return nullptr;
}

const l10n::AppLocalizations& localizationsFor(const Gtk::Widget& widget) {
  for (GtkWidget* w = cWidget(widget); w; w = gtk_widget_get_parent(w)) {
    auto* scope = scopeOn(w);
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
    // A widget that left its tree waits for the next one, listening to no scope meanwhile (the
    // scope may go before a removed widget is freed). Nothing is applied then: a deleted widget
    // leaves its tree while it is destroyed, after its own members are gone.
    if (!watch->widget->get_parent() && !watch->widget->get_is_toplevel()) {
      watch->detach();
      return;
    }
    watch->attach();
  });
  watch->attach();
}

}  // namespace corvanta::widgets
