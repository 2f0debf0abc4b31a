/*
 * Runs the Telegram sources repository against a hosted service and covers searches, paging, sync
 * states, the update stream, forwarding and folder import. The fixture starts a host, signs in and
 * builds the repository on the host's address. Most calls go through run(), which waits for a task
 * and returns its outcome. Some tests also send raw requests, where the query string itself is
 * what matters, or change the host's state to bring about an answer. What a test changes stays
 * within its own host, so the counts start from the same demo data.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "features/consent/data/forward_consent_repository.h"
#include "tests/features/telegram_sources/data/telegram_sources_test_support.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::dev {
namespace {

using telegram_sources::HttpTelegramSourcesRepository;
using telegram_sources::IndexedMediaQuery;

// Gives each test a fresh host with a signed-in token and a repository. Members are initialised in
// the order they are declared, so host_ must stay first: both token_ and repository_ are made from
// it.
class TelegramRoutesTest : public ::testing::Test {
 protected:
  TelegramRoutesTest() : repository_(std::make_shared<HttpTelegramSourcesRepository>(host_.service.baseUrl())) {}
  // Blocks until the task is done and hands back its outcome, so a test can check a failure as a
  // value instead of catching it.
  template <typename T>
  async::Outcome<T> run(async::Task<T> task) {
    return network::test::runTask(std::move(task));
  }

  test::DevServiceHost host_;
  const std::string token_ = host_.signIn();
  std::shared_ptr<HttpTelegramSourcesRepository> repository_;
  async::TaskScope tasks_;
};

// What the queue's suggestion rows and radio send: the artist's own items first (by relevance), only
// the asked kind and no more than the limit.
TEST_F(TelegramRoutesTest, ArtistSearchesRankTheArtistFirstWithinKindAndLimit) {
  IndexedMediaQuery query;
  query.query = "Kite";
  query.kind = telegram_sources::TelegramIndexedMediaKind::audio;
  query.sort = "relevance";
  query.limit = 13;
  auto found = run(repository_->listIndexedMedia(token_, query));
  ASSERT_TRUE(found.ok()) << telegram_sources::test::errorText(found);
  ASSERT_FALSE(found.value->empty());
  EXPECT_LE(found.value->size(), 13u);
  for (const auto& item : *found.value) EXPECT_EQ(item.kind(), telegram_sources::TelegramIndexedMediaKind::audio) << item.id();

  // Only the text changes; kind, sort and the limit of 13 carry over from the first search.
  query.query = "kite theory";
  auto ranked = run(repository_->listIndexedMedia(token_, query));
  ASSERT_TRUE(ranked.ok());
  ASSERT_GE(ranked.value->size(), 2u);
  // Checking the first two places shows a ranking, where one match on top could be chance.
  // Requiring two results beforehand keeps both index reads in range.
  EXPECT_EQ((*ranked.value)[0].fields().artist, std::optional<std::string>("Kite Theory"));
  EXPECT_EQ((*ranked.value)[1].fields().artist, std::optional<std::string>("Kite Theory"));

  query.limit = 1;
  auto one = run(repository_->listIndexedMedia(token_, query));
  ASSERT_TRUE(one.ok());
  // At least two items matched before, so exactly one result means the limit cut the list.
  EXPECT_EQ(one.value->size(), 1u);
}

TEST_F(TelegramRoutesTest, TheDemoLibraryReadsThroughTheClient) {
  auto chats = run(repository_->listChats(token_));
  ASSERT_TRUE(chats.ok()) << telegram_sources::test::errorText(chats);
  EXPECT_GE(chats.value->size(), 5u);
  auto summaries = run(repository_->listSourceSummaries(token_));
  ASSERT_TRUE(summaries.ok()) << telegram_sources::test::errorText(summaries);
  EXPECT_FALSE(summaries.value->items.empty());
  auto groups = run(repository_->listSourceGroups(token_));
  ASSERT_TRUE(groups.ok()) << telegram_sources::test::errorText(groups);
  EXPECT_EQ(groups.value->size(), 2u);

  // Paging by cursor, then a repeated page answered as a delta.
  IndexedMediaQuery first;
  first.limit = 10;
  auto page1 = run(repository_->listIndexedMedia(token_, first));
  ASSERT_TRUE(page1.ok()) << telegram_sources::test::errorText(page1);
  ASSERT_EQ(page1.value->size(), 10u);
  // Same query, shifted by one page: offset 10 with limit 10 must begin with an item other than
  // the first page's first.
  IndexedMediaQuery next = first;
  next.offset = 10;
  auto page2 = run(repository_->listIndexedMedia(token_, next));
  ASSERT_TRUE(page2.ok());
  EXPECT_NE((*page2.value)[0].id(), (*page1.value)[0].id());
  auto again = run(repository_->listIndexedMedia(token_, first));
  ASSERT_TRUE(again.ok()) << telegram_sources::test::errorText(again);
  // However the repeat is answered, the caller must again get the full 10 items, with the same one
  // at index 3.
  ASSERT_EQ(again.value->size(), 10u);
  EXPECT_EQ((*again.value)[3].id(), (*page1.value)[3].id());

  auto search = run(repository_->searchTelegramMedia(token_, "فيروز"));
  ASSERT_TRUE(search.ok());
  EXPECT_FALSE(search.value->empty());

  auto stream = repository_->watchMediaUpdates(token_);
  auto event = run(stream->next());
  ASSERT_TRUE(event.ok()) << telegram_sources::test::errorText(event);
  // The outcome and the optional inside it are separate: the read may succeed and still hold no
  // event, so both are checked before the event is used.
  ASSERT_TRUE(event.value->has_value());
  EXPECT_EQ((*event.value)->state, "connected");
}

TEST_F(TelegramRoutesTest, TheSyncSwitchSetsTheReportedScanState) {
  using telegram_sources::SyncError;
  using telegram_sources::SyncStatus;
  // One row: the switch's text, the status the client should report, and the error that goes with
  // it, if there is one.
  struct Case {
    const char* state;
    SyncStatus status;
    std::optional<SyncError> error;
  };
  // A bare "failed" maps to the general Telegram error, while text after a colon names the error.
  // "rate-limited" is a failure of its own that also carries an end time. "throttled" leaves the
  // reported status ok and refuses only the request to sync.
  for (const Case& c : {Case{"running", SyncStatus::running, std::nullopt},
                        Case{"failed", SyncStatus::failed, SyncError::telegramError},
                        Case{"failed:auth_expired", SyncStatus::failed, SyncError::authExpired},
                        Case{"rate-limited", SyncStatus::failed, SyncError::rateLimited},
                        Case{"throttled", SyncStatus::ok, std::nullopt}}) {
    SCOPED_TRACE(c.state);
    // The switch is changed on the running host, so the same repository sees a new state on every
    // round.
    host_.state.switches.syncState = c.state;
    auto summaries = run(repository_->listSourceSummaries(token_));
    auto synced = run(repository_->syncSources(token_, std::nullopt));
    ASSERT_TRUE(summaries.ok());
    EXPECT_EQ(summaries.value->sync.status(), c.status);
    EXPECT_EQ(summaries.value->sync.dominantError(), c.error);
    EXPECT_EQ(summaries.value->sync.rateLimitedUntil().has_value(), std::string(c.state) == "rate-limited");
    EXPECT_EQ(synced.ok(), std::string(c.state) != "throttled");
  }
}

TEST_F(TelegramRoutesTest, RequestsWithoutATokenAreRefused) {
  auto outcome = run(repository_->listSelectedSources(""));
  auto error = telegram_sources::test::sourcesError(outcome);
  // Checks that there is an error of the expected type before its status code is read through it.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->statusCode(), 401);
}

// What Home's shelves send: the kind of chat, known durations, a time window and the sorts.
TEST_F(TelegramRoutesTest, ShelfListingsFilterAndSortAsTheShelvesAsk) {
  // Returns the ids in the order the service lists them, so the same helper serves the filter
  // checks, which count, and the sort checks, which compare whole sequences.
  const auto ids = [&](const std::string& query) {
    auto reply = host_.send("GET", "/telegram/media?limit=500&" + query, token_);
    EXPECT_EQ(reply.status, 200) << query;
    const auto answer = nlohmann::json::parse(reply.body);
    std::vector<std::string> out;
    for (const auto& item : answer["items"]) out.push_back(item["id"]);
    return out;
  };
  const auto all = ids("");
  const auto channels = ids("category=channels");
  const auto groups = ids("category=groups");
  EXPECT_FALSE(channels.empty());
  EXPECT_LT(channels.size(), all.size());
  // No item may belong to both categories. An empty groups list would pass too, since the loop
  // then has nothing to check.
  for (const auto& id : groups) EXPECT_EQ(std::count(channels.begin(), channels.end(), id), 0) << id;
  EXPECT_LE(ids("known_duration_only=true").size(), all.size());

  // The two bounds are written differently on purpose of the check: one without and one with
  // fractional seconds. Both must parse, and a window this wide must keep every item.
  const auto window = ids("published_after=2000-01-01T00:00:00Z&published_before=2999-01-01T00:00:00.000000Z");
  EXPECT_EQ(window.size(), all.size());
  EXPECT_TRUE(ids("published_after=2999-01-01T00:00:00Z").empty());

  // One seed is one order on every call; another seed reorders.
  const auto seeded = ids("sort=random&seed=7");
  EXPECT_EQ(ids("sort=random&seed=7"), seeded);
  EXPECT_NE(ids("sort=random&seed=8"), seeded);
  // These pairs share one library, so a sort that was ignored would give equal lists and fail
  // here.
  EXPECT_NE(ids("sort=forgotten"), ids("sort=played"));
  EXPECT_NE(ids("sort=unplayed"), ids("sort=played"));
}

// The update stream stays open and names the chat a new item arrived in.
TEST_F(TelegramRoutesTest, TheUpdateStreamStaysOpenAndNamesTheChatOfANewItem) {
  auto stream = repository_->watchMediaUpdates(token_);
  auto first = run(stream->next());
  ASSERT_TRUE(first.ok()) << telegram_sources::test::errorText(first);
  ASSERT_TRUE(first.value->has_value());
  EXPECT_EQ((*first.value)->state, "connected");
  EXPECT_TRUE((*first.value)->changedChatIds.empty());

  // The item is added after the first event was read, so the next event must come from this change
  // and not from connecting.
  auto added = host_.sendControl("POST", "/dev/library/add-demo-item");
  ASSERT_EQ(added.status, 200) << added.body;
  const std::string id = nlohmann::json::parse(added.body)["id"];
  auto next = run(stream->next());
  ASSERT_TRUE(next.ok()) << telegram_sources::test::errorText(next);
  ASSERT_TRUE(next.value->has_value());
  // Exactly the one chat is named, so a listener can refresh that chat without reloading the
  // others.
  EXPECT_EQ((*next.value)->changedChatIds, (std::set<std::int64_t>{-1001}));
  auto listed = host_.send("GET", "/telegram/media?chat_ids=-1001&limit=500", token_);
  EXPECT_NE(listed.body.find(id), std::string::npos);
  // The stream does not end by itself, so the test closes it before the host goes away.
  stream->cancel();
}

}  // namespace
}  // namespace corvanta::dev

namespace corvanta::dev {
namespace {

TEST_F(TelegramRoutesTest, ForwardAsksConsentThenDeliversAndRefuses) {
  const std::string first = "m001";  // the demo library's first item, protected everywhere
  // Without consent the whole call fails, even though this item would be refused anyway: consent
  // is decided before the item is looked at.
  auto before = run(repository_->forwardMedia(token_, {42}, first, ""));
  ASSERT_TRUE(telegram_sources::test::sourcesError(before));
  EXPECT_EQ(telegram_sources::test::sourcesError(before)->failure(), telegram_sources::TelegramSourcesFailure::consentRequired);

  consent::HttpForwardConsentRepository consents(host_.service.baseUrl(), std::make_shared<network::SoupHttpClient>());
  ASSERT_TRUE(run(consents.grant(token_, consent::ForwardConsentScope::mediaForward, 1)).ok());
  // One chat takes the item and the other does not. The call as a whole still succeeds, and the
  // result sorts the chats into delivered and refused.
  auto some = run(repository_->forwardMedia(token_, {42, -1004}, "m002", "hello"));
  ASSERT_TRUE(some.ok()) << telegram_sources::test::errorText(some);
  EXPECT_EQ(some.value->deliveredChatIds, (std::vector<std::int64_t>{42}));
  EXPECT_EQ(some.value->refusals.at(-1004), telegram_sources::MediaForwardRefusal::notAllowed);
  auto none = run(repository_->forwardMedia(token_, {42}, first, ""));
  ASSERT_TRUE(none.ok()) << telegram_sources::test::errorText(none);
  EXPECT_TRUE(none.value->deliveredChatIds.empty());
  // With consent given, the protected item is turned down per chat, so the outcome is ok with
  // nothing delivered and the reason stored under the chat's id.
  EXPECT_EQ(none.value->refusals.at(42), telegram_sources::MediaForwardRefusal::protected_);
}

}  // namespace
}  // namespace corvanta::dev

namespace corvanta::dev {
namespace {

TEST_F(TelegramRoutesTest, FoldersImportAsTelegramGroupsThatCanBeRenamedAndKeptFresh) {
  auto chats = run(repository_->listChats(token_));
  ASSERT_TRUE(chats.ok()) << telegram_sources::test::errorText(chats);
  EXPECT_GE(chats.value->size(), 300u);
  const auto archived = std::count_if(chats.value->begin(), chats.value->end(),
                                      [](const telegram_sources::TelegramChat& c) { return c.isArchived(); });
  EXPECT_GT(archived, 0);

  // Counted before importing, so the check below measures only what the import adds.
  auto before = run(repository_->listSourceGroups(token_));
  ASSERT_TRUE(before.ok());
  ASSERT_TRUE(run(repository_->syncTelegramFolders(token_)).ok());
  ASSERT_TRUE(run(repository_->syncTelegramFolders(token_)).ok());  // importing again replaces them
  auto after = run(repository_->listSourceGroups(token_));
  ASSERT_TRUE(after.ok());
  std::vector<telegram_sources::TelegramSourceGroup> imported;
  for (const auto& g : *after.value)
    if (g.source() == telegram_sources::TelegramSourceGroupSource::telegramImported) imported.push_back(g);
  EXPECT_EQ(imported.size(), 3u);
  // Two imports in a row still add 3 groups, not 6: starting from 2, the list ends at 5.
  EXPECT_EQ(after.value->size(), before.value->size() + 3);

  const std::string id = imported[0].id();
  // Turned on before the update, which sends no sync setting; the flag must still be on in the
  // renamed group.
  ASSERT_TRUE(run(repository_->setSourceGroupSync(token_, true, id)).ok());
  auto renamed = run(repository_->updateSourceGroup(token_, {-1001}, id, "Renamed"));
  ASSERT_TRUE(renamed.ok()) << telegram_sources::test::errorText(renamed);
  EXPECT_EQ(renamed.value->name(), "Renamed");
  EXPECT_TRUE(renamed.value->syncs());
  // The chats sent replace the group's list; they are not added to it.
  EXPECT_EQ(renamed.value->chatIds(), (std::vector<std::int64_t>{-1001}));
}

}  // namespace
}  // namespace corvanta::dev
