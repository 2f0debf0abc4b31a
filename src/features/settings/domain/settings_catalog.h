#pragma once

// The fixed catalogue of searchable settings: every row the settings screen can be searched for or
// opened at has a stable id ("<category>.<entry>"), a category, a localized title, search keywords
// and an order. Built for one message catalogue at a time.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::settings {

// Declared in the order the screen lists them.
enum class SettingsCategory { account, appearance, playback, library, downloads, notifications, privacy, help, about };

inline constexpr std::array<SettingsCategory, 9> kSettingsCategories = {
    SettingsCategory::account,  SettingsCategory::appearance,    SettingsCategory::playback,
    SettingsCategory::library,  SettingsCategory::downloads,     SettingsCategory::notifications,
    SettingsCategory::privacy,  SettingsCategory::help,          SettingsCategory::about,
};

// "account", "appearance", … : the first part of every entry id and of the route names.
std::string_view settingsCategoryName(SettingsCategory category);
// "SettingsCategory." followed by the name.
std::string toString(SettingsCategory category);
// The route name of a category's page: "settings." followed by the name.
std::string settingsRouteName(SettingsCategory category);

std::string settingsCategoryTitle(const l10n::AppLocalizations& texts, SettingsCategory category);

struct SettingsCatalogEntry {
  std::string id;
  SettingsCategory category = SettingsCategory::account;
  std::string title;
  // The localized category title first, then the fixed search words.
  std::vector<std::string> keywords;
  int order = 0;

  bool operator==(const SettingsCatalogEntry&) const = default;
};

// Where the settings screen opens: a category, optionally one row of it.
struct SettingsTarget {
  SettingsCategory category = SettingsCategory::account;
  std::optional<std::string> entryId;

  bool operator==(const SettingsTarget&) const = default;
};

// An entry with its folded title and keyword text, as the search compares them.
struct SettingsSearchIndexEntry {
  const SettingsCatalogEntry* entry = nullptr;
  std::string foldedTitle;
  std::string foldedKeywords;
};

class SettingsCatalog {
 public:
  explicit SettingsCatalog(std::vector<SettingsCatalogEntry> entries);
  SettingsCatalog(const SettingsCatalog&) = delete;
  SettingsCatalog& operator=(const SettingsCatalog&) = delete;

  // In `order` order.
  const std::vector<SettingsCatalogEntry>& entries() const { return entries_; }

  // Folded once, on first use, and kept as long as this catalogue.
  const std::vector<SettingsSearchIndexEntry>& searchIndex() const;

  // True for a target without an entry; otherwise only for one of the known ids (the catalogue's
  // and the two rows that exist without a catalogue entry) that belongs to the target's category.
  static bool hasTarget(const SettingsTarget& target);
  // None stays none; a target `hasTarget` refuses becomes none.
  static std::optional<SettingsTarget> safeTarget(const std::optional<SettingsTarget>& target);

 private:
  std::vector<SettingsCatalogEntry> entries_;
  mutable std::once_flag indexOnce_;
  mutable std::vector<SettingsSearchIndexEntry> index_;
};

// The 39 entries in order, titles and category keywords in the catalogue's language.
std::shared_ptr<const SettingsCatalog> buildSettingsCatalog(const l10n::AppLocalizations& texts);

}  // namespace corvanta::settings

template <>
struct std::hash<corvanta::settings::SettingsTarget> {
  std::size_t operator()(const corvanta::settings::SettingsTarget& target) const noexcept;
};
