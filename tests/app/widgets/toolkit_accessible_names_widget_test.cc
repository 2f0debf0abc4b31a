// Parts that the toolkit names itself, in the system's language or by an icon's file name, are named
// to a screen reader in the page's language.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>

#include "app/widgets/accessibility.h"
#include "app/widgets/localizations.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::widgets {
namespace {

std::string nameOf(AtkObject* accessible) {
  const char* name = atk_object_get_name(accessible);
  return name ? name : "";
}

std::string descriptionOf(AtkObject* accessible) {
  const char* description = atk_object_get_description(accessible);
  return description ? description : "";
}

// The accessible of `field`'s icon at `index` among its children.
std::string iconName(Gtk::Entry& field, int index) {
  AtkObject* icon = atk_object_ref_accessible_child(gtk_widget_get_accessible(GTK_WIDGET(field.gobj())), index);
  if (!icon) return "(none)";
  std::string name = nameOf(icon);
  g_object_unref(icon);
  return name;
}

TEST(ToolkitAccessibleNamesTest, ASpinnerAndATextFieldsIconsSpeakThePagesLanguage) {
  keepIconNamesOutOfAccessibleNames();
  for (const char* locale : {"en", "fa"}) {
    SCOPED_TRACE(locale);
    const auto texts = l10n::lookupAppLocalizations(locale);
    l10n::LocalizationScope scope;
    scope.setLocale(locale);
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    provideLocalizationScope(*page, scope);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    auto* named = Gtk::make_managed<Gtk::Spinner>();
    // The field names itself; its search icon has no tooltip, its clear icon has one.
    auto* field = Gtk::make_managed<Gtk::Entry>();
    field->set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
    field->set_icon_from_icon_name("edit-clear-symbolic", Gtk::ENTRY_ICON_SECONDARY);
    field->set_icon_tooltip_text(texts->clearSearch(), Gtk::ENTRY_ICON_SECONDARY);
    for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{spinner, named, field}) page->pack_start(*part);
    auto window = corvanta::test::showInWindow(*page, 300, 200);
    setAccessibleName(*field, texts->chatSearchHint());
    // A name the program gives stays.
    setAccessibleName(*named, texts->shelfLoading());
    corvanta::test::settle();

    AtkObject* spinnerAccessible = gtk_widget_get_accessible(GTK_WIDGET(spinner->gobj()));
    EXPECT_EQ(nameOf(spinnerAccessible), texts->loadingContent());
    EXPECT_EQ(descriptionOf(spinnerAccessible), "");
    EXPECT_EQ(nameOf(gtk_widget_get_accessible(GTK_WIDGET(named->gobj()))), texts->shelfLoading());
    EXPECT_EQ(iconName(*field, 0), texts->chatSearchHint());
    EXPECT_EQ(iconName(*field, 1), texts->clearSearch());
  }
}

// The close button of a header bar, which the toolkit remakes (and names again) on its own.
TEST(ToolkitAccessibleNamesTest, AHeaderBarsCloseButtonSpeaksTheContentsLanguage) {
  keepIconNamesOutOfAccessibleNames();
  l10n::LocalizationScope scope;
  scope.setLocale("fa");
  Gtk::Window window;
  Gtk::HeaderBar bar;
  bar.set_show_close_button(true);
  bar.show();
  window.set_titlebar(bar);
  Gtk::Box content;
  provideLocalizationScope(content, scope);
  window.add(content);
  window.show_all();
  corvanta::test::settle();
  auto closeName = [&] {
    for (Gtk::Widget* w : corvanta::test::descendants(bar)) {
      auto style = w->get_style_context();
      if (style->has_class("titlebutton") && style->has_class("close"))
        return nameOf(gtk_widget_get_accessible(w->gobj()));
    }
    return std::string("(no close button)");
  };
  EXPECT_EQ(closeName(), l10n::lookupAppLocalizations("fa")->close());
  // Remade for another layout of the window's buttons, it is named again.
  bar.set_decoration_layout("close:");
  corvanta::test::settle();
  EXPECT_EQ(closeName(), l10n::lookupAppLocalizations("fa")->close());
  scope.setLocale("en");
  EXPECT_EQ(closeName(), "Close");
}

}  // namespace
}  // namespace corvanta::widgets
