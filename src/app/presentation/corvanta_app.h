#pragma once

#include <gtkmm/eventbox.h>

#include <memory>
#include <optional>
#include <string>

#include "app/domain/theme/corvanta_theme.h"
#include "app/presentation/root_sources.h"
#include "app/widgets/appearance_source.h"

namespace corvanta::theme {
class ThemeApplier;
}
namespace corvanta::widgets {
class Navigator;
class TextLookup;
}  // namespace corvanta::widgets

namespace corvanta::app {

// The locales both root views support, by language code, in this order.
inline constexpr const char* kSupportedLocales[] = {"ar", "en", "fa", "ru", "tr"};

struct CorvantaAppDeps {
  widgets::AppearanceSource& appearance;
  widgets::AppearanceChoice startupAppearance;  // used while the store has no value
  AuthStateSource& auth;
  widgets::TextLookup& texts;
  RootDelegate& delegate;
  PlatformAppearance* platform = nullptr;  // else gtkPlatformAppearance()
  std::string assetsDir;                   // holds images/splash_mark_{dark,light}.png
};

// The application's root view: applies the appearance (themes, theme mode, language and its
// text direction), routes by the sign-in state on the root navigator (restoring splash, sign-in
// screen, or the signed-in frame keyed by user id), returns to the first page when the user
// changes and then drops the pending link if a user was signed in before.
class CorvantaApp : public Gtk::EventBox {
 public:
  explicit CorvantaApp(CorvantaAppDeps deps);
  ~CorvantaApp() override;

  // The root navigator: later screens push onto it.
  widgets::Navigator& navigator() { return *navigator_; }
  const theme::CorvantaTheme& theme() const { return *theme_; }
  const theme::RootThemes& themes() const { return themes_; }
  const std::string& languageCode() const { return language_; }
  std::string title() const;

 private:
  enum class HomeKind { none, restoring, auth, signedIn };
  void applyAppearance();
  void onAuthChanged();
  Gtk::Widget* buildHome(HomeKind kind, const std::optional<std::string>& userId);

  CorvantaAppDeps deps_;
  PlatformAppearance& platform_;
  std::unique_ptr<theme::ThemeApplier> applier_;
  widgets::Navigator* navigator_;
  theme::RootThemes themes_{};
  const theme::CorvantaTheme* theme_ = nullptr;
  std::string language_;
  HomeKind homeKind_ = HomeKind::none;
  std::optional<std::string> homeUser_;
  std::optional<std::string> lastUser_;
  sigc::connection appearanceChanged_, platformChanged_, authChanged_, textsChanged_;
};

}  // namespace corvanta::app
