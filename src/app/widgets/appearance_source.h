#pragma once

#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <string_view>

namespace corvanta::widgets {

enum class ThemeMode { system, light, dark };

// What the design kit reads of the user's appearance choice.
struct AppearanceChoice {
  std::optional<std::string> localeCode = std::nullopt;  // the chosen language's code; none = follow the system
  ThemeMode themeMode = ThemeMode::system;
  bool highContrast = false;
  bool pureBlack = false;
  bool operator==(const AppearanceChoice&) const = default;
};

// The appearance store as the root view and the appearance tiles see it. The appearance
// controller implements it: `current` is none while it has no value (callers then use the
// start-up appearance or the defaults), the setters apply at once and restore the old value
// when storing fails, and `signalChanged` fires on every published change.
class AppearanceSource {
 public:
  virtual ~AppearanceSource() = default;
  virtual std::optional<AppearanceChoice> current() const = 0;
  // The supported language in effect for a choice: its locale's code when supported, else the best
  // match among the system's languages ("en", "tr", "ar", "ru" or "fa").
  virtual std::string languageFor(const std::optional<AppearanceChoice>& choice) const = 0;
  virtual void setLocale(std::optional<std::string> code) = 0;
  virtual void setThemeMode(ThemeMode mode) = 0;
  virtual void setHighContrast(bool on) = 0;
  virtual void setPureBlack(bool on) = 0;
  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  sigc::signal<void()> changed_;
};

// The five languages in the chooser's order, each under its own name.
struct LanguageName {
  std::string_view code;
  std::string_view nativeName;
};
inline constexpr LanguageName kLanguageNames[] = {
    {"en", "English"}, {"tr", "Türkçe"}, {"ar", "العربية"}, {"ru", "Русский"}, {"fa", "فارسی"}};

}  // namespace corvanta::widgets
