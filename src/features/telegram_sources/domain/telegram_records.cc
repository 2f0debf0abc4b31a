/*
 * Reads the smaller Telegram answers, each through its own fromJson and independent of the others.
 * The month recap embeds full media records and so depends on TelegramIndexedMedia for them. Some
 * records are filled by position in braces, which ties those lines to the order of the members in
 * the header.
 */
#include "features/telegram_sources/domain/telegram_records.h"

#include "core/json/json_reader.h"

namespace corvanta::telegram_sources {

// Tests whether a change is present, not its value, so an indexing change holding false does
// switch the flag off. An empty Changes gives an equal copy.
ChatIndexStatus ChatIndexStatus::copyWith(const Changes& changes) const {
  Fields f = f_;
  if (changes.indexing) f.indexing = *changes.indexing;
  return ChatIndexStatus(std::move(f));
}

ChatIndexStatus ChatIndexStatus::fromJson(const json::JsonObject& o, std::int64_t requestedChatId) {
  Fields f;
  f.chatId = o.truncatedIntOr("chat_id", requestedChatId);
  f.indexedCount = o.truncatedIntOr("indexed_count", 0);
  f.window = o.truncatedIntOr("window", 0);
  f.lastIndexedAt = readServiceTime(o, "last_indexed_at");
  // A missing flag counts as complete history, as in the Fields initialiser.
  f.historyComplete = o.boolOr("history_complete", true);
  f.indexing = o.boolOr("indexing", false);
  return ChatIndexStatus(std::move(f));
}

MonthRecap MonthRecap::fromJson(const json::JsonObject& o) {
  MonthRecap r;
  r.month = o.optionalString("month");
  r.months = o.requiredArray("months").strings();
  r.totalPlays = o.requiredInt("total_plays");
  for (json::JsonValue v : o.requiredArray("tracks")) {
    auto track = v.asObject();
    // The values follow the member order of RecapTrack.
    r.tracks.push_back(
        RecapTrack{TelegramIndexedMedia::fromJson(track.requiredObject("media")), track.requiredInt("plays")});
  }
  for (json::JsonValue v : o.requiredArray("chats")) {
    auto chat = v.asObject();
    // Chat id and plays are both integers, so swapping them would still compile and silently mix
    // them up.
    r.chats.push_back(RecapChat{chat.requiredInt("chat_id"), chat.requiredInt("plays"), chat.optionalString("title")});
  }
  // The library totals come as a unit: without the object all three stay 0, but once it is there
  // each of them is required.
  if (auto library = o.tryObject("library")) {
    r.librarySeconds = library->requiredInt("library_seconds");
    r.playedSeconds = library->requiredInt("played_seconds");
    r.unplayedTracks = library->requiredInt("unplayed_tracks");
  }
  return r;
}

// There is no value for an unknown reason, so a missing or unfamiliar one reads as notAllowed.
MediaForwardRefusal parseMediaForwardRefusal(std::optional<std::string_view> reason) {
  if (reason == "protected") return MediaForwardRefusal::protected_;
  if (reason == "message_gone") return MediaForwardRefusal::messageGone;
  if (reason == "not_attempted") return MediaForwardRefusal::notAttempted;
  return MediaForwardRefusal::notAllowed;
}

MediaForwardResult MediaForwardResult::fromJson(const json::JsonObject& o) {
  MediaForwardResult r;
  r.deliveredChatIds = o.requiredArray("delivered_chat_ids").ints();
  if (auto failed = o.optionalArray("failed")) {
    for (json::JsonValue v : *failed) {
      auto entry = v.asObject();
      std::int64_t chatId = entry.requiredInt("chat_id");
      // Assigning, where a plain insert would keep the first entry: reasons "protected" and then
      // "message_gone" for chat 7 leave messageGone.
      r.refusals.insert_or_assign(chatId, parseMediaForwardRefusal(textOf(entry.find("reason"))));
    }
  }
  return r;
}

TelegramMediaUpdate TelegramMediaUpdate::fromJson(const json::JsonObject& o) {
  TelegramMediaUpdate u;
  u.state = o.stringOr("state", "disconnected");
  if (auto ids = o.optionalArray("changed_chat_ids")) {
    // The set drops repeats and sorts, so 5, 3, 5 is kept as 3, 5.
    for (std::int64_t id : ids->truncatedInts()) u.changedChatIds.insert(id);
  }
  return u;
}

// The two counts stand on either side of the name, as the members are declared; exchanging them
// would compile without complaint.
ArtistEntry ArtistEntry::fromJson(const json::JsonObject& o) {
  return ArtistEntry{o.requiredInt("media_count"), o.requiredString("name"), o.requiredInt("play_count")};
}

}  // namespace corvanta::telegram_sources
