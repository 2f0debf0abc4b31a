/*
 * Builds the settings catalogue from one locale's texts, searches it and compares the results by
 * entry id, so that both matching and ranking are pinned. The remaining tests cover which category
 * and entry pairs are accepted as targets and how width and text scale choose a layout. Each
 * catalogue test builds what it needs through settingsCatalogIn, so no test depends on another
 * having run first.
 */
#include "features/settings/application/settings_search.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "features/settings/application/settings_layout.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::settings {
namespace {

// The lookup result is dereferenced directly, so pass a locale that has texts; the tests use en
// and fa.
std::shared_ptr<const SettingsCatalog> settingsCatalogIn(std::string_view locale) {
  return buildSettingsCatalog(*l10n::lookupAppLocalizations(locale));
}

// Keeps the order searchSettings returned, so comparing two lists checks the ranking as well as
// the matches. Ids stay the same across languages, unlike titles.
std::vector<std::string> settingsResultIds(std::string_view query, const SettingsCatalog& catalog) {
  std::vector<std::string> ids;
  for (const SettingsCatalogEntry& entry : searchSettings(query, catalog)) ids.push_back(entry.id);
  return ids;
}

// The count of 39 is fixed here and in the Persian test, so adding or removing an entry means
// changing both.
TEST(SettingsCatalogTest, HoldsEveryEntryOnceInIncreasingOrderWithTheCategoryTitleFirst) {
  const auto catalog = settingsCatalogIn("en");
  const auto& entries = catalog->entries();
  ASSERT_EQ(entries.size(), 39u);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const SettingsCatalogEntry& entry = entries[i];
    // insert reports false for an id already in the set, which is how a duplicate shows up.
    EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
    // The dot belongs to the prefix: without it, a category whose name merely begins with this
    // one's would pass as well.
    EXPECT_TRUE(entry.id.starts_with(std::string(settingsCategoryName(entry.category)) + ".")) << entry.id;
    // The first entry has no predecessor to compare with. The comparison is strict, so two entries
    // sharing an order fail too.
    if (i > 0) {
      EXPECT_LT(entries[i - 1].order, entry.order) << entry.id;
    }
    // An assertion that stops the test, because front() on an empty list is undefined.
    ASSERT_GE(entry.keywords.size(), 2u);
    EXPECT_EQ(entry.keywords.front(), settingsCategoryTitle(*l10n::lookupAppLocalizations("en"), entry.category));
    EXPECT_FALSE(entry.title.empty()) << entry.id;
  }
  EXPECT_EQ(entries.front().title, "Signed-in devices");
  EXPECT_EQ(entries.back().id, "about.releaseHistory");
  EXPECT_EQ(toString(SettingsCategory::notifications), "SettingsCategory.notifications");
  EXPECT_EQ(settingsRouteName(SettingsCategory::help), "settings.help");
}

TEST(SettingsSearchTest, RanksAndFilters) {
  const auto catalog = settingsCatalogIn("en");
  // The full answer to the query "privacy": the policy entry leads and nine others follow in this
  // exact order.
  const std::vector<std::string> privacyAfterPolicy = {
      "privacy.policy",       "privacy.discoverable", "privacy.playlistForward",
      "privacy.mediaForward", "privacy.directoryJoin", "privacy.savedArchive",
      "privacy.savedMessages", "privacy.dataAccess",  "privacy.analytics",
      "privacy.crashReports"};
  // The first three queries are empty, only spaces and only combining marks; they must find
  // nothing rather than the whole catalogue. Case and surplus spaces make no difference, so "
  // Sign   OUT " equals "sign out". The spellings of wifi with a hyphen, a space, a zero-width
  // non-joiner or an Arabic yeh lead to the same entry.
  const struct {
    std::string query;
    std::vector<std::string> ids;
  } cases[] = {
      {"", {}},
      {"    ", {}},
      {"\u0301\u0308", {}},
      {"sign out", {"account.signOut"}},
      {"sign", {"account.activeDevices", "account.signOut"}},
      {"SIGN", {"account.activeDevices", "account.signOut"}},
      {"  Sign   OUT ", {"account.signOut"}},
      {"privacy", privacyAfterPolicy},
      {"notifications",
       {"notifications.productUpdates", "notifications.requestUpdates", "notifications.telegramMessages"}},
      {"wifi", {"downloads.wifiOnly"}},
      {"Wi-Fi", {"downloads.wifiOnly"}},
      {"وای فای", {"downloads.wifiOnly"}},
      {"وای\u200cفای", {"downloads.wifiOnly"}},
      // Folded Arabic yeh: the second spelling in the keywords.
      {"واي فاي", {"downloads.wifiOnly"}},
      // Words are substrings, in any order, of the title alone.
      {"out sign", {"account.signOut"}},
      {"vices", {"account.activeDevices"}},
      // One word only in the title, the other only in the keywords: no match.
      {"sign logout", {}},
      {"پلی لیست", {"privacy.playlistForward"}},
      {"پیام های ذخیره شده", {"privacy.savedMessages"}},
      {"کپی رایت", {"help.reportAbuse"}},
      {"پس زمینه", {"playback.keepInTray"}},
      // Title matches rank ahead of keyword matches, whatever the order.
      {"feedback", {"help.feedback", "about.userImpact"}},
      {"نسخه", {"notifications.productUpdates", "about.releaseHistory"}},
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settingsResultIds(c.query, *catalog), c.ids) << "query: " << c.query;
  }
}

