/*
 * Checks what the support cache writes to the preferences and what it reads back: the
 * conversation, the time last seen and the outbox of pending messages, each under a key ending in
 * the user id. Some tests go through the store both ways, while others put raw text under a key
 * and read it through the store, which pins the key names and the JSON layout. Both ways work on
 * the same prefs_ object, so a flush matters only when the file is opened again.
 */
#include "features/support/data/support_cache_store.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/storage/preferences.h"
#include "features/authentication/application/local_data_wipe.h"
#include "tests/core/async/run_task.h"
#include "tests/support/temp_dir.h"

namespace corvanta::support {
namespace {

class SupportCacheStoreTest : public testing::Test {
 protected:
  template <typename T>
  static T run(async::Task<T> task) {
    return corvanta::test::runTask(std::move(task)).get();
  }
  // For a task without a value, overload resolution prefers this plain function to the template.
  static void run(async::Task<void> task) { corvanta::test::runTask(std::move(task)).get(); }

  // The order of these three members matters: the preferences need the directory's path and the
  // store needs the preferences. Destruction runs the other way, so the directory goes last.
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
  SupportCacheStore store_{prefs_};
};

TEST_F(SupportCacheStoreTest, KeepsTheLastHundredMessagesWithoutTheSyncError) {
  SupportConversation c;
  c.id = "c1";
  // Set only so that its absence after reading proves it was not stored.
  c.syncError = SupportSyncError::unavailable;
  c.status = SupportConversationStatus::closed;
  c.accountUsername = "ann";
  c.lastMessageAt = time::DateTime::utc(time::Instant{std::chrono::seconds(130)});
  c.closedBy = "support";
  c.satisfaction = "good";
  c.waitingSince = time::DateTime::utc(time::Instant{std::chrono::seconds(120)});
  c.targetHours = 24;
  // With 130 messages and room for 100, the oldest 30 are dropped, leaving m31 to m130.
  for (int i = 1; i <= 130; ++i) {
    SupportMessage m;
    m.id = "m" + std::to_string(i);
    m.createdAt = time::DateTime::utc(time::Instant{std::chrono::seconds(i)});
    c.messages.push_back(m);
  }
  run(store_.write("42", c));
  auto back = run(store_.read("42"));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->messages.size(), 100u);
  EXPECT_EQ(back->messages.front().id, "m31");
  EXPECT_EQ(back->messages.back().id, "m130");
  EXPECT_EQ(back->syncError, std::nullopt);
  EXPECT_EQ(run(store_.read("7")), std::nullopt);
  EXPECT_EQ(back->closedBy, "support");
  EXPECT_EQ(back->targetHours, 24);
  // The part a caller passes instead of the whole conversation is stored the same.
  run(store_.write("43", SupportCacheStore::keptPart(c)));
  EXPECT_EQ(run(store_.read("43")), back);

