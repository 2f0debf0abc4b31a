/*
 * Holds the table of settings rows and turns it into a catalogue with the texts of one
 * AppLocalizations. buildSettingsCatalog resolves each row's title and keywords and hands the
 * entries to SettingsCatalog, which folds them for searching on the first call to searchIndex.
 * Target checks read the static tables directly, so they work without a catalogue. Both paths rely
 * on a row's id starting with the name of its category.
 */
#include "features/settings/domain/settings_catalog.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "core/localization/case_folding.h"
#include "l10n/app_localizations.h"

namespace corvanta::settings {
namespace {

using Texts = l10n::AppLocalizations;
using TitleOf = std::string (Texts::*)() const;

// A row before localization. The title is a pointer to a getter, called only when a catalogue is
// built, so one table serves different languages. The id and the words are views of string
// literals, and the arrays behind the word lists live as long as kCatalogRows.
struct CatalogRow {
  std::string_view id;
  SettingsCategory category;
  // One hundred times the category's position plus a number within it: 603 belongs to privacy, at
  // position 6 counted from zero. Rows must be written in ascending order, because
  // buildSettingsCatalog copies them without sorting. Gaps, such as the one at 502, do no harm
  // since the numbers are only compared.
  int order;
  TitleOf title;
  std::initializer_list<std::string_view> words;
};

using C = SettingsCategory;

// Persian words with a zero-width non-joiner inside are written with it; the search folds it to a space.
const CatalogRow kCatalogRows[] = {
    {"account.activeDevices", C::account, 0, &Texts::activeDevices, {"devices", "دستگاه"}},
    {"account.limits", C::account, 1, &Texts::limitsTitle, {"limits", "محدودیت"}},
    {"account.signOut", C::account, 2, &Texts::signOut, {"logout", "خروج"}},
    {"account.deleteAccount", C::account, 3, &Texts::deleteAccount, {"remove account", "حذف حساب"}},
    {"appearance.language", C::appearance, 100, &Texts::language, {"locale", "زبان"}},
    {"appearance.theme", C::appearance, 101, &Texts::theme, {"dark", "light", "پوسته"}},
    {"appearance.highContrast", C::appearance, 102, &Texts::highContrastSetting, {"contrast", "خوانایی"}},
    {"appearance.pureBlack", C::appearance, 103, &Texts::pureBlackSetting, {"black", "سیاه"}},
    {"playback.minimumDuration", C::playback, 200, &Texts::minimumMediaDuration, {"queue", "مدت"}},
    {"playback.skipDuplicates", C::playback, 201, &Texts::skipDuplicatesSetting, {"duplicate", "تکراری"}},
    {"playback.loudness", C::playback, 202, &Texts::loudnessNormalization, {"volume", "بلندی صدا"}},
    {"playback.equaliser", C::playback, 203, &Texts::equaliser, {"equalizer", "اکولایزر"}},
    {"playback.keyboardShortcuts", C::playback, 204, &Texts::keyboardShortcuts, {"shortcut", "میانبر"}},
    {"playback.keepInTray", C::playback, 205, &Texts::keepInTray, {"tray", "پس\u200cزمینه"}},
    {"library.monthRecap", C::library, 300, &Texts::monthRecapTitle, {"recap", "گزارش"}},
    {"library.customizeHome", C::library, 301, &Texts::customizeHome, {"shelves", "قفسه"}},
    {"downloads.manage", C::downloads, 400, &Texts::downloads, {"cache", "کش", "storage", "فضا"}},
    {"downloads.wifiOnly", C::downloads, 401, &Texts::downloadsWifiOnly, {"wifi", "wi-fi", "وای\u200cفای", "واي فاي"}},
    {"notifications.productUpdates", C::notifications, 500, &Texts::notifyProductUpdates, {"release", "نسخه"}},
    {"notifications.requestUpdates", C::notifications, 501, &Texts::notifyRequestUpdates, {"request", "درخواست"}},
    {"notifications.telegramMessages", C::notifications, 503, &Texts::notifyTelegramMessages, {"telegram", "تلگرام"}},
    {"privacy.discoverable", C::privacy, 600, &Texts::discoverableByContacts, {"discoverable", "پیدا شدن"}},
    {"privacy.playlistForward", C::privacy, 601, &Texts::forwardConsentSetting, {"playlist", "پلی\u200cلیست"}},
    {"privacy.mediaForward", C::privacy, 602, &Texts::mediaForwardConsentSetting, {"chat", "چت"}},
    {"privacy.directoryJoin", C::privacy, 603, &Texts::directoryJoinSetting, {"join", "عضویت"}},
    {"privacy.savedArchive", C::privacy, 604, &Texts::savedArchiveSetting, {"archive", "بایگانی"}},
    {"privacy.savedMessages", C::privacy, 605, &Texts::savedMessagesSetting, {"saved messages", "پیام\u200cهای ذخیره\u200cشده"}},
    {"privacy.dataAccess", C::privacy, 606, &Texts::yourData, {"data", "داده"}},
    {"privacy.analytics", C::privacy, 607, &Texts::analyticsConsentSetting, {"analytics", "آمار"}},
    {"privacy.crashReports", C::privacy, 608, &Texts::crashConsentSetting, {"crash", "خرابی"}},
    {"privacy.policy", C::privacy, 609, &Texts::privacyPolicy, {"policy", "سیاست"}},
    {"help.help", C::help, 700, &Texts::helpTitle, {"guide", "راهنما"}},
    {"help.support", C::help, 701, &Texts::supportChat, {"support", "پشتیبانی"}},
    {"help.feedback", C::help, 702, &Texts::sendFeedback, {"feedback", "بازخورد"}},
    {"help.reportAbuse", C::help, 703, &Texts::reportAbuse, {"copyright", "کپی\u200cرایت"}},
    {"about.userImpact", C::about, 800, &Texts::yourImpact, {"impact", "اثر", "مشارکت", "feedback", "بازخورد"}},
    {"about.invite", C::about, 801, &Texts::inviteFriendsTitle, {"invite", "دعوت"}},
    {"about.productHub", C::about, 802, &Texts::productHub, {"ideas", "ایده"}},
    {"about.releaseHistory", C::about, 803, &Texts::releaseHistory, {"version", "نسخه"}},
};

// Rows a target may name although search never lists them.
constexpr std::string_view kUncataloguedIds[] = {"playback.quickSettings", "notifications.systemSettings"};

// Compares whole ids, case-sensitively, and does not look at the category; hasTarget checks that
// separately.
bool isKnownId(std::string_view id) {
  if (std::ranges::find(kUncataloguedIds, id) != std::end(kUncataloguedIds)) return true;
  return std::ranges::any_of(kCatalogRows, [&](const CatalogRow& row) { return row.id == id; });
}

}  // namespace

// hasTarget compares these names with the start of the ids in kCatalogRows, so changing one here
// without its ids makes every target naming a row of that category be refused. Route names change
// with it too.
std::string_view settingsCategoryName(SettingsCategory category) {
  switch (category) {
    case C::account: return "account";
    case C::appearance: return "appearance";
    case C::playback: return "playback";
    case C::library: return "library";
    case C::downloads: return "downloads";
    case C::notifications: return "notifications";
    case C::privacy: return "privacy";
    case C::help: return "help";
    case C::about: return "about";
  }
  // Reached only by a value outside the enumeration, such as one cast from an integer. The switch
  // has no default, so compilers can warn about a category left without a case.
  return "account";
}

std::string toString(SettingsCategory category) {
  return "SettingsCategory." + std::string(settingsCategoryName(category));
}

std::string settingsRouteName(SettingsCategory category) {
  return "settings." + std::string(settingsCategoryName(category));
}

std::string settingsCategoryTitle(const l10n::AppLocalizations& texts, SettingsCategory category) {
  switch (category) {
    case C::account: return texts.accountSettings();
    case C::appearance: return texts.settingsAppearance();
    case C::playback: return texts.settingsPlayback();
    case C::library: return texts.settingsLibrary();
    case C::downloads: return texts.settingsDownloads();
    case C::notifications: return texts.notifications();
    case C::privacy: return texts.settingsPrivacy();
    case C::help: return texts.settingsHelp();
    case C::about: return texts.settingsAbout();
  }
  return {};
}

SettingsCatalog::SettingsCatalog(std::vector<SettingsCatalogEntry> entries) : entries_(std::move(entries)) {}

const std::vector<SettingsSearchIndexEntry>& SettingsCatalog::searchIndex() const {
  // call_once makes concurrent first callers wait until the index is filled. The method is const,
  // which is why the flag and the index are mutable.
  std::call_once(indexOnce_, [this] {
    index_.reserve(entries_.size());
    for (const SettingsCatalogEntry& entry : entries_) {
      std::string joined;
      for (const std::string& word : entry.keywords) {
        // The space keeps neighbouring keywords apart: "dark" and "light" become "dark light", and
        // a search word, which holds no space itself, cannot match across the two.
        if (!joined.empty()) joined += ' ';
        joined += word;
      }
      // The pointer leads into entries_, which is not modified after construction. Together with
      // the deleted copy operations, which also rule out moving, this keeps it valid for the
      // catalogue's lifetime.
      index_.push_back({&entry, localization::localeAwareLowerCase(entry.title),
                        localization::localeAwareLowerCase(joined)});
    }
  });
  return index_;
}

bool SettingsCatalog::hasTarget(const SettingsTarget& target) {
  if (!target.entryId) return true;
  const std::string& id = *target.entryId;
  // The prefix ties the row to its category. For playback, "appearance.theme" is refused here
  // although the id is known, "playback.other" passes the prefix but is no known id, and
  // "playback.quickSettings" is accepted through the uncatalogued ids.
  const std::string prefix = std::string(settingsCategoryName(target.category)) + ".";
  return id.starts_with(prefix) && isKnownId(id);
}

std::optional<SettingsTarget> SettingsCatalog::safeTarget(const std::optional<SettingsTarget>& target) {
  // Checks for none first, since hasTarget needs a target to read.
  if (!target || !hasTarget(*target)) return std::nullopt;
  return target;
}

std::shared_ptr<const SettingsCatalog> buildSettingsCatalog(const l10n::AppLocalizations& texts) {
  std::vector<SettingsCatalogEntry> entries;
  entries.reserve(std::size(kCatalogRows));
  for (const CatalogRow& row : kCatalogRows) {
    // With the category title among the keywords, searching for a category's name finds its rows
    // even when their own titles do not contain it.
    std::vector<std::string> keywords{settingsCategoryTitle(texts, row.category)};
    keywords.insert(keywords.end(), row.words.begin(), row.words.end());
    // The getter runs here and the strings are copied into the entry, so the catalogue does not
    // need `texts` afterwards and keeps its language; another language takes a new catalogue.
    entries.push_back({std::string(row.id), row.category, (texts.*row.title)(), std::move(keywords), row.order});
  }
  return std::make_shared<const SettingsCatalog>(std::move(entries));
}

}  // namespace corvanta::settings

// Reads the same two members that operator== compares, so equal targets hash alike. A target
// without a row uses a fixed number in place of the string hash, and the shifts mix the category
// into the result. Different targets may still collide, which hash containers resolve by
// comparing.
std::size_t std::hash<corvanta::settings::SettingsTarget>::operator()(
    const corvanta::settings::SettingsTarget& target) const noexcept {
  const std::size_t category = std::hash<int>{}(static_cast<int>(target.category));
  const std::size_t entry = target.entryId ? std::hash<std::string>{}(*target.entryId) : 0x9e3779b9u;
  return category ^ (entry + 0x9e3779b97f4a7c15ull + (category << 6) + (category >> 2));
}
