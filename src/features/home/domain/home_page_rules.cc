/*
 * Decides what the Home page offers from plain values: margins, lead card, invitations, news
 * counts and the month recap. The functions keep no state between calls, so the answer rests on
 * the arguments alone. Both news functions build on countSources, which tallies items per chat
 * before they sort or search the result. In the recap part, monthLabel relies on parseRecapMonth
 * to accept a text before ICU formats it, and recapHasContent builds on recapHasMonth.
 */
#include "features/home/domain/home_page_rules.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "core/localization/localized_format.h"
#include "features/library/domain/library_state.h"
#include "l10n/app_localizations.h"

namespace corvanta::home {

double homeContentPadding(double width) {
  double padding = width >= 600 ? 24 : 16;
  // A width of 1000 would leave 952 with margins of 24, so the margin becomes 80 and the content
  // 840. The switch is smooth: at 888 both formulas give 24.
  if (width - 2 * padding > 840) padding = (width - 840) / 2;
  return padding;
}

std::optional<std::string> lastMonthToOffer(time::DateTime now) {
  // Flooring to whole days also rounds times before the epoch down to their own day.
  const auto day = std::chrono::floor<std::chrono::days>(now.instant());
  const std::chrono::year_month_day date{day};
  if (static_cast<unsigned>(date.day()) > 7) return std::nullopt;
  // Month arithmetic on year_month carries the year: 5 January 2024 gives "2023-12".
  const std::chrono::year_month previous = date.year() / date.month() - std::chrono::months(1);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u", static_cast<int>(previous.year()),
                static_cast<unsigned>(previous.month()));
  return std::string(text);
}

HomeLeadCard homeLeadCard(const HomeLeadInput& input) {
  // The order of these tests is the priority: playback wins even while the library is still null,
  // and the null test guards the dereference below.
  if (input.playing) return HomeLeadCard::hero;
  if (!input.library) return HomeLeadCard::skeleton;
  const library::LibraryState& library = *input.library;
  if (library.items().empty()) return HomeLeadCard::firstRun;
  const bool failed = library.syncSummary().status() == telegram_sources::SyncStatus::failed;
  // Shuffle needs a filled library that was not seen empty, is not syncing and whose last status
  // is not failed; any one of these turns the card into the summary.
  if (!input.seenEmpty && !library.isSyncing() && !failed) return HomeLeadCard::shuffle;
  return HomeLeadCard::summary;
}

bool offersPickerInvite(const library::LibraryState* library, bool online) {
  if (!online || !library || library->isSyncing()) return false;
  for (const auto& group : library->sourceGroups()) {
    // One syncing group that already holds chats is enough to withdraw the invitation; groups with
    // other content do not count.
    if (group.syncs() && group.content() == telegram_sources::ShelfContent::chats && !group.chatIds().empty())
      return false;
  }
  // There must be something to pick from: suggested chats or the account's full list.
  return !library->chatSummaries().empty() || !library->allChats().empty();
}

namespace {

// Chats in the order first met, each with its count and its latest-seen title.
std::vector<SourceCount> countSources(const std::vector<library::MediaItem>& items) {
  std::vector<SourceCount> counts;
  for (const auto& item : items) {
    const auto& title = item.sourceTitle();
    // Items without a source title are left out altogether, so they do not add to their chat's
    // count either.
    if (!title || title->empty()) continue;
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const SourceCount& count) { return count.chatId == item.chatId(); });
    if (it == counts.end()) {
      counts.push_back(SourceCount{.chatId = item.chatId(), .count = 1, .title = *title});
    } else {
      ++it->count;
      // The last title in list order wins, so a chat renamed between items shows under one name.
      it->title = *title;
    }
  }
  return counts;
}

}  // namespace

std::vector<SourceCount> newMediaBySource(const std::vector<library::MediaItem>& items) {
  std::vector<SourceCount> counts = countSources(items);
  // Sources are counted before the cut to three, so a single chat yields nothing however many
  // items it brought.
  if (counts.size() < 2) return {};
  // The sort has to be stable to keep ties in first-met order: counts of 2, 5, 2 and 1 become 5,
  // 2, 2, with the two equal chats in their old order.
  std::stable_sort(counts.begin(), counts.end(),
                   [](const SourceCount& a, const SourceCount& b) { return a.count > b.count; });
  if (counts.size() > 3) counts.resize(3);
  return counts;
}

std::optional<SourceCount> biggestChannelDrop(const std::vector<library::MediaItem>& items) {
  std::vector<SourceCount> counts = countSources(items);
  const SourceCount* best = nullptr;
  for (const auto& count : counts)
    if (!best || count.count > best->count) best = &count;
  if (!best || best->count < 3) return std::nullopt;
  // Returns a copy, since best points into the local vector.
  return *best;
}

