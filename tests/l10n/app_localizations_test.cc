/*
 * Checks the message catalogues of five languages and the two ways of getting one. The text tests
 * call shared catalogue objects and compare mostly whole sentences, which pins wording, plural
 * forms, digits and separators at once. The lookup tests go from a locale name to a catalogue, and
 * the delegate tests reach one through load; in both an unsupported name must throw instead of
 * yielding a substitute. Expected texts are written out here, so a change of wording in a checked
 * message must be made in both places.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::l10n {
namespace {

// Shared by the text tests and const, so no test can assign to a catalogue another one uses.
const AppLocalizationsAr kAr;
const AppLocalizationsEn kEn;
const AppLocalizationsFa kFa;
const AppLocalizationsRu kRu;
const AppLocalizationsTr kTr;

TEST(AppLocalizationsTest, EnglishCommonTextsAreExact) {
  // Each pair holds the text a catalogue gives and the text it must give. The calls are made while
  // the list is built; the loop only compares.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kEn.appName(), "Corvanta"},
      {kEn.appearance(), "Appearance"},
      {kEn.cancel(), "Cancel"},
      {kEn.chats(), "Chats"},
      {kEn.close(), "Close"},
      // A plain apostrophe here, a typographic one in serverUnreachable.
      {kEn.connectionError(), "Couldn't get online. Check your internet connection."},
      {kEn.darkTheme(), "Dark"},
      {kEn.inviteFriendsCopied(), "Link copied"},
      {kEn.language(), "Language"},
      {kEn.library(), "Library"},
      {kEn.lightTheme(), "Light"},
      {kEn.noPlayableMusic(), "There is no playable music here."},
      {kEn.noPlayableVideo(), "There is no playable video here."},
      {kEn.notifications(), "Notifications"},
      {kEn.openInTelegramUnavailable(), "This chat has no shareable link"},
      {kEn.preparingPlaybackQueue(), "Preparing queue\u2026"},
      {kEn.pureBlackSetting(), "Pure black"},
      {kEn.refreshLibrary(), "Refresh library"},
      {kEn.search(), "Search"},
      {kEn.serverUnreachable(), "Couldn\u2019t reach Corvanta. Your connection is up, so try again in a moment."},
      {kEn.shelfEmptyForNow(), "Nothing in it yet"},
      {kEn.systemDefault(), "System default"},
      {kEn.systemTheme(), "System"},
      {kEn.theme(), "Theme"},
      {kEn.tooManyRequests(), "Too many requests. Try again in a few minutes."},
      {kEn.trayQuitApp(), "Quit Corvanta"},
      {kEn.trayShowApp(), "Show Corvanta"},
      {kEn.offlineCacheTruncated(500), "Only the newest 500 tracks were saved, so this list is not the whole library."},
      {kEn.offlineLastSaved("5 minutes ago"), "Last saved 5 minutes ago"},
      {kEn.playbackSkipped("Song"), "Skipped \u201cSong\u201d \u2014 it wouldn\u2019t load."},
      {kEn.playbackSpeedValue(1.5), "1.5\u00d7"},
      {kEn.momentsAgo(), "just now"},
      {kEn.yesterdayAgo(), "yesterday"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(AppLocalizationsTest, ProductNameIsLatinExceptInPersian) {
  EXPECT_EQ(kAr.appName(), "Corvanta");
  EXPECT_EQ(kRu.appName(), "Corvanta");
  EXPECT_EQ(kTr.appName(), "Corvanta");
  EXPECT_EQ(kFa.appName(), "\u06A9\u0648\u0631\u0648\u0627\u0646\u062A\u0627");
  // The casts are needed because a braced list in a range-for must have one element type, and the
  // three catalogues are of different classes.
  for (const AppLocalizations* catalogue : {static_cast<const AppLocalizations*>(&kAr), static_cast<const AppLocalizations*>(&kRu),
                                            static_cast<const AppLocalizations*>(&kTr)}) {
    for (const std::string& text : {catalogue->serverUnreachable(), catalogue->trayQuitApp(), catalogue->trayShowApp()}) {
      EXPECT_NE(text.find("Corvanta"), std::string::npos) << catalogue->localeName() << ": " << text;
    }
  }
  // Persian sentences must carry the name as appName gives it, so one that has it only in Latin
  // letters fails.
  for (const std::string& text : {kFa.serverUnreachable(), kFa.trayQuitApp(), kFa.trayShowApp()}) {
    EXPECT_NE(text.find(kFa.appName()), std::string::npos) << text;
  }
}

TEST(AppLocalizationsTest, OfflinePartialQueueChoosesTheFormOfEachLanguage) {
  // The count picks the wording as well as the digits. In Arabic 0, 1 and 2 have sentences of
  // their own without a numeral and 3 to 10 share one; above that the last two digits decide, so
  // 1234 ends in 34 and reads like 11 and 99, while 100 and 101 take another form. In Russian 21
  // reads like 1 and 22 takes the form for few, but 11 goes with 25. Turkish keeps one wording and
  // groups 1200 as 1.200 where English writes 1,200.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kEn.offlinePartialQueue(1), "Offline, so only 1 downloaded track is playing."},
      {kEn.offlinePartialQueue(1200), "Offline, so only 1,200 downloaded tracks are playing."},
      {kTr.offlinePartialQueue(1), "Çevrimdışısın, bu yüzden yalnızca 1 indirilmiş parça çalıyor."},
      {kTr.offlinePartialQueue(1200), "Çevrimdışısın, bu yüzden yalnızca 1.200 indirilmiş parça çalıyor."},
      {kFa.offlinePartialQueue(1), "آفلاین هستی، پس فقط ۱ آهنگ دانلودشده پخش می\u200cشود."},
      {kFa.offlinePartialQueue(12), "آفلاین هستی، پس فقط ۱۲ آهنگ دانلودشده پخش می\u200cشود."},
      {kAr.offlinePartialQueue(0), "أنت غير متصل، ولا يوجد مقطع منزَّل للتشغيل."},
      {kAr.offlinePartialQueue(1), "أنت غير متصل، لذا يُشغَّل مقطع منزَّل واحد فقط."},
      {kAr.offlinePartialQueue(2), "أنت غير متصل، لذا يُشغَّل مقطعان منزَّلان فقط."},
      {kAr.offlinePartialQueue(3), "أنت غير متصل، لذا تُشغَّل 3 مقاطع منزَّلة فقط."},
      {kAr.offlinePartialQueue(10), "أنت غير متصل، لذا تُشغَّل 10 مقاطع منزَّلة فقط."},
      {kAr.offlinePartialQueue(11), "أنت غير متصل، لذا يُشغَّل 11 مقطعًا منزَّلًا فقط."},
      {kAr.offlinePartialQueue(99), "أنت غير متصل، لذا يُشغَّل 99 مقطعًا منزَّلًا فقط."},
      {kAr.offlinePartialQueue(100), "أنت غير متصل، لذا يُشغَّل 100 مقطع منزَّل فقط."},
      {kAr.offlinePartialQueue(101), "أنت غير متصل، لذا يُشغَّل 101 مقطع منزَّل فقط."},
      {kAr.offlinePartialQueue(1234), "أنت غير متصل، لذا يُشغَّل 1,234 مقطعًا منزَّلًا فقط."},
      {kRu.offlinePartialQueue(1), "Вы не в сети, поэтому играет только 1 загруженный трек."},
      {kRu.offlinePartialQueue(21), "Вы не в сети, поэтому играет только 21 загруженный трек."},
      {kRu.offlinePartialQueue(22), "Вы не в сети, поэтому играют только 22 загруженных трека."},
      {kRu.offlinePartialQueue(25), "Вы не в сети, поэтому играют только 25 загруженных треков."},
      {kRu.offlinePartialQueue(11), "Вы не в сети, поэтому играют только 11 загруженных треков."},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(AppLocalizationsTest, GivenTextsOfOtherLanguagesAreExact) {
  // The calls for days, minutes and hours take the count twice: the number picks the form and the
  // text is what gets shown. So Persian is handed its own digit beside 3, and the Arabic form for
  // 2 shows no numeral even though "2" is passed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kAr.offlineLastSaved("X"), "آخر حفظ X"},
      {kFa.offlineLastSaved("X"), "آخرین ذخیره: X"},
      {kRu.offlineLastSaved("X"), "Последнее сохранение: X"},
      {kTr.offlineLastSaved("X"), "Son kayıt X"},
      {kAr.playbackSkipped("X"), "تم تخطي «X» لأنه تعذّر تحميله."},
      {kFa.playbackSkipped("X"), "«X» رد شد \u2014 بار نشد."},
      {kRu.playbackSkipped("X"), "Трек «X» пропущен \u2014 он не загрузился."},
      {kTr.playbackSkipped("X"), "\u201cX\u201d atlandı \u2014 yüklenemedi."},
      // An empty title keeps its quotation marks.
      {kEn.playbackSkipped(""), "Skipped \u201c\u201d \u2014 it wouldn\u2019t load."},
      {kAr.daysAgo(2, "2"), "منذ يومين"},
      {kAr.daysAgo(11, "11"), "منذ 11 يومًا"},
      {kEn.daysAgo(2, "2"), "2 days ago"},
      {kEn.daysAgo(1, "1"), "1 day ago"},
      {kFa.daysAgo(3, "۳"), "۳ روز پیش"},
      {kRu.daysAgo(11, "11"), "11 дней назад"},
      {kRu.daysAgo(21, "21"), "21 день назад"},
      {kTr.daysAgo(3, "3"), "3 gün önce"},
      {kEn.minutesAgo(1, "1"), "1 minute ago"},
      {kEn.hoursAgo(5, "5"), "5 hours ago"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(AppLocalizationsTest, NumbersInMessagesFollowTheCatalogueLanguage) {
  // Arabic messages use the digits 0 to 9 and Persian ones use Persian digits, so the same count
  // is searched in two scripts.
  EXPECT_NE(kAr.offlineCacheTruncated(500).find("500"), std::string::npos);
  EXPECT_NE(kFa.offlineCacheTruncated(500).find("۵۰۰"), std::string::npos);
  // The decimal sign follows the language: a point in English and Arabic, a comma in Russian and
  // Turkish, a sign of its own in Persian. A whole speed has no decimals, so 2.0 becomes 2.
  const std::vector<std::pair<std::string, std::string>> speeds = {
      {kEn.playbackSpeedValue(1.25), "1.25\u00d7"}, {kAr.playbackSpeedValue(1.25), "1.25\u00d7"},
      {kRu.playbackSpeedValue(1.25), "1,25\u00d7"}, {kTr.playbackSpeedValue(1.25), "1,25\u00d7"},
      {kFa.playbackSpeedValue(1.25), "۱٫۲۵\u00d7"},  {kEn.playbackSpeedValue(2.0), "2\u00d7"},
  };
  for (const auto& [actual, expected] : speeds) EXPECT_EQ(actual, expected);
}

// The entries of one menu must tell their actions apart in every language: the queue row's menu
// and the media actions' move entries offer these side by side.
TEST(AppLocalizationsTest, TheMoveEntriesOfOneMenuReadDifferentlyInEveryLanguage) {
  for (const AppLocalizations* t : std::vector<const AppLocalizations*>{&kAr, &kEn, &kFa, &kRu, &kTr}) {
    const std::vector<std::string> entries = {t->removeFromQueue(), t->shelfMoveUp(), t->shelfMoveDown(),
                                              t->moveToTop()};
    // Starting j one past i compares each pair once and no entry with itself: four entries make
    // six comparisons per language.
    for (std::size_t i = 0; i < entries.size(); ++i)
      for (std::size_t j = i + 1; j < entries.size(); ++j)
        EXPECT_NE(entries[i], entries[j]) << t->localeName() << ": " << entries[i];
  }
}

TEST(AppLocalizationsTest, PersianKeepsItsZeroWidthNonJoiners) {
  // The character has no visible shape, so it is written as an escape; a text that lost it would
  // be hard to tell apart by eye.
  EXPECT_EQ(kFa.search(), "جست\u200cوجو");
  EXPECT_EQ(kFa.notifications(), "اعلان\u200cها");
}

TEST(LookupTest, SelectsTheCatalogueByLanguageAlone) {
  // Region, script and encoding must not matter, and a hyphen or an underscore may part them:
  // ar_EG.UTF-8 and ar-Arab-EG both give ar.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"fa_IR", "fa"}, {"fa-AF", "fa"}, {"ar_SA", "ar"},      {"ar_EG.UTF-8", "ar"}, {"en_GB", "en"},
      {"en", "en"},    {"ru-UA", "ru"}, {"tr_TR.UTF-8", "tr"}, {"ar-Arab-EG", "ar"},
  };
  for (const auto& [locale, name] : cases) EXPECT_EQ(lookupAppLocalizations(locale)->localeName(), name) << locale;

  // A right localeName could come from the wrong class, so the class is checked as well. The
  // pointer is used within one statement, while the returned owner is still alive.
  EXPECT_NE(dynamic_cast<AppLocalizationsFa*>(lookupAppLocalizations("fa_IR").get()), nullptr);
  EXPECT_NE(dynamic_cast<AppLocalizationsAr*>(lookupAppLocalizations("ar_SA").get()), nullptr);
  // Persian must not write 1234 as 1,234, and Arabic must.
  EXPECT_EQ(lookupAppLocalizations("fa_IR")->offlineCacheTruncated(1234).find("1,234"), std::string::npos);
  EXPECT_NE(lookupAppLocalizations("ar_SA")->offlinePartialQueue(1234).find("1,234"), std::string::npos);
}

TEST(LookupTest, UnsupportedLocaleFailsNamingIt) {
  // The second text is the name the error must report. It is normalized first: de-DE becomes de_DE
  // and C becomes c, but iw stays iw and does not turn into he.
  for (const auto& [locale, named] : std::vector<std::pair<std::string, std::string>>{
           {"de", "de"}, {"de-DE", "de_DE"}, {"iw", "iw"}, {"he_IL", "he_IL"}, {"", ""}, {"C", "c"}}) {
    try {
      lookupAppLocalizations(locale);
      // Reached only when nothing was thrown; without it a locale that loads would pass unnoticed.
      ADD_FAILURE() << locale << " was loaded";
    } catch (const UnsupportedLocaleError& error) {
      EXPECT_EQ(error.locale(), named);
      // rfind at position 0 tests for a prefix, so what() may go on after this sentence.
      EXPECT_EQ(std::string(error.what()).rfind("AppLocalizations.delegate failed to load unsupported locale \"" + named +
                                                    "\". This is likely an issue with the localizations generation tool.",
                                                0),
                0u)
          << error.what();
    }
  }
}

TEST(DelegateTest, SupportsTheFiveLanguagesAndLoadsAtOnce) {
  const AppLocalizationsDelegate delegate;
  for (const std::string_view code : kSupportedLocales) EXPECT_TRUE(delegate.isSupported(code));
  EXPECT_TRUE(delegate.isSupported("fa_IR"));
  EXPECT_FALSE(delegate.isSupported("de"));
  EXPECT_FALSE(delegate.isSupported("iw"));
  EXPECT_THROW(delegate.load("de"), UnsupportedLocaleError);

  // Two loads give two catalogues with the same texts.
  const auto first = delegate.load("ru");
  const auto second = delegate.load("ru");
  // Different addresses show that load does not hand out one shared catalogue; the count 3 then
  // compares a plural form across both.
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first->offlinePartialQueue(3), second->offlinePartialQueue(3));
  EXPECT_FALSE(delegate.shouldReload(AppLocalizationsDelegate{}));
  EXPECT_TRUE(delegate == AppLocalizationsDelegate{});
}

TEST(DelegateTest, SupportedLocalesAreInTheirOrder) {
  // The order counts too, so a new language has to take the same place in both lists.
  EXPECT_EQ(std::vector<std::string_view>(kSupportedLocales.begin(), kSupportedLocales.end()),
            (std::vector<std::string_view>{"ar", "en", "fa", "ru", "tr"}));
}

}  // namespace
}  // namespace corvanta::l10n
