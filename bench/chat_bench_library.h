#pragma once

// The library of the chats overview's benchmarks: n chats with summaries, titles in Latin and
// Persian, of the three kinds in turn, one in fifty archived.

#include <chrono>
#include <string>

#include "features/library/domain/library_state.h"

namespace corvanta::bench {

// `countOffset` != 0 is a library update: chat 5 got new media (its count and time change, so it
// also moves to the top under the recent sort).
inline library::LibraryState chatBenchLibrary(int n, int countOffset = 0) {
  namespace ts = telegram_sources;
  library::LibraryState::Fields fields;
  for (int i = 0; i < n; ++i) {
    std::string title = (i % 3 == 0 ? "Jazz Club " : i % 3 == 1 ? "\u0645\u0648\u0633\u06cc\u0642\u06cc " : "Radio ") +
                        std::to_string(i);
    const int seconds = i == 5 && countOffset != 0 ? 1'000'000 : (i * 7919) % 1'000'000;
    const auto when = time::DateTime::utc(time::Instant(std::chrono::seconds(1'700'000'000 + seconds)));
    fields.allChats.emplace_back(ts::TelegramChat::Fields{
        .id = i, .title = title, .kind = static_cast<ts::TelegramChatKind>(i % 3), .isArchived = i % 50 == 0});
    fields.chatSummaries.emplace_back(ts::TelegramChatSummary::Fields{
        .id = i, .title = title, .mediaCount = (i * 31) % 400 + (i == 5 ? countOffset : 0), .latestMediaAt = when});
  }
  return library::LibraryState(std::move(fields));
}

}  // namespace corvanta::bench
