#pragma once

// The appearance controller as the design kit sees it: the root view and the settings screen's
// appearance rows read and change the program's appearance through it.

#include <memory>
#include <optional>
#include <string>

#include "app/widgets/appearance_source.h"

namespace corvanta::appearance {
struct AppearanceState;
}
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::app {

widgets::AppearanceChoice toChoice(const appearance::AppearanceState& state);
// The supported language in effect for a stored appearance ("fa").
std::string languageCodeFor(const appearance::AppearanceState& state);

class ControllerAppearance final : public widgets::AppearanceSource {
 public:
  explicit ControllerAppearance(state::ProviderContainer& container);
  ~ControllerAppearance() override;

  std::optional<widgets::AppearanceChoice> current() const override;
  std::string languageFor(const std::optional<widgets::AppearanceChoice>& choice) const override;
  void setLocale(std::optional<std::string> code) override;
  void setThemeMode(widgets::ThemeMode mode) override;
  void setHighContrast(bool on) override;
  void setPureBlack(bool on) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvanta::app
