/*
 * Feeds small JSON texts to the record types of telegram_sources and checks what they yield. A
 * helper parses a text and hands its root object to the record's fromJson, so a test sees either
 * the finished record or a JsonFormatError. The cases draw the line between input that is
 * tolerated, where an unknown word or an absent option becomes a default, and input that is
 * refused. That line differs from field to field, so a change to a shared reading rule can suit
 * one record and break another.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "features/telegram_sources/domain/source_group.h"
#include "features/telegram_sources/domain/sync_summary.h"
#include "features/telegram_sources/domain/telegram_chat.h"
#include "features/telegram_sources/domain/telegram_indexed_media.h"
#include "features/telegram_sources/domain/telegram_records.h"
#include "tests/support/child_environment.h"

namespace corvanta::telegram_sources {
namespace {

// Keeps a parsed document alive beside the records read from it.
template <class Record, class... Extra>
Record read(const std::string& text, Extra... extra) {
  auto doc = json::JsonDocument::parse(text);
  // The extras follow the object as further arguments, as with the chat id that ChatIndexStatus
  // takes. The document ends with this call, so the returned record must own its strings and
  // lists.
  return Record::fromJson(doc.root().asObject(), extra...);
}

TEST(TelegramChatTest, KindsFlagsAndLastMessageTime) {
  auto chat = read<TelegramChat>(R"({"id":-100777,"title":"Radio Javan","kind":"channel","selected":true,
      "directly_selected":true,"has_app":null,"is_archived":true,"last_message_at":"2024-05-01T10:00:00+02:00"})");
  EXPECT_EQ(chat.id(), -100777);
  EXPECT_EQ(chat.kind(), TelegramChatKind::channel);
  EXPECT_TRUE(chat.selected());
  EXPECT_TRUE(chat.directlySelected());
  EXPECT_FALSE(chat.hasApp());
  EXPECT_TRUE(chat.isArchived());
  ASSERT_TRUE(chat.lastMessageAt());
  // Kept as written: a text with an offset is a UTC time, not turned into local time.
  EXPECT_TRUE(chat.lastMessageAt()->isUtc());
  // 10:00 at an offset of +02:00 is 08:00 UTC.
  EXPECT_EQ(time::toIso8601String(*chat.lastMessageAt()), "2024-05-01T08:00:00.000Z");

  // An unknown word, a null, a number and a wrongly cased name all fall back to group, as does an
  // absent kind below, so an unfamiliar kind does not cost the whole chat.
  for (const char* kind : {R"("supergroup")", "null", "5", R"("Channel")"}) {
    auto c = read<TelegramChat>(std::string(R"({"id":1,"title":"t","kind":)") + kind + "}");
    EXPECT_EQ(c.kind(), TelegramChatKind::group) << kind;
  }
  EXPECT_EQ(read<TelegramChat>(R"({"id":1,"title":"t"})").kind(), TelegramChatKind::group);
  EXPECT_EQ(read<TelegramChat>(R"({"id":1,"title":"t","kind":"private"})").kind(), TelegramChatKind::private_);

  // These fields are strict: an unreadable time, a fractional or quoted id, a missing title, a
  // text for a flag and a number for a time each throw.
  for (const char* bad : {R"({"id":1,"title":"t","last_message_at":"yesterday"})", R"({"id":1.5,"title":"t"})",
                          R"({"id":"1","title":"t"})", R"({"id":1})", R"({"id":1,"title":"t","selected":"yes"})",
                          R"({"id":1,"title":"t","last_message_at":12})"}) {
    EXPECT_THROW(read<TelegramChat>(bad), json::JsonFormatError) << bad;
  }
}

TEST(TelegramChatTest, PageReadsItemsAndCursor) {
  auto page = read<TelegramChatPage>(R"({"items":[{"id":1,"title":"a"},{"id":2,"title":"b"}],"next_cursor":"c2"})");
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.items[1].title(), "b");
  EXPECT_EQ(page.nextCursor, "c2");
  EXPECT_EQ(read<TelegramChatPage>(R"({"items":[],"next_cursor":null})").nextCursor, std::nullopt);
}

TEST(SyncSummaryTest, SummariesAndScanStates) {
  // In a POSIX TZ value the sign counts westward, so IRST-3:30 is three and a half hours ahead of
  // UTC. The local time checks need a fixed zone other than UTC; the test returns when the helper
  // does not confirm this setting.
  if (!corvanta::test::runsWithEnvironment({{"TZ", "IRST-3:30"}})) return;
  auto s = read<SourceSummaries>(R"({"items":[
      {"id":1,"title":"A","kind":"channel","media_count":12,"play_count":3.7,"hidden_from_home":true,
       "latest_media_at":"2024-01-01T00:00:00Z","sync":{"status":"failed","last_success_at":"nope",
       "last_error":"flood","last_attempt_at":"2024-01-01T00:00:00Z","last_media_count":3}},
      {"id":2,"title":"B","media_count":0,"sync":{}},
      {"id":3,"title":"C","media_count":0}],
    "sync":{"status":"running","running_count":2,"failed_count":1.0,"dominant_error":"rate_limited",
            "is_retryable":false,"chats_total":10,"chats_done":4,"items_indexed":900,
            "rate_limited_until":"2024-01-01T12:00:00Z"}})");
  ASSERT_EQ(s.items.size(), 3u);
  const auto& a = s.items[0];
  // Counts drop their fraction: 3.7 becomes 3.
  EXPECT_EQ(a.playCount(), 3);
  EXPECT_TRUE(a.hiddenFromHome());
  ASSERT_TRUE(a.latestMediaAt());
  EXPECT_FALSE(a.latestMediaAt()->isUtc());  // service times become local times
  // The moment must not shift: midnight UTC is 03:30 local time in this zone, yet both instants
  // are equal.
  EXPECT_EQ(a.latestMediaAt()->instant(), time::DateTime::utcFromFields(2024, 1, 1).instant());
  ASSERT_TRUE(a.sync());
  EXPECT_EQ(a.sync()->status(), SyncStatus::failed);
  // The unreadable time "nope" leaves this field empty, whereas an unreadable last_message_at in
  // TelegramChat throws.
  EXPECT_EQ(a.sync()->lastSuccessAt(), std::nullopt);
  // An unlisted code such as "flood" becomes unknown, so the failure still shows; nullopt is kept
  // for no error at all, as in the second item.
  EXPECT_EQ(a.sync()->lastError(), SyncError::unknown);
  ASSERT_TRUE(s.items[1].sync());
  // An empty sync object still counts as a sync and is idle, while the third item, with no sync
  // key, has none.
  EXPECT_EQ(s.items[1].sync()->status(), SyncStatus::idle);
  EXPECT_EQ(s.items[1].sync()->lastError(), std::nullopt);
  EXPECT_EQ(s.items[1].kind(), TelegramChatKind::group);
  EXPECT_FALSE(s.items[2].sync());

  EXPECT_EQ(s.sync.status(), SyncStatus::running);
  EXPECT_EQ(s.sync.runningCount(), 2);
  EXPECT_EQ(s.sync.failedCount(), 1);
  EXPECT_EQ(s.sync.dominantError(), SyncError::rateLimited);
  EXPECT_FALSE(s.sync.isRetryable());
  EXPECT_EQ(s.sync.itemsIndexed(), 900);
  EXPECT_TRUE(s.sync.rateLimitedUntil());

  // A top-level sync that is not an object gives the idle default: zero counts, no error, and
  // retryable.
  for (const char* sync : {R"("running")", "null", "[]"}) {
    auto idle = read<SourceSummaries>(std::string(R"({"items":[],"sync":)") + sync + "}").sync;
    EXPECT_EQ(idle.status(), SyncStatus::idle);
    EXPECT_TRUE(idle.isRetryable());
    EXPECT_EQ(idle.chatsTotal(), 0);
    EXPECT_EQ(idle.dominantError(), std::nullopt);
  }
  EXPECT_THROW(read<SourceSummaries>(R"({"items":[{"id":1,"title":"A"}]})"), json::JsonFormatError);
  EXPECT_THROW(read<SourceSummaries>(R"({"items":[{"id":1,"title":"A","media_count":1,"latest_media_at":5}]})"),
               json::JsonFormatError);
}

TEST(SyncSummaryTest, ErrorCodes) {
  // No code stays no error. Codes match by exact case, so AUTH_EXPIRED is unknown although
  // auth_expired is listed; an unmatched status falls back to idle.
  EXPECT_EQ(syncErrorFrom(std::nullopt), std::nullopt);
  EXPECT_EQ(syncErrorFrom("auth_expired"), SyncError::authExpired);
  EXPECT_EQ(syncErrorFrom("chat_admin_required"), SyncError::chatAdminRequired);
  EXPECT_EQ(syncErrorFrom("interrupted"), SyncError::interrupted);
  EXPECT_EQ(syncErrorFrom("AUTH_EXPIRED"), SyncError::unknown);
  EXPECT_EQ(parseSyncStatus("OK"), SyncStatus::idle);
}

TEST(SourceGroupTest, GroupsAndTheirDefaults) {
  auto g = read<TelegramSourceGroup>(R"({"id":"g1","name":"Favourites","chat_ids":[1,2],"position":3,
      "source":"telegram_imported","content":"query","syncs":false,"default_kind":"private_chats",
      "filters":{"query":"love","kind":"audio","chat_ids":[1.0,2],"sort":"title"}})");
  EXPECT_EQ(g.chatIds(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(g.position(), 3);
  EXPECT_EQ(g.source(), TelegramSourceGroupSource::telegramImported);
  EXPECT_EQ(g.content(), ShelfContent::query);
  EXPECT_FALSE(g.syncs());
  EXPECT_EQ(g.defaultKind(), TelegramDefaultGroupKind::privateChats);
  ASSERT_TRUE(g.filters());
  // The filter's ids were written as 1.0 and 2: a whole number with a decimal point is accepted,
  // while 1.5 in a group's list is refused below.
  EXPECT_EQ(g.filters()->chatIds(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(g.filters()->sort(), "title");

  // Unmatched words fall back one by one: source to custom, content to chats, and "Channels" with
  // its capital to no default kind. An absent syncs means true.
  auto plain = read<TelegramSourceGroup>(R"({"id":"g2","name":"n","chat_ids":[],"source":"imported",
      "content":"songs","default_kind":"Channels"})");
  EXPECT_EQ(plain.source(), TelegramSourceGroupSource::custom);
  EXPECT_EQ(plain.content(), ShelfContent::chats);
  EXPECT_TRUE(plain.syncs());
  EXPECT_EQ(plain.defaultKind(), std::nullopt);
  EXPECT_FALSE(plain.filters());

  // copyWith replaces just the fields that are set; syncs stays false from g and does not return
  // to its default of true.
  auto copy = g.copyWith({.chatIds = std::vector<std::int64_t>{9}});
  EXPECT_EQ(copy.chatIds(), (std::vector<std::int64_t>{9}));
  EXPECT_FALSE(copy.syncs());
  EXPECT_EQ(copy.name(), "Favourites");
  EXPECT_TRUE(g.copyWith({.syncs = true}).syncs());

  // The cases are an absent chat_ids, a fractional id, a quoted id and a numeric group id. One bad
  // id fails the whole group instead of being skipped.
  for (const char* bad : {R"({"id":"g","name":"n"})", R"({"id":"g","name":"n","chat_ids":[1.5]})",
                          R"({"id":"g","name":"n","chat_ids":["1"]})", R"({"id":3,"name":"n","chat_ids":[]})"}) {
    EXPECT_THROW(read<TelegramSourceGroup>(bad), json::JsonFormatError) << bad;
  }
}

TEST(SourceGroupTest, ShelfQueryJsonForm) {
  auto empty = read<ShelfQuery>("{}");
  EXPECT_EQ(empty.query(), std::nullopt);
  EXPECT_TRUE(empty.chatIds().empty());
  EXPECT_FALSE(empty.favoritesOnly());
  EXPECT_EQ(empty.sort(), "recent");
  // Unset fields and an empty chat_ids are left out, but favorites_only and sort are written even
  // at their defaults.
  EXPECT_EQ(empty.toJson().dump(), R"({"favorites_only":false,"sort":"recent"})");
  EXPECT_EQ(ShelfQuery().toJson().dump(), R"({"favorites_only":false,"sort":"recent"})");

  // The keys are given in another order than the expected output has, which shows that the writer
  // fixes the order and not the input.
  auto full = read<ShelfQuery>(R"({"sort":"random","favorites_only":true,"min_duration_seconds":90.9,
      "category":"channels","artist":"Ebi","chat_ids":[3],"kind":"video","query":"شب"})");
  EXPECT_EQ(full.minDurationSeconds(), 90);
  json::JsonTextWriter w;
  full.writeJson(w);
  EXPECT_EQ(w.text(), R"({"query":"شب","kind":"video","chat_ids":[3],"artist":"Ebi","category":"channels",)"
                      R"("min_duration_seconds":90,"favorites_only":true,"sort":"random"})");
  // Reading the written text and writing it again must change nothing. This also holds writeJson
  // and toJson to the same key order.
  EXPECT_EQ(read<ShelfQuery>(w.text()).toJson().dump(), w.text());
}

TEST(TelegramRecordsTest, IndexStatusRecapForwardsUpdatesArtists) {
  // With no chat_id in the object, the id passed by the caller is used.
  auto index = read<ChatIndexStatus>("{}", std::int64_t{42});
  EXPECT_EQ(index.chatId(), 42);
  EXPECT_EQ(index.indexedCount(), 0);
  EXPECT_EQ(index.window(), 0);
  EXPECT_TRUE(index.historyComplete());
  EXPECT_FALSE(index.indexing());
  EXPECT_TRUE(index.copyWith({.indexing = true}).indexing());
  EXPECT_EQ(read<ChatIndexStatus>(R"({"chat_id":7.0,"window":50.5})", std::int64_t{42}).window(), 50);

  auto recap = read<MonthRecap>(R"({"month":"2024-05","months":["2024-04","2024-05"],"total_plays":12,
      "tracks":[{"media":{"id":"m","chat_id":1,"message_id":2,"title":"t","close_match":true},"plays":5}],
      "chats":[{"chat_id":1,"title":null,"plays":12}],"library":"none"})");
  ASSERT_EQ(recap.tracks.size(), 1u);
  // close_match is in the text but ignored here: the media reader was not told to take it up, as
  // it is in the last test.
  EXPECT_FALSE(recap.tracks[0].media.fields().closeMatch);
  EXPECT_EQ(recap.tracks[0].plays, 5);
  EXPECT_EQ(recap.chats[0].title, std::nullopt);
  EXPECT_EQ(recap.librarySeconds, 0);
  EXPECT_THROW(read<MonthRecap>(R"({"months":[],"total_plays":1,"tracks":[],"chats":[],
      "library":{"library_seconds":1}})"), json::JsonFormatError);

  auto forward = read<MediaForwardResult>(R"({"delivered_chat_ids":[1],"failed":[{"chat_id":2,"reason":"protected"},
      {"chat_id":3,"reason":"slow_mode"},{"chat_id":2,"reason":"message_gone"}]})");
  // Chat 2 is listed twice and the later reason wins, message_gone over protected. An unlisted
  // reason such as slow_mode becomes notAllowed.
  EXPECT_EQ(forward.refusals.at(2), MediaForwardRefusal::messageGone);
  EXPECT_EQ(forward.refusals.at(3), MediaForwardRefusal::notAllowed);
  EXPECT_TRUE(read<MediaForwardResult>(R"({"delivered_chat_ids":[]})").refusals.empty());

  auto update = read<TelegramMediaUpdate>(R"({"changed_chat_ids":[5,5.0,7]})");
  EXPECT_EQ(update.state, "disconnected");
  // 5 and 5.0 are the same id and make one entry in the set.
  EXPECT_EQ(update.changedChatIds, (std::set<std::int64_t>{5, 7}));

  auto artist = read<ArtistEntry>(R"({"name":"Ebi","media_count":3,"play_count":9})");
  EXPECT_EQ(artist.name, "Ebi");
  EXPECT_THROW(read<ArtistEntry>(R"({"name":"Ebi","media_count":3})"), json::JsonFormatError);
}

TEST(TelegramIndexedMediaTest, EnumerationsAndStrictTypes) {
  EXPECT_EQ(parseTelegramMediaNameOrigin("file_tags"), TelegramMediaNameOrigin::fileTags);
  EXPECT_EQ(parseTelegramMediaNameOrigin("fileTags"), TelegramMediaNameOrigin::fileTags);
  EXPECT_EQ(parseTelegramMediaNameOrigin("file_name"), TelegramMediaNameOrigin::fileName);
  EXPECT_EQ(parseTelegramMediaNameOrigin("FILE_NAME"), TelegramMediaNameOrigin::unknown);
  EXPECT_EQ(parseTelegramIndexedMediaKind("Video"), TelegramIndexedMediaKind::audio);

  // The object is left open so that withField can append one field and close it.
  const std::string base = R"({"id":"m","chat_id":1,"message_id":2,"title":"t")";
  auto withField = [&](const std::string& field) { return read<TelegramIndexedMedia>(base + "," + field + "}"); };
  // An unreadable date text is dropped, but a value of another type throws.
  EXPECT_EQ(withField(R"("published_at":"not a date")").fields().publishedAt, std::nullopt);
  EXPECT_THROW(withField(R"("published_at":12)"), json::JsonFormatError);
  EXPECT_THROW(withField(R"("size_bytes":1.5)"), json::JsonFormatError);
  // This width drops its fraction, where size_bytes above refuses one.
  EXPECT_EQ(withField(R"("artwork_width":640.7)").fields().artworkWidth, 640);
  EXPECT_THROW(withField(R"("hashtags":["a",1])"), json::JsonFormatError);
  EXPECT_THROW(withField(R"("copies":"2")"), json::JsonFormatError);
  EXPECT_EQ(withField(R"("copies":null)").fields().copies, 1);
  EXPECT_EQ(withField(R"("audio_content_kind":true)").fields().audioContentKind, TelegramAudioContentKind::unknown);
  // Passes true as the second argument, without which close_match stays false. The lambda runs at
  // once and keeps the document alive until the record is built.
  auto listed = [&] {
    auto doc = json::JsonDocument::parse(base + R"(,"close_match":true})");
    return TelegramIndexedMedia::fromJson(doc.root().asObject(), true);
  }();
  EXPECT_TRUE(listed.fields().closeMatch);
  EXPECT_FALSE(withField(R"("close_match":true)").fields().closeMatch);
}

}  // namespace
}  // namespace corvanta::telegram_sources