TEST(SettingsSearchTest, MatchesPersianTitlesAndTheSharedWords) {
  const auto catalog = settingsCatalogIn("fa");
  const auto& entries = catalog->entries();
  ASSERT_EQ(entries.size(), 39u);
  // A Persian title finds its own entry first; the fixed English words still work in Persian.
  EXPECT_EQ(settingsResultIds(entries[0].title, *catalog).front(), "account.activeDevices");
  EXPECT_EQ(settingsResultIds("wifi", *catalog), std::vector<std::string>{"downloads.wifiOnly"});
}

TEST(SettingsSearchTest, IndexesOneCatalogueOnceAndANewCatalogueAfresh) {
  const auto catalog = settingsCatalogIn("en");
  // Plain auto makes a copy, so the comparison after the searches would reveal a change to the
  // catalogue's own entries.
  const auto before = catalog->entries();
  // The address is kept to show later that two searches used one index and did not build another
  // in its place.
  const auto* index = &catalog->searchIndex();
  const auto first = searchSettings("sign", *catalog);
  EXPECT_EQ(searchSettings("sign", *catalog), first);
  EXPECT_EQ(&catalog->searchIndex(), index);
  EXPECT_EQ(catalog->entries(), before);

  const auto persian = settingsCatalogIn("fa");
  EXPECT_NE(persian->searchIndex().front().foldedTitle, catalog->searchIndex().front().foldedTitle);
  // The same word finds two entries in the English catalogue, so an empty answer here shows that
  // the Persian one is searched through its own texts.
  EXPECT_TRUE(searchSettings("sign", *persian).empty());
}

TEST(SettingsTargetTest, AcceptsOnlyKnownIdsOfTheTargetsOwnCategory) {
  using C = SettingsCategory;
  // A category without an entry id is a valid target, but an empty id is not the same as none and
  // is refused. A known id under another category is refused as well, as with privacy.analytics
  // under playback.
  const struct {
    SettingsTarget target;
    bool valid;
  } cases[] = {
      {{C::playback, "playback.quickSettings"}, true},
      {{C::notifications, "notifications.systemSettings"}, true},
      {{C::privacy, "privacy.analytics"}, true},
      {{C::privacy, std::nullopt}, true},
      {{C::playback, "privacy.analytics"}, false},
      {{C::playback, "playback.nothing"}, false},
      {{C::playback, ""}, false},
      {{C::playback, "playback."}, false},
      {{C::playback, "playback"}, false},
  };
  for (const auto& c : cases) {
    const std::string id = c.target.entryId.value_or("(none)");
    EXPECT_EQ(SettingsCatalog::hasTarget(c.target), c.valid) << id;
    EXPECT_EQ(SettingsCatalog::safeTarget(c.target), c.valid ? std::optional(c.target) : std::nullopt) << id;
  }
  EXPECT_EQ(SettingsCatalog::safeTarget(std::nullopt), std::nullopt);

  // Hash and equality must take in both the category and the optional id. Of the four targets
  // listed one is a repeat, so three remain.
  const std::unordered_set<SettingsTarget> targets = {
      {C::privacy, "privacy.analytics"}, {C::privacy, "privacy.analytics"}, {C::privacy, std::nullopt},
      {C::playback, std::nullopt}};
  EXPECT_EQ(targets.size(), 3u);
}

TEST(SettingsLayoutTest, ResolvesFromWidthAndTextScale) {
  const double unbounded = std::numeric_limits<double>::infinity();
  // The widths sit on both sides of each limit. At scale 1.0 the flag turns true at 960, while at
  // 1.5 it is still false at 1199 and turns true at 1200. Scale 1.49 gives the same layout at 960
  // as 1.0 does, so the change comes above 1.49 and no later than 1.5.
  const struct {
    double scale;
    double width;
    SettingsLayout layout;
  } cases[] = {
      {1.0, 599, {false, 16, unbounded, 256}},  {1.0, 600, {false, 24, 640, 256}},
      {1.0, 959, {false, 24, 640, 256}},        {1.0, 960, {true, 0, 720, 256}},
      {1.0, 1199, {true, 0, 720, 256}},         {1.0, 1200, {true, 0, 720, 256}},
      {1.5, 599, {false, 16, unbounded, 280}},  {1.5, 600, {false, 24, 640, 280}},
      {1.5, 959, {false, 24, 640, 280}},        {1.5, 960, {false, 24, 640, 280}},
      {1.5, 1199, {false, 24, 640, 280}},       {1.5, 1200, {true, 0, 720, 280}},
      {1.49, 960, {true, 0, 720, 256}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SettingsLayout::resolve(c.scale, c.width), c.layout) << c.scale << " x " << c.width;
  }
}

}  // namespace
}  // namespace corvanta::settings
