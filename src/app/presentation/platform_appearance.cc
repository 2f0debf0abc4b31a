#include <gtkmm.h>

#include "app/presentation/root_sources.h"

namespace corvanta::app {

namespace {

// GTK 3 has no colour-scheme or contrast query of its own: the theme's name carries both
// ("Adwaita-dark", "HighContrast", "HighContrastInverse").
class GtkPlatformAppearance final : public PlatformAppearance {
 public:
  GtkPlatformAppearance() {
    if (auto settings = Gtk::Settings::get_default())
      settings->property_gtk_theme_name().signal_changed().connect([this] { signalChanged().emit(); });
  }
  bool prefersDark() const override {
    const std::string name = themeName();
    return name.find("-dark") != std::string::npos || name.find("Inverse") != std::string::npos;
  }
  bool highContrast() const override { return themeName().find("HighContrast") != std::string::npos; }

 private:
  static std::string themeName() {
    auto settings = Gtk::Settings::get_default();
    return settings ? std::string(settings->property_gtk_theme_name().get_value()) : std::string();
  }
};

}  // namespace

PlatformAppearance& gtkPlatformAppearance() {
  static GtkPlatformAppearance platform;
  return platform;
}

}  // namespace corvanta::app
