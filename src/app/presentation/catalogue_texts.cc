/*
 * Answers text keys from one loaded message catalogue, and from the kit's built-in English texts
 * for keys its table lacks. A change of language swaps the whole catalogue first and emits the
 * change signal after, so a listener that asks for its text again in the handler gets the new
 * language.
 */
#include "app/presentation/catalogue_texts.h"

#include <map>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::app {

// A null catalogue is replaced by the English one, so text() can dereference the pointer without a
// check.
CatalogueTexts::CatalogueTexts(std::shared_ptr<const l10n::AppLocalizations> catalogue)
    : catalogue_(catalogue ? std::move(catalogue) : l10n::AppLocalizationsDelegate().load("en")) {}

std::string CatalogueTexts::text(std::string_view key) const {
  using Accessor = std::string (l10n::AppLocalizations::*)() const;
  // Built once, on the first call. It holds member pointers rather than texts, so it stays valid
  // when the catalogue changes. A key without a row here is answered in English whatever the
  // language.
  static const std::map<std::string_view, Accessor> accessors{
      {"appName", &l10n::AppLocalizations::appName},
      {"appearance", &l10n::AppLocalizations::appearance},
      {"close", &l10n::AppLocalizations::close},
      {"undo", &l10n::AppLocalizations::undo},
      {"language", &l10n::AppLocalizations::language},
      {"systemDefault", &l10n::AppLocalizations::systemDefault},
      {"theme", &l10n::AppLocalizations::theme},
      {"systemTheme", &l10n::AppLocalizations::systemTheme},
      {"lightTheme", &l10n::AppLocalizations::lightTheme},
      {"darkTheme", &l10n::AppLocalizations::darkTheme},
      {"pureBlackSetting", &l10n::AppLocalizations::pureBlackSetting},
      {"pureBlackSettingDescription", &l10n::AppLocalizations::pureBlackSettingDescription},
      {"highContrastSetting", &l10n::AppLocalizations::highContrastSetting},
      {"highContrastSettingDescription", &l10n::AppLocalizations::highContrastSettingDescription},
      {"feedbackDiscardTitle", &l10n::AppLocalizations::feedbackDiscardTitle},
      {"feedbackKeepWriting", &l10n::AppLocalizations::feedbackKeepWriting},
      {"feedbackDiscard", &l10n::AppLocalizations::feedbackDiscard},
      {"playbackLibraryMissingTitle", &l10n::AppLocalizations::playbackLibraryMissingTitle},
      {"playbackLibraryMissingBody", &l10n::AppLocalizations::playbackLibraryMissingBody},
      {"playbackLibraryMissingDetail", &l10n::AppLocalizations::playbackLibraryMissingDetail},
  };
  auto it = accessors.find(key);
  if (it == accessors.end()) return widgets::builtInEnglishTexts().text(key);
  return ((*catalogue_).*(it->second))();
}

void CatalogueTexts::setLanguage(const std::string& languageCode) {
  // With "fa" loaded, setting "fa" again neither loads nor emits.
  if (catalogue_ && catalogue_->localeName() == languageCode) return;
  l10n::AppLocalizationsDelegate delegate;
  // An unsupported code keeps the current catalogue, and listeners hear nothing.
  if (!delegate.isSupported(languageCode)) return;
  catalogue_ = delegate.load(languageCode);
  signalChanged().emit();
}

}  // namespace corvanta::app
