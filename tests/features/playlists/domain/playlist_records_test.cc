/*
 * Feeds short JSON texts to the fromJson readers of the playlist records and compares what comes
 * out, or expects a JsonFormatError. One helper parses the text and hands its root object to a
 * reader, and small wrappers fix the record type. The cases draw the line between input that falls
 * back to a default, such as a missing optional field or an unknown name, and input that fails the
 * read, such as a missing id or a value of the wrong type. The last test covers the exception type
 * and needs no JSON.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/json/json_format_error.h"
#include "core/json/json_reader.h"
#include "features/playlists/domain/playlist.h"
#include "features/playlists/domain/playlist_exception.h"
#include "features/playlists/domain/playlist_item.h"
#include "features/playlists/domain/playlist_results.h"

namespace corvanta::playlists {
namespace {

// The parsed document is destroyed when this returns, so a record must hold copies of what it read
// and no references into it. R cannot be deduced from a lambda passed as a std::function, which is
// why callers spell it out.
template <typename R>
R readPlaylistRecord(const std::string& text, const std::function<R(const json::JsonObject&)>& read) {
  auto document = json::JsonDocument::parse(text);
  return read(document.root().asObject());
}

Playlist playlistOf(const std::string& text) {
  return readPlaylistRecord<Playlist>(text, [](const json::JsonObject& o) { return Playlist::fromJson(o); });
}

PlaylistItem entryOf(const std::string& text) {
  return readPlaylistRecord<PlaylistItem>(text, [](const json::JsonObject& o) { return PlaylistItem::fromJson(o); });
}

// Given to event pages as their time of reading. Being fixed, it lets the fallback for an
// unreadable event time be compared for equality, which the running clock would not.
const time::DateTime kReadAt = time::DateTime::local(time::Instant(std::chrono::seconds(1'700'000'000)));

PlaylistEventPage eventPageOf(const std::string& text) {
  return readPlaylistRecord<PlaylistEventPage>(
      text, [](const json::JsonObject& o) { return PlaylistEventPage::fromJson(o, kReadAt); });
}

TEST(PlaylistRecords, PlaylistsReadTheServiceForm) {
  Playlist full = playlistOf(R"({"id":"p1","name":"Road","item_count":12.9,"kind":"video","type":"partner",
      "total_duration_seconds":3600,"cover_media_ids":["m1","m2"],"updated_at":"2026-03-01T10:00:00Z",
      "partner_status":"active","partner_display_name":"Sara","partner_chat_id":77,"viewer_is_owner":false,
      "unseen_count":3,"unseen_event_count":-2.7,"archive_to_saved":true})");
  // Counts lose their fraction toward zero: 12.9 gives 12, and -2.7 gives -2 where rounding down
  // would give -3.
  EXPECT_EQ(full.itemCount(), 12);
  EXPECT_EQ(full.unseenEventCount(), -2);
  EXPECT_EQ(full.kind(), PlaylistKind::video);
  EXPECT_EQ(full.type(), PlaylistType::partner);
  EXPECT_EQ(full.coverMediaIds(), (std::vector<std::string>{"m1", "m2"}));
  ASSERT_TRUE(full.updatedAt());
  EXPECT_TRUE(full.updatedAt()->isUtc());
  EXPECT_EQ(full.partnerChatId(), 77);
  EXPECT_FALSE(full.viewerIsOwner());
  EXPECT_TRUE(full.archiveToSaved());
  EXPECT_FALSE(full.isAwaitingPartner());

  Playlist bare = playlistOf(R"({"id":"p2","name":"Bare"})");
  // Equality with a playlist built from id and name alone shows that the reader and the
  // constructor share their defaults; the checks after it pin some of them down.
  EXPECT_EQ(bare, Playlist({.id = "p2", .name = "Bare"}));
  EXPECT_TRUE(bare.viewerIsOwner());
  EXPECT_EQ(bare.kind(), PlaylistKind::audio);
  EXPECT_EQ(bare.type(), PlaylistType::private_);

  // The comparisons are exact; an unknown status leaves a partner playlist waiting.
  Playlist odd = playlistOf(R"({"id":"p3","name":"Odd","kind":"VIDEO","type":"Partner","partner_status":"declined"})");
  EXPECT_EQ(odd.kind(), PlaylistKind::audio);
  EXPECT_EQ(odd.type(), PlaylistType::private_);
  EXPECT_FALSE(odd.partnerStatus());
  EXPECT_TRUE(playlistOf(R"({"id":"p","name":"n","type":"partner","partner_status":"declined"})").isAwaitingPartner());

  // Fields that are named are replaced and the others carried over, so id p2 survives without
  // being given.
  EXPECT_EQ(bare.copyWith({.name = "New", .unseenCount = 4}),
            Playlist({.id = "p2", .name = "New", .unseenCount = 4}));
  EXPECT_FALSE(bare == full);
}

TEST(PlaylistRecords, UnreadablePlaylistsFailTheRead) {
  // What fails depends on the field. A partner_chat_id of 5.0 is refused though it is whole, while
  // item_count takes fractions but no text. A kind that is a number fails, whereas an unknown kind
  // name falls back to audio.
  for (const char* text : {R"({"name":"no id"})", R"({"id":"p","name":5})", R"({"id":"p","name":"n","partner_chat_id":5.0})",
                           R"({"id":"p","name":"n","cover_media_ids":["m",1]})", R"({"id":"p","name":"n","item_count":"3"})",
                           R"({"id":"p","name":"n","viewer_is_owner":"yes"})", R"({"id":"p","name":"n","kind":1})",
                           R"({"id":"p","name":"n","updated_at":5})"}) {
    EXPECT_THROW(playlistOf(text), json::JsonFormatError) << text;
  }
  // An unreadable time text is no time, not an error.
  EXPECT_FALSE(playlistOf(R"({"id":"p","name":"n","updated_at":"soon"})").updatedAt());
}

TEST(PlaylistRecords, EntriesReadTheirMediaSourceAndReactions) {
  // Media chat_id takes -100.0, unlike a playlist's partner_chat_id, which refuses 5.0. Position
  // 2.5 and size 1024.9 are cut to 2 and 1024.
  PlaylistItem entry = entryOf(R"({"id":"e1","position":2.5,"media":{"id":"m1","chat_id":-100.0,"title":"Song",
      "kind":"video","message_id":7,"size_bytes":1024.9,"duration_seconds":180,"published_at":"2026-01-02T03:04:05Z",
      "protected":true,"is_favorite":true,"play_count":9},
      "reactions":[{"emoji":"🔥"},{"emoji":"❤","mine":true},{"emoji":"👍","mine":true}],
      "added_at":"2026-01-03T00:00:00","is_archived":true,"source_chat_id":-100,"source_title":"Chat",
      "unavailable_reason":"message_gone"})");
  EXPECT_EQ(entry.position(), 2);
  EXPECT_TRUE(entry.isAvailable());
  EXPECT_EQ(entry.media().id(), "m1");
  EXPECT_EQ(entry.media().chatId(), -100);
  EXPECT_EQ(entry.media().kind(), library::MediaKind::video);
  EXPECT_EQ(entry.media().sizeBytes(), 1024);
  EXPECT_TRUE(entry.media().isProtected());
  EXPECT_EQ(entry.media().playCount(), 0) << "the media rule leaves the play count at its fixed value";
  ASSERT_TRUE(entry.media().publishedAt());
  EXPECT_FALSE(entry.media().publishedAt()->isUtc()) << "media times become local time";
  ASSERT_TRUE(entry.addedAt());
  EXPECT_FALSE(entry.addedAt()->isUtc());
  // Two reactions are marked as mine and the first of them wins; the one before them has no mine
  // flag, which reads as false.
  EXPECT_EQ(entry.myReaction(), "❤");
  EXPECT_EQ(entry.reactions().front(), (PlaylistReaction{"🔥", false}));
  EXPECT_EQ(entry.source(), (PlaylistItemSource{-100, "Chat", std::nullopt}));
  EXPECT_EQ(entry.unavailableReason(), PlaylistItemUnavailableReason::messageGone);

  struct Case {
    const char* json;
    bool available;
    bool hasSource;
  };
  // An is_available flag decides when it is sent, as e3 and e4 show by going against their media.
  // Without it, availability follows the presence of media: e2 has none and is unavailable, e5 has
  // some and is available. A source needs both chat id and title, so e5 and e6 have none.
  for (const Case& c : {Case{R"({"id":"e2"})", false, false},
                        Case{R"({"id":"e3","is_available":true})", true, false},
                        Case{R"({"id":"e4","media":{"id":"m","chat_id":1,"title":"t"},"is_available":false})", false, false},
                        Case{R"({"id":"e5","media":{"id":"m","chat_id":1,"title":"t"},"source_chat_id":5})", true, false},
                        Case{R"({"id":"e6","source_title":"only title"})", false, false},
                        Case{R"({"id":"e7","source_chat_id":5,"source_title":"t","source_kind":"channel"})", false, true}}) {
    PlaylistItem item = entryOf(c.json);
    EXPECT_EQ(item.isAvailable(), c.available) << c.json;
    EXPECT_EQ(item.source().has_value(), c.hasSource) << c.json;
    EXPECT_FALSE(item.myReaction()) << c.json;
  }
  // An entry without media gets a placeholder that borrows the entry's own id, with chat 0 and
  // kind audio, so media() can be read on such entries too.
  PlaylistItem placeholder = entryOf(R"({"id":"e2"})");
  EXPECT_EQ(placeholder.media().id(), "e2");
  EXPECT_EQ(placeholder.media().chatId(), 0);
  EXPECT_EQ(placeholder.media().kind(), library::MediaKind::audio);
  EXPECT_EQ(placeholder.unavailableReason(), PlaylistItemUnavailableReason::unknown);

  // An optional part must be complete once it is present: reactions may be absent, but a reaction
  // needs its emoji and a media object its chat_id.
  for (const char* text : {R"({"id":"e","reactions":[{"mine":true}]})", R"({"id":"e","media":{"id":"m","title":"t"}})",
                           R"({"id":"e","media":{"id":"m","chat_id":1,"title":"t","kind":3}})",
                           R"({"id":"e","is_available":"no"})", R"({"position":1})"}) {
    EXPECT_THROW(entryOf(text), json::JsonFormatError) << text;
  }
}

TEST(PlaylistRecords, PlayableQueueKeepsAvailableEntriesOfTheKind) {
  // e3 has the right kind but is flagged unavailable, and e4 has no media at all. The queue holds
  // media, not entries, and keeps their order, hence v1 and v3.
  std::vector<PlaylistItem> items{
      entryOf(R"({"id":"e1","media":{"id":"v1","chat_id":1,"title":"a","kind":"video"}})"),
      entryOf(R"({"id":"e2","media":{"id":"a1","chat_id":1,"title":"b","kind":"audio"}})"),
      entryOf(R"({"id":"e3","media":{"id":"v2","chat_id":1,"title":"c","kind":"video"},"is_available":false})"),
      entryOf(R"({"id":"e4"})"),
      entryOf(R"({"id":"e5","media":{"id":"v3","chat_id":1,"title":"d","kind":"video"}})")};
  std::vector<std::string> ids;
  for (const auto& m : playableQueue(items, library::MediaKind::video)) ids.push_back(m.id());
  EXPECT_EQ(ids, (std::vector<std::string>{"v1", "v3"}));
}

TEST(PlaylistRecords, EventPagesInvitesListeningAndResults) {
  // The third event has an unfamiliar type and no seq; it is kept as unknown with seq 0 and does
  // not fail the page, so new event types from the service can still be read.
  PlaylistEventPage page = eventPageOf(R"({"items":[
      {"id":"a","seq":9.9,"type":"playlist_renamed","actor_display_name":"Sara","created_at":"yesterday",
       "payload":{"old_name":"A","new_name":"B"}},
      {"id":"b","seq":8,"type":"item_reacted","actor_is_viewer":true,"created_at":"2026-05-01T00:00:00Z","unseen":true,
       "media":{"id":"m","chat_id":1,"title":"t"},"payload":{"emoji":"🔥","seed_count":3}},
      {"id":"c","type":"something_new"}],
      "total":30,"unseen_count":1,"latest_seq":9})");
  ASSERT_EQ(page.events.size(), 3u);
  EXPECT_EQ(page.events[0].seq, 9);
  EXPECT_EQ(page.events[0].type, PlaylistEventType::playlistRenamed);
  EXPECT_EQ(page.events[0].createdAt, kReadAt) << "an unreadable time is the time of reading";
  EXPECT_EQ(page.events[0].newName, "B");
  EXPECT_EQ(page.events[1].emoji, "🔥");
  EXPECT_EQ(page.events[1].seedCount, 3);
  EXPECT_TRUE(page.events[1].createdAt.isUtc());
  ASSERT_TRUE(page.events[1].media);
  EXPECT_EQ(page.events[2].type, PlaylistEventType::unknown);
  EXPECT_EQ(page.events[2].seq, 0);
  EXPECT_EQ(page.total, 30);
  EXPECT_EQ(page.latestSeq, 9);
  EXPECT_TRUE(eventPageOf("{}").events.empty());
  // A single bad event fails the page: one without an id, one whose old_name is a number, one
  // whose payload is an array and not an object.
  for (const char* text : {R"({"items":[{"seq":1}]})", R"({"items":[{"id":"a","payload":{"old_name":1}}]})",
                           R"({"items":[{"id":"a","payload":[]}]})"}) {
    EXPECT_THROW(eventPageOf(text), json::JsonFormatError) << text;
  }

  auto invite = readPlaylistRecord<PartnerInvite>(R"({"id":"i","playlist_id":"p","name":"Ours","owner_telegram_id":12.5})",
                                                  [](const json::JsonObject& o) { return PartnerInvite::fromJson(o); });
  EXPECT_EQ(invite, (PartnerInvite{"i", "p", "Ours", "", 12}));

  auto listening = [](const std::string& text) {
    return readPlaylistRecord<PartnerListening>(text, [](const json::JsonObject& o) { return PartnerListening::fromJson(o); });
  };
  EXPECT_EQ(listening(R"({"mine":true,"partner":true,"visible":true,"yesterday_plays":3})"), (PartnerListening{true, true, 3}));
  // While partner is false the plays are not kept, even with visible true and 3 sent.
  EXPECT_EQ(listening(R"({"mine":true,"partner":false,"visible":true,"yesterday_plays":3})"),
            (PartnerListening{true, false, std::nullopt}));
  EXPECT_THROW(listening(R"({"mine":true,"visible":true})"), json::JsonFormatError);

  auto archive = [](const std::string& text) {
    return readPlaylistRecord<ArchiveResult>(text, [](const json::JsonObject& o) { return ArchiveResult::fromJson(o); });
  };
  EXPECT_EQ(archive(R"({"skipped":[{},{"reason":"protected"}]})"),
            (ArchiveResult{0, {ForwardSkipReason::unknown, ForwardSkipReason::protected_}}));
  // The count comes from the length of items and not from their content, so empty objects will do:
  // 2 and 1 add up to 3. Adding results joins the skip reasons in order, left before right.
  EXPECT_EQ(archive(R"({"items":[{},{}],"skipped":[{"reason":"message_gone"}]})") +
                archive(R"({"items":[{}],"skipped":[{"reason":"not_allowed"}]})"),
            (ArchiveResult{3, {ForwardSkipReason::messageGone, ForwardSkipReason::notAllowed}}));

  auto forward = readPlaylistRecord<ForwardResult>(
      R"({"items":[{"id":"e1"}],"skipped":[{"media_id":"m2","reason":"already_in_playlist"},{"media_id":"m3","reason":"media_outside_shared_chat"},{"media_id":"m4"}]})",
      [](const json::JsonObject& o) { return ForwardResult::fromJson(o); });
  ASSERT_EQ(forward.items.size(), 1u);
  // A skip without a reason is kept as unknown together with its media id, so m4 is still
  // reported.
  EXPECT_EQ(forward.skipped, (std::vector<ForwardSkip>{{"m2", ForwardSkipReason::alreadyInPlaylist},
                                                        {"m3", ForwardSkipReason::outsideSharedChat},
                                                        {"m4", ForwardSkipReason::unknown}}));
}

TEST(PlaylistRecords, TheExceptionNamesItsFailure) {
  PlaylistException error("Playlist not found", PlaylistFailure::notFound);
  EXPECT_EQ(std::string(error.what()), "PlaylistException(PlaylistFailure.notFound): Playlist not found");
  EXPECT_FALSE(error.isNetworkFailure());
  EXPECT_FALSE(error.playlistId());
  // inPlaylist returns an exception with the id added and the failure kept. The id stays out of
  // toString, so both print alike.
  PlaylistException located = error.inPlaylist("p7");
  EXPECT_EQ(located.playlistId(), "p7");
  EXPECT_EQ(located.failure(), PlaylistFailure::notFound);
  EXPECT_EQ(located.toString(), error.toString());
  // Even behind an exception_ptr the answer depends on the failure: connection counts as a network
  // failure, notFound does not.
  EXPECT_TRUE(network::isNetworkFailure(std::make_exception_ptr(PlaylistException("x", PlaylistFailure::connection))));
  EXPECT_FALSE(network::isNetworkFailure(std::make_exception_ptr(error)));
}

}  // namespace
}  // namespace corvanta::playlists
