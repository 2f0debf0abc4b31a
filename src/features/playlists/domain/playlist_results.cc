/*
 * Reads the smaller answers of the playlist service from JSON into plain value records. Page and
 * batch readers walk their arrays and hand each element to the reader of the single record, so a
 * feed page goes through PlaylistEvent::fromJson and a filing answer through
 * PlaylistItem::fromJson and ForwardSkip::fromJson. Texts for event types and skip reasons that
 * are not in the lists here become unknown rather than an error, which lets the rest of an answer
 * still be read. Optional arrays that are absent leave the record's list empty.
 */
#include "features/playlists/domain/playlist_results.h"

#include "core/json/json_reader.h"
#include "features/playlists/domain/playlist.h"
#include "features/playlists/domain/playlist_item.h"

namespace corvanta::playlists {

// A missing type matches none of the texts, because an empty optional equals no value, and so
// becomes unknown.
PlaylistEventType parsePlaylistEventType(std::optional<std::string_view> text) {
  if (text == "playlist_created") return PlaylistEventType::playlistCreated;
  if (text == "playlist_renamed") return PlaylistEventType::playlistRenamed;
  if (text == "item_added") return PlaylistEventType::itemAdded;
  if (text == "item_removed") return PlaylistEventType::itemRemoved;
  if (text == "items_reordered") return PlaylistEventType::itemsReordered;
  if (text == "partner_joined") return PlaylistEventType::partnerJoined;
  if (text == "partner_left") return PlaylistEventType::partnerLeft;
  if (text == "item_reacted") return PlaylistEventType::itemReacted;
  return PlaylistEventType::unknown;
}

// Shared by ForwardSkip and ArchiveResult, so a text added here takes effect in both.
ForwardSkipReason parseForwardSkipReason(std::optional<std::string_view> text) {
  if (text == "protected") return ForwardSkipReason::protected_;
  if (text == "not_allowed") return ForwardSkipReason::notAllowed;
  if (text == "message_gone") return ForwardSkipReason::messageGone;
  if (text == "already_in_playlist") return ForwardSkipReason::alreadyInPlaylist;
  if (text == "media_has_no_file_id") return ForwardSkipReason::noFileId;
  if (text == "media_not_found") return ForwardSkipReason::notFound;
  if (text == "media_kind_mismatch") return ForwardSkipReason::kindMismatch;
  if (text == "media_outside_shared_chat") return ForwardSkipReason::outsideSharedChat;
  return ForwardSkipReason::unknown;
}

// Most keys may be missing and then keep a default; an absent "payload" leaves the name, count and
// emoji empty.
PlaylistEvent PlaylistEvent::fromJson(const json::JsonObject& o, time::DateTime readAt) {
  PlaylistEvent e;
  // Called for its check alone: the event does not keep the id.
  o.requiredString("id");
  e.seq = o.truncatedIntOr("seq", 0);
  auto type = o.optionalString("type");
  e.type = parsePlaylistEventType(type);
  e.actorDisplayName = o.stringOr("actor_display_name", "");
  e.actorIsViewer = o.boolOr("actor_is_viewer", false);
  e.createdAt = readPlaylistTime(o, "created_at").value_or(readAt);
  e.unseen = o.boolOr("unseen", false);
  if (auto media = o.optionalObject("media")) e.media = playlistMediaFromJson(*media);
  if (auto payload = o.optionalObject("payload")) {
    payload->optionalString("old_name");
    e.newName = payload->optionalString("new_name");
    e.seedCount = payload->optionalTruncatedInt("seed_count");
    e.emoji = payload->optionalString("emoji");
  }
  return e;
}

PlaylistEventPage PlaylistEventPage::fromJson(const json::JsonObject& o, time::DateTime readAt) {
  PlaylistEventPage page;
  if (auto items = o.optionalArray("items")) {
    // Every event of the page gets the same readAt, so events without a usable time share one
    // time.
    for (json::JsonValue v : *items) page.events.push_back(PlaylistEvent::fromJson(v.asObject(), readAt));
  }
  page.total = o.truncatedIntOr("total", 0);
  page.unseenCount = o.truncatedIntOr("unseen_count", 0);
  page.latestSeq = o.optionalTruncatedInt("latest_seq");
  return page;
}

// The id, playlist id and name are read as required; the owner's name and id fall back to an empty
// text and 0.
PartnerInvite PartnerInvite::fromJson(const json::JsonObject& o) {
  PartnerInvite invite;
  invite.id = o.requiredString("id");
  invite.playlistId = o.requiredString("playlist_id");
  invite.name = o.requiredString("name");
  invite.ownerDisplayName = o.stringOr("owner_display_name", "");
  invite.ownerTelegramId = o.truncatedIntOr("owner_telegram_id", 0);
  return invite;
}

PartnerListening PartnerListening::fromJson(const json::JsonObject& o) {
  PartnerListening listening;
  listening.mine = o.requiredBool("mine");
  bool partner = o.requiredBool("partner");
  // Needs all three: with mine true, partner false and "visible" true the result is still false. A
  // missing "visible" counts as false.
  listening.visible = listening.mine && partner && o.boolOr("visible", false);
  // Read only when visible, so a count sent despite a missing opt-in never reaches the record.
  if (listening.visible) listening.yesterdayPlays = o.optionalTruncatedInt("yesterday_plays");
  return listening;
}

PlaylistMembership PlaylistMembership::fromJson(const json::JsonObject& o) {
  return {.playlistId = o.requiredString("playlist_id"), .itemId = o.requiredString("item_id")};
}

ForwardSkip ForwardSkip::fromJson(const json::JsonObject& o) {
  ForwardSkip skip;
  skip.mediaId = o.requiredString("media_id");
  auto reason = o.optionalString("reason");
  skip.reason = parseForwardSkipReason(reason);
  return skip;
}

// Items and refusals are read independently; either array may be absent.
ForwardResult ForwardResult::fromJson(const json::JsonObject& o) {
  ForwardResult result;
  if (auto items = o.optionalArray("items")) {
    for (json::JsonValue v : *items) result.items.push_back(PlaylistItem::fromJson(v.asObject()));
  }
  if (auto skipped = o.optionalArray("skipped")) {
    for (json::JsonValue v : *skipped) result.skipped.push_back(ForwardSkip::fromJson(v.asObject()));
  }
  return result;
}

ArchiveResult ArchiveResult::fromJson(const json::JsonObject& o) {
  ArchiveResult result;
  // Only the number of entries is kept; the entries themselves are not parsed, so their content
  // cannot make this reading fail.
  if (auto items = o.optionalArray("items")) result.archived = static_cast<std::int64_t>(items->size());
  if (auto skipped = o.optionalArray("skipped")) {
    for (json::JsonValue v : *skipped) {
      // The media id of a skipped entry is dropped here, unlike in ForwardResult, and a missing
      // reason is kept as unknown so that the list has one element per refusal.
      auto reason = v.asObject().optionalString("reason");
      result.skipped.push_back(parseForwardSkipReason(reason));
    }
  }
  return result;
}

// Lets the answers of several batches be added up: 3 archived with one refusal plus 2 archived
// with two refusals gives 5 archived and three refusals. Duplicate reasons are kept, and the order
// of the operands decides the order of the list.
ArchiveResult operator+(const ArchiveResult& left, const ArchiveResult& right) {
  ArchiveResult sum{.archived = left.archived + right.archived, .skipped = left.skipped};
  sum.skipped.insert(sum.skipped.end(), right.skipped.begin(), right.skipped.end());
  return sum;
}

// Both counts are required: a default of 0 would look like a real answer.
PlaylistQueryAddResult PlaylistQueryAddResult::fromJson(const json::JsonObject& o) {
  return {.added = o.requiredTruncatedInt("added"), .skipped = o.requiredTruncatedInt("skipped")};
}

PlaylistSendResult PlaylistSendResult::fromJson(const json::JsonObject& o) {
  PlaylistSendResult result;
  result.sent = o.requiredTruncatedInt("sent");
  result.skipped = o.requiredTruncatedInt("skipped");
  result.notAttempted = o.requiredTruncatedInt("not_attempted");
  auto refused = o.requiredObject("refused");
  for (const auto& [reason, count] : refused.fields()) {
    (void)reason;
    // The reasons are dropped and their counts added: {"protected": 2, "not_allowed": 1} gives 3,
    // and an empty object gives 0.
    result.refused += count.asTruncatedInt();
  }
  return result;
}

MembershipCounts membershipCountsFromJson(const json::JsonObject& o) {
  MembershipCounts counts;
  for (const auto& [mediaId, count] : o.requiredObject("counts").fields()) {
    // The key is copied into an owned string, since the map outlives the JSON document it was read
    // from.
    counts[std::string(mediaId)] = count.asTruncatedInt();
  }
  return counts;
}

}  // namespace corvanta::playlists
