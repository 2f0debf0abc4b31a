/*
 * Applies the theme, locale and text direction before any widget is built, then gives the
 * navigator its label page and localization scope and puts it in a window.
 */
#pragma once

// A window for screen tests: a navigator whose first page is a plain label, in the chosen theme,
// language and direction.

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::engagement::testing_support {

struct NavigatorWindow {
  // Both pointers refer to widgets managed by GTK inside the window, so they must not be used once
  // the window is destroyed.
  widgets::Navigator* navigator = nullptr;
  Gtk::Label* page = nullptr;
  std::unique_ptr<Gtk::Window> window;
};

inline NavigatorWindow showNavigatorWindow(theme::ThemeApplier& themed, l10n::LocalizationScope& scope,
                                           const std::string& locale, bool dark, int width, int height) {
  themed.apply(dark ? theme::CorvantaTheme::darkFor(locale) : theme::CorvantaTheme::lightFor(locale));
  scope.setLocale(locale);
  // This default holds for the whole process, so it is set to left-to-right as well, which undoes
  // an earlier Persian window.
  Gtk::Widget::set_default_direction(locale == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
  NavigatorWindow shown;
  shown.navigator = Gtk::make_managed<widgets::Navigator>();
  shown.navigator->get_style_context()->add_class("corvanta-root");
  shown.page = Gtk::make_managed<Gtk::Label>("page");
  shown.navigator->push(*shown.page);
  widgets::provideLocalizationScope(*shown.navigator, scope);
  shown.window = corvanta::test::showInWindow(*shown.navigator, width, height);
  return shown;
}

}  // namespace corvanta::engagement::testing_support