bool hidesWhenEmpty(const state::AsyncValue<std::vector<library::MediaItem>>& value, bool offline) {
  if (offline) return false;
  const auto* list = value.valueOrNull();
  // A null list means no value is known yet, and the shelf stays.
  return list && list->empty();
}

// ---- month recap ----

std::optional<RecapMonth> parseRecapMonth(std::string_view text) {
  // The exact length makes every fixed index used below valid.
  if (text.size() != 7 || text[4] != '-') return std::nullopt;
  auto digits = [&](std::size_t from, std::size_t count) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      // Only plain digits pass, so signs and spaces are refused, and four digits cannot overflow
      // an int.
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  auto year = digits(0, 4);
  auto month = digits(5, 2);
  if (!year || !month || *month < 1 || *month > 12) return std::nullopt;
  return RecapMonth{*year, *month};
}

std::string monthLabel(std::string_view month, std::string_view locale) {
  auto parsed = parseRecapMonth(month);
  // Each failure on the way, here or in ICU, falls back to the unchanged text.
  if (!parsed) return std::string(month);
  UErrorCode status = U_ZERO_ERROR;
  // Persian locales default to their own calendar in ICU; the service's months are Gregorian.
  icu::Locale icuLocale(std::string(locale).c_str());
  icuLocale.setKeywordValue("calendar", "gregorian", status);
  if (std::string_view(icuLocale.getLanguage()) == "ar") icuLocale.setKeywordValue("numbers", "latn", status);
  // ICU calls do nothing when handed a failed status, so it is reset here: a keyword that could
  // not be set must not stop the formatting.
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icuLocale, status));
  if (U_FAILURE(status)) return std::string(month);
  // The skeleton asks for year and full month name; the locale decides their order and the words
  // between.
  icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("yMMMM"), status);
  if (U_FAILURE(status)) return std::string(month);
  icu::SimpleDateFormat format(pattern, icuLocale, status);
  if (U_FAILURE(status)) return std::string(month);
  auto calendar = std::make_unique<icu::GregorianCalendar>(*icu::TimeZone::getGMT(), icuLocale, status);
  if (U_FAILURE(status)) return std::string(month);
  // Clears the current date and time the calendar starts with, so that only the fields set next
  // count.
  calendar->clear();
  // ICU counts months from 0, so May is passed as 4.
  calendar->set(parsed->year, parsed->month - 1, 1);
  // The formatter takes ownership, hence release, and the calendar is reached through it from here
  // on. Its GMT zone now serves both the conversion and the formatting, so midnight on the first
  // cannot slip into the previous month.
  format.adoptCalendar(calendar.release());
  const UDate date = format.getCalendar()->getTime(status);
  if (U_FAILURE(status)) return std::string(month);
  icu::UnicodeString text;
  format.format(date, text);
  std::string out;
  text.toUTF8String(out);
  return localization::localizeDigits(out, locale);
}

RecapNeighbours recapNeighbours(const std::vector<std::string>& months, const std::optional<std::string>& month) {
  RecapNeighbours out;
  auto it = month ? std::find(months.begin(), months.end(), *month) : months.end();
  if (it == months.end()) {
    // With an empty list both neighbours stay unset.
    if (!months.empty()) out.earlier = months.front();
    return out;
  }
  const auto index = static_cast<std::size_t>(it - months.begin());
  // The list runs newest first, so the next index is the earlier month. In "2024-05", "2024-03",
  // "2024-01", the neighbours of "2024-03" are "2024-01" and "2024-05"; months missing from the
  // list are skipped.
  if (index + 1 < months.size()) out.earlier = months[index + 1];
  if (index > 0) out.later = months[index - 1];
  return out;
}

std::int64_t recapHours(std::int64_t seconds) {
  if (seconds <= 0) return 0;
  // Adding 3599 rounds up: 3600 seconds stay 1 hour, 3601 become 2.
  return (seconds + 3599) / 3600;
}

bool recapHasMonth(const telegram_sources::MonthRecap& recap) {
  return recap.month.has_value() && recap.totalPlays != 0;
}

bool recapHasContent(const telegram_sources::MonthRecap& recap) {
  // Library time alone is enough, even when the month has no plays.
  return recapHasMonth(recap) || recap.librarySeconds != 0;
}

std::string recapShareText(const l10n::AppLocalizations& texts, std::string_view label,
                           const telegram_sources::MonthRecap& recap, const std::vector<library::MediaItem>& tracks) {
  std::string top;
  const std::size_t shown = std::min<std::size_t>(3, tracks.size());
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) top += ", ";
    top += tracks[i].title();
    // A track without an artist is listed by its title alone, with no dangling dash.
    if (!tracks[i].artist().empty()) top += " — " + tracks[i].artist();
  }
  return texts.recapShareMessage(label, texts.monthRecapPlays(recap.totalPlays), top);
}

}  // namespace corvanta::home
