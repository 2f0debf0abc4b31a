#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/widgets/text_lookup.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::app {

// The message catalogue behind the design kit's texts by key. Changing the catalogue tells every
// holder, so shown labels follow the language.
class CatalogueTexts final : public widgets::TextLookup {
 public:
  explicit CatalogueTexts(std::shared_ptr<const l10n::AppLocalizations> catalogue);
  std::string text(std::string_view key) const override;
  const std::shared_ptr<const l10n::AppLocalizations>& catalogue() const { return catalogue_; }
  // Loads the catalogue of the language code when it differs from the current one.
  void setLanguage(const std::string& languageCode);

 private:
  std::shared_ptr<const l10n::AppLocalizations> catalogue_;
};

}  // namespace corvanta::app