  // Reopening the file: it was written, not only kept in memory.
  run(prefs_->flush());
  // A second Preferences object reads the file itself, so the flush has to come first.
  SupportCacheStore reopened(storage::Preferences::openSync(dir_.file("preferences.json")));
  EXPECT_EQ(run(reopened.read("42")), back);
}

TEST_F(SupportCacheStoreTest, DamagedEntriesReadAsAbsent) {
  for (const char* text : {"not json", "[]", R"({"messages":"x"})"}) {
    prefs_->setString("support_conversation_v1_42", text);
    EXPECT_EQ(run(store_.read("42")), std::nullopt) << text;
  }
  // A value of another type under the key reads as absent too, just like damaged text.
  prefs_->setInt("support_conversation_v1_42", 5);
  EXPECT_EQ(run(store_.read("42")), std::nullopt);

  for (const char* text : {"yesterday", ""}) {
    prefs_->setString("support_seen_v1_42", text);
    EXPECT_EQ(run(store_.readSeenAt("42")), std::nullopt) << text;
  }
  // The time is stored in UTC: 10:00 at +01:00 becomes 09:00, written with milliseconds and a Z.
  run(store_.writeSeenAt("42", *time::parseIso8601("2026-03-02T10:00:00+01:00")));
  EXPECT_EQ(prefs_->getString("support_seen_v1_42"), "2026-03-02T09:00:00.000Z");
  EXPECT_EQ(run(store_.readSeenAt("42")), time::DateTime::utcFromFields(2026, 3, 2, 9));
}

TEST_F(SupportCacheStoreTest, TheOutboxSkipsOnlyTheElementsItCannotRead) {
  struct Case {
    const char* stored;
    std::vector<std::string> bodies;
  };
  // A body alone is enough for an entry, while one without a body, or the number 5, is skipped. In
  // the second case only b has the right type under each key. Text that is no list gives an empty
  // outbox.
  const std::vector<Case> cases = {
      {R"([{"body":"only a body"},{"local_id":"x"},5])", {"only a body"}},
      // A wrong type under one key costs that entry alone, not the rest of the outbox.
      {R"([{"body":"a","has_failed":"yes"},{"body":"b","has_failed":true},{"body":"c","client_message_id":3},{"body":"d","diagnostics":[1]}])",
       {"b"}},
      {R"({"body":"not a list"})", {}},
      {"not json", {}},
  };
  for (const auto& c : cases) {
    prefs_->setString("support_pending_v1_42", c.stored);
    std::vector<std::string> bodies;
    for (const auto& entry : run(store_.readPending("42"))) bodies.push_back(entry.body);
    EXPECT_EQ(bodies, c.bodies) << c.stored;
  }
  // Keys missing from an entry leave the fields at their defaults, so it equals a new message with
  // just the body set.
  prefs_->setString("support_pending_v1_42", R"([{"body":"only a body"}])");
  PendingSupportMessage expected;
  expected.body = "only a body";
  EXPECT_EQ(run(store_.readPending("42")), std::vector<PendingSupportMessage>{expected});
}

TEST_F(SupportCacheStoreTest, TheOutboxRoundTripsAndAnEmptyOneRemovesTheKey) {
  PendingSupportMessage a;
  a.localId = "k1";
  a.clientMessageId = "k1";
  a.body = "First";
  a.diagnostics = SupportDiagnostics(std::make_shared<const nlohmann::ordered_json>(
      nlohmann::ordered_json{{"z", 1.5}, {"a", {{"nested", nullptr}}}, {"list", {true, "x"}}}));
  PendingSupportMessage b;
  b.localId = "k2";
  b.body = "Second";
  b.hasFailed = true;
  b.serverMessageId = "m9";
  run(store_.writePending("42", {a, b}));
  // Comparing the exact text fixes the key order and shows that unset ids and diagnostics are
  // written as null, not left out. The diagnostics keep their own order z, a, list.
  EXPECT_EQ(prefs_->getString("support_pending_v1_42"),
            R"([{"local_id":"k1","client_message_id":"k1","server_message_id":null,"diagnostics":{"z":1.5,"a":{"nested":null},"list":[true,"x"]},"body":"First","has_failed":false},)"
            R"({"local_id":"k2","client_message_id":null,"server_message_id":"m9","diagnostics":null,"body":"Second","has_failed":true}])");
  EXPECT_EQ(run(store_.readPending("42")), (std::vector<PendingSupportMessage>{a, b}));

  // An empty outbox removes the key instead of storing an empty list, and the missing key reads as
  // empty again.
  run(store_.writePending("42", {}));
  EXPECT_FALSE(prefs_->contains("support_pending_v1_42"));
  EXPECT_TRUE(run(store_.readPending("42")).empty());
}

TEST_F(SupportCacheStoreTest, EraseExceptKeepsOnlyTheKeptUsersKeys) {
  // User 420 is here because its id begins with 42: comparing only the start of the id would
  // wrongly keep its keys.
  for (const char* user : {"42", "7", "420"}) {
    run(store_.write(user, SupportConversation{}));
    run(store_.writeSeenAt(user, time::DateTime::utcFromFields(2026, 1, 1)));
    PendingSupportMessage entry;
    entry.body = "x";
    run(store_.writePending(user, {entry}));
  }
  // Belongs to user 7 but has a v2 prefix that this store does not use, so it must survive the
  // erasing.
  prefs_->setString("support_conversation_v2_7", "another store's");
  run(store_.eraseExcept({"42"}));
  std::vector<std::string> expected = {"support_conversation_v1_42", "support_seen_v1_42", "support_pending_v1_42",
                                       "support_conversation_v2_7"};
  // Nine keys were written by the store; the six of users 7 and 420 are gone. The comparison
  // includes the order, which is the order of writing.
  EXPECT_EQ(prefs_->keys(), expected);

  // The sign-in's wipe reaches this store.
  state::ProviderContainer container;
  // Counting catches a store that is registered twice as well as one that is missing, and the cast
  // confirms that the name belongs to the right type.
  int found = 0;
  for (const auto& entry : container.read(authentication::localDataWipeProvider)->stores()) {
    if (entry.name != "SupportCacheStore") continue;
    ++found;
    EXPECT_TRUE(std::dynamic_pointer_cast<SupportCacheStore>(entry.store));
  }
  EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace corvanta::support
