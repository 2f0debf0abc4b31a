#include "app/presentation/corvanta_app.h"

#include <gtkmm.h>

#include "app/presentation/restoring_session_screen.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/default_direction.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/text_lookup.h"

namespace corvanta::app {

using widgets::ThemeMode;

CorvantaApp::CorvantaApp(CorvantaAppDeps deps)
    : deps_(std::move(deps)),
      platform_(deps_.platform ? *deps_.platform : gtkPlatformAppearance()),
      applier_(std::make_unique<theme::ThemeApplier>()),
      navigator_(Gtk::make_managed<widgets::Navigator>()) {
  set_name("corvanta-app");
  get_style_context()->add_class("corvanta-root");
  // The root fills the window whatever its page holds: the box it is put in gives the rest of its
  // height only to a child that expands, and a page with nothing that expands (the sign-in step
  // with its code gone) left the root as high as its top row.
  set_hexpand(true);
  set_vexpand(true);
  add(*navigator_);
  navigator_->show();
  applyAppearance();
  lastUser_ = deps_.auth.current().userId;
  onAuthChanged();
  appearanceChanged_ = deps_.appearance.signalChanged().connect([this] { applyAppearance(); });
  platformChanged_ = platform_.signalChanged().connect([this] { applyAppearance(); });
  authChanged_ = deps_.auth.signalChanged().connect([this] { onAuthChanged(); });
  textsChanged_ = deps_.texts.signalChanged().connect([this] {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->set_title(title());
  });
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->set_title(title());
  });
}

CorvantaApp::~CorvantaApp() {
  appearanceChanged_.disconnect();
  platformChanged_.disconnect();
  authChanged_.disconnect();
  textsChanged_.disconnect();
}

std::string CorvantaApp::title() const { return deps_.texts.text("appName"); }

void CorvantaApp::applyAppearance() {
  const std::optional<widgets::AppearanceChoice> stored = deps_.appearance.current();
  const widgets::AppearanceChoice choice = stored.value_or(deps_.startupAppearance);
  const std::string language = deps_.appearance.languageFor(choice);
  themes_ = theme::rootThemesFor(language, choice.highContrast, choice.pureBlack);
  bool dark = false;
  switch (choice.themeMode) {
    case ThemeMode::dark:
      dark = true;
      break;
    case ThemeMode::light:
      dark = false;
      break;
    case ThemeMode::system:
      dark = platform_.prefersDark();
      break;
  }
  theme_ = &theme::themeInForce(themes_, dark ? theme::Brightness::dark : theme::Brightness::light,
                                platform_.highContrast());
  applier_->apply(*theme_, this);

  if (language != language_) {
    language_ = language;
    // Arabic and Persian lay out right to left; widgets without their own direction follow.
    widgets::setDefaultDirection(theme::usesArabicScript(language) ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    deps_.delegate.languageApplied(language_);
  }
}

Gtk::Widget* CorvantaApp::buildHome(HomeKind kind, const std::optional<std::string>& userId) {
  switch (kind) {
    case HomeKind::restoring:
      return Gtk::make_managed<RestoringSessionScreen>(deps_.texts, deps_.assetsDir);
    case HomeKind::auth:
      return deps_.delegate.buildAuthScreen();
    case HomeKind::signedIn:
      return deps_.delegate.buildSignedIn(userId.value_or(""));
    case HomeKind::none:
      break;
  }
  return nullptr;
}

void CorvantaApp::onAuthChanged() {
  const RootAuthState state = deps_.auth.current();
  // A change of user: back to the first page, and the pending link and the snack bars go when
  // someone was signed in before (they belonged to them: a report of their queue must not stay
  // over the sign-in screen).
  if (state.userId != lastUser_) {
    const bool hadUser = lastUser_.has_value();
    lastUser_ = state.userId;
    navigator_->popToFirst();
    if (hadUser) {
      deps_.delegate.clearPendingLink();
      if (widgets::OverlayHost* host = widgets::OverlayHost::rootOf(*navigator_)) host->messenger().clear();
    }
  }
  HomeKind kind = HomeKind::auth;
  std::optional<std::string> user;
  switch (state.phase) {
    case AuthPhase::loading:
      kind = HomeKind::restoring;
      break;
    case AuthPhase::error:
    case AuthPhase::signingIn:
      kind = HomeKind::auth;
      break;
    case AuthPhase::authenticated:
      kind = HomeKind::signedIn;
      user = state.userId;
      break;
  }
  // The same home for the same user stays as it is (a token refresh changes nothing).
  if (kind == homeKind_ && user == homeUser_) return;
  // The restoring splash gives way at once: a cross-fade from it kept a returning user's first
  // frame of Home (or the sign-in screen) from showing fully for its 200 ms.
  const bool fromSplash = homeKind_ == HomeKind::restoring;
  homeKind_ = kind;
  homeUser_ = user;
  Gtk::Widget* home = buildHome(kind, user);
  if (!home) home = Gtk::make_managed<Gtk::Box>();
  if (navigator_->depth() == 0) {
    navigator_->push(*home, "/");
  } else {
    navigator_->replaceFirst(*home, "/", !fromSplash);
  }
}

}  // namespace corvanta::app
