#pragma once

// The rules behind the Home page that need no widgets: its side padding, which lead card and
// which invitations it offers, the news shelf's source counts, and the month recap's label,
// stepping, hours and share link.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/async_value.h"
#include "core/time/date_time.h"
#include "features/library/domain/media_item.h"
#include "features/telegram_sources/domain/source_group.h"
#include "features/telegram_sources/domain/telegram_records.h"

namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::library {
class LibraryState;
}

namespace corvanta::home {

// The page's side margin for the available width: 24 from 600 up, else 16, widened so that the
// content is never wider than 840 and stays centred.
double homeContentPadding(double width);

// The month whose recap the page offers at `now` (read in UTC): the previous month during the
// first seven days of a month, as "YYYY-MM"; none afterwards.
std::optional<std::string> lastMonthToOffer(time::DateTime now);

enum class HomeLeadCard { hero, skeleton, firstRun, shuffle, summary };

struct HomeLeadInput {
  bool playing = false;
  // Null while the library has no value.
  const library::LibraryState* library = nullptr;
  // The library was seen empty since the page began showing this account.
  bool seenEmpty = false;
};
HomeLeadCard homeLeadCard(const HomeLeadInput& input);

// Whether the page invites the user to pick the chats to start with.
bool offersPickerInvite(const library::LibraryState* library, bool online);

// One chat's share of the channel news.
struct SourceCount {
  std::int64_t chatId = 0;
  std::int64_t count = 0;
  std::string title;
  friend bool operator==(const SourceCount&, const SourceCount&) = default;
};
// Up to three sources of the news, most items first (ties keep list order); empty for a single
// source.
std::vector<SourceCount> newMediaBySource(const std::vector<library::MediaItem>& items);
// The channel with the most news (the first met on a tie) when it brought at least three items.
std::optional<SourceCount> biggestChannelDrop(const std::vector<library::MediaItem>& items);

// A shelf hides itself only online, once a list is known and that list is empty.
bool hidesWhenEmpty(const state::AsyncValue<std::vector<library::MediaItem>>& value, bool offline);

// ---- month recap ----

struct RecapMonth {
  int year = 0;
  int month = 0;  // 1 to 12
};
// "YYYY-MM" with a month from 01 to 12; none for any other text.
std::optional<RecapMonth> parseRecapMonth(std::string_view text);

// The month and year in the locale's own words, always on the Gregorian calendar; the text itself
// when it is not a month.
std::string monthLabel(std::string_view month, std::string_view locale);

// The months beside `month` in `months` (newest first). When `month` is not among them, the earlier
// one is the newest of the list and there is no later one.
struct RecapNeighbours {
  std::optional<std::string> earlier;
  std::optional<std::string> later;
};
RecapNeighbours recapNeighbours(const std::vector<std::string>& months, const std::optional<std::string>& month);

// Whole hours, rounded up (1 second is 1 hour).
std::int64_t recapHours(std::int64_t seconds);

// The recap shows more than the empty block.
bool recapHasContent(const telegram_sources::MonthRecap& recap);
// The recap's month has plays to show.
bool recapHasMonth(const telegram_sources::MonthRecap& recap);

// The share text: the month, its plays and the first three tracks.
std::string recapShareText(const l10n::AppLocalizations& texts, std::string_view label,
                           const telegram_sources::MonthRecap& recap, const std::vector<library::MediaItem>& tracks);

}  // namespace corvanta::home
