/*
 * Answers text lookups from a fixed English table held in the program, through one shared object
 * that callers reach only as a `TextLookup`.
 */
#include "app/widgets/text_lookup.h"

#include <map>

namespace corvanta::widgets {

namespace {

class BuiltInEnglish final : public TextLookup {
 public:
  std::string text(std::string_view key) const override {
    // Built once, at the first lookup, and shared by later ones. The views own no characters, so
    // entries must be string literals or something else that lives as long as the table.
    static const std::map<std::string_view, std::string_view> texts{
        {"appName", "Corvanta"},
        {"appearance", "Appearance"},
        {"close", "Close"},
        {"undo", "Undo"},
        {"language", "Language"},
        {"systemDefault", "System default"},
        {"theme", "Theme"},
        {"systemTheme", "System"},
        {"lightTheme", "Light"},
        {"darkTheme", "Dark"},
        {"pureBlackSetting", "Pure black"},
        {"pureBlackSettingDescription", "True black behind the dark theme, for OLED screens"},
        {"highContrastSetting", "Higher contrast"},
        {"highContrastSettingDescription", "Stronger text and solid surfaces"},
        {"feedbackDiscardTitle", "Discard this message?"},
        {"feedbackKeepWriting", "Keep writing"},
        {"feedbackDiscard", "Discard"},
        {"playbackLibraryMissingTitle", "Corvanta can't play audio on this system"},
        {"playbackLibraryMissingBody",
         "The mpv playback library is missing. Install it with your package manager and start Corvanta again:"},
        {"playbackLibraryMissingDetail", "Technical detail"},
    };
    auto it = texts.find(key);
    // Copies either view into a string of its own, so the result outlives the caller's `key`:
    // "undo" gives "Undo".
    return std::string(it != texts.end() ? it->second : key);
  }
};

}  // namespace

TextLookup& builtInEnglishTexts() {
  // Made on the first call; every caller gets this same object, and so the same change signal.
  static BuiltInEnglish texts;
  return texts;
}

}  // namespace corvanta::widgets
