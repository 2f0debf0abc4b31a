/*
 * Puts a test's page inside the app's own root view, with fakes for appearance, sign-in and
 * platform, and draws the result. The constructor sets language, theme and sign-in first, then
 * builds the root, which calls back through `RootDelegate` for the signed-in page. It returns once
 * that page has been built, so `home()` can be used right after. The text direction is set for the
 * whole process and reset by the destructor, so two of these must not overlap.
 */
#pragma once

// The root view around a library widget for gallery pictures: one language and theme, the page
// the test builds as the signed-in content, and the picture saved to CORVANTA_GALLERY_DIR when set.

#include <gtkmm.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/presentation/catalogue_texts.h"
#include "app/presentation/corvanta_app.h"
#include "app/widgets/localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_paths.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::library::gallery {

class LibraryGalleryRoot final : public app::RootDelegate {
 public:
  LibraryGalleryRoot(const std::string& language, widgets::ThemeMode mode, std::function<Gtk::Widget*()> page,
                     int width, int height)
      : language_(language), catalogue_(l10n::AppLocalizationsDelegate().load(language)), page_(std::move(page)) {
    Gtk::IconTheme::get_default()->append_search_path(corvanta::test::sourceDir() + "/assets/icons");
    appearance_.value = widgets::AppearanceChoice{.localeCode = language, .themeMode = mode};
    localization_.setLocale(language);
    auth_.state = {app::AuthPhase::authenticated, std::string("u1")};
    // New widgets take this direction, so it is set before the root and the page are built.
    Gtk::Widget::set_default_direction(language == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    // The root gets references to members of this object and the object itself as delegate, so it
    // must not outlive them.
    root_ = Gtk::make_managed<app::CorvantaApp>(app::CorvantaAppDeps{appearance_, widgets::AppearanceChoice{}, auth_,
                                                                    catalogue_, *this, &platform_,
                                                                    corvanta::test::sourceDir() + "/assets"});
    widgets::provideLocalizationScope(*root_, localization_);
    window_ = corvanta::test::showInWindow(*root_, width, height);
    corvanta::test::runUntil([&] { return home_ != nullptr; });
  }
  ~LibraryGalleryRoot() override {
    // The window goes first, while the fakes and the page builder that the root refers to still
    // exist.
    window_.reset();
    corvanta::test::drainMainLoop();
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }

  Gtk::Widget* buildAuthScreen() override { return Gtk::make_managed<Gtk::Label>("sign in"); }
  // Remembers the newest page; if the root asks again, `home()` changes with it.
  Gtk::Widget* buildSignedIn(const std::string&) override { return home_ = page_(); }
  void clearPendingLink() override {}

  Gtk::Widget& home() { return *home_; }
  Gtk::Widget& root() { return *root_; }
  app::CorvantaApp& app() { return *root_; }
  Gtk::Window& window() { return *window_; }
  // Renders the window; saved as "<stem>-<language>-<light|dark>.png" when the folder is set.
  bool capture(const std::string& stem) {
    // Lets pending layout and style work finish, so the picture shows the final state.
    corvanta::test::settle();
    corvanta::test::settle();
    auto pixbuf = corvanta::test::renderWidget(*root_);
    if (!pixbuf) return false;
    const std::string theme = appearance_.value->themeMode == widgets::ThemeMode::dark ? "-dark" : "-light";
    // Stem "media-rows" in Persian and dark becomes "media-rows-fa-dark.png". Without the folder
    // the widgets are still drawn, so a failed drawing is noticed, but nothing is written.
    if (const char* dir = corvanta::test::galleryDir())
      pixbuf->save(std::string(dir) + "/" + stem + "-" + language_ + theme + ".png", "png");
    return true;
  }

 private:
  std::string language_;
  corvanta::test::FakeAppearance appearance_;
  app::CatalogueTexts catalogue_;
  l10n::LocalizationScope localization_;
  corvanta::test::FakeAuth auth_;
  corvanta::test::FakePlatform platform_;
  std::function<Gtk::Widget*()> page_;
  // Null until the root has asked for the signed-in page; the constructor waits on this.
  Gtk::Widget* home_ = nullptr;
  app::CorvantaApp* root_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

}  // namespace corvanta::library::gallery
