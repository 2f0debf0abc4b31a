/*
 * Fills the engine's view with one of two pages, according to which start method is called. Both
 * first pass the start-up theme mode to the toolkit and then add a managed page to the view, which
 * takes ownership of it. Only startApp stores the provider registry, so registry() stays null on
 * the missing-library path.
 */
#include "app/presentation/startup_page_host.h"

#include <gtkmm.h>

#include "app/appearance/system_locales.h"
#include "app/presentation/missing_playback_library_page.h"
#include "app/presentation/placeholder_page.h"
#include "core/state/provider.h"

namespace corvanta::app {
namespace {

bool isRightToLeft(const appearance::AppearanceState& state) {
  // The language is resolved from the stored appearance and the system's preferred locales, so a
  // right-to-left page is possible without an explicit choice.
  auto language = appearance::languageFor(&state, appearance::systemPreferredLocales());
  return language == appearance::SupportedLanguage::ar || language == appearance::SupportedLanguage::fa;
}

}  // namespace

StartupPageHost::~StartupPageHost() = default;

void applyThemeMode(appearance::ThemeMode mode) {
  if (mode == appearance::ThemeMode::system) return;
  GtkSettings* settings = gtk_settings_get_default();
  // There are no default settings without a display.
  if (!settings) return;
  // Light writes FALSE instead of leaving the property alone, so it also overrides a dark
  // preference already set in the toolkit.
  g_object_set(settings, "gtk-application-prefer-dark-theme", mode == appearance::ThemeMode::dark ? TRUE : FALSE,
               nullptr);
}

void StartupPageHost::startApp(std::unique_ptr<state::ProviderContainer> registry,
                               const appearance::AppearanceState& appearance, std::optional<std::string>,
                               std::shared_ptr<const l10n::AppLocalizations>) {
  registry_ = std::move(registry);
  applyThemeMode(appearance.themeMode);
  Gtk::Widget* page = createPlaceholderPage();
  page->set_direction(isRightToLeft(appearance) ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
  gtk_container_add(view_, page->gobj());
}

void StartupPageHost::startMissingPlaybackLibrary(const appearance::AppearanceState& appearance, std::string errorText,
                                                  std::shared_ptr<const l10n::AppLocalizations>) {
  applyThemeMode(appearance.themeMode);
  MissingPlaybackLibraryPageOptions options;
  options.errorText = std::move(errorText);
  // Its texts are English until the catalogue carries them, so it reads left to right.
  options.rightToLeft = false;
  gtk_container_add(view_, createMissingPlaybackLibraryPage(options)->gobj());
}

}  // namespace corvanta::app
