/*
 * Checks the life of a link that waits until it can be opened: stored with an owner and an expiry
 * time, restored by a new controller, bound to a user, and erased. The fixture wires a real store
 * over a preferences file in a temporary directory to a fake clock and a fake sign-in lookup. The
 * controller updates its state at once but learns the user and writes to the store asynchronously,
 * so the tests call settle() before they look at stored data. The user must be set before the
 * controller is made or the link received.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/async/fake_clock.h"
#include "core/navigation/incoming_link_controller.h"
#include "core/navigation/pending_link_store.h"
#include "core/storage/preferences.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::navigation {
namespace {

using Json = nlohmann::json;
constexpr const char* kMedia = "corvanta://open/media/3f2504e0-4f89-11d3-9a0c-0305e82c3301";

class PendingLinkTest : public testing::Test {
 protected:
  // The override refers to clock_, which must therefore be declared before it.
  PendingLinkTest() : useClock_(clock_) {}

  // The callback holds a pointer to the fixture, so a controller must not outlive it. The tests
  // keep it in a local variable, which is destroyed earlier.
  std::unique_ptr<IncomingLinkController> makeController() {
    return std::make_unique<IncomingLinkController>(store_, [this]() { return signedIn(this); });
  }
  // Static, with the fixture as a parameter, because a coroutine copies its parameters into its
  // frame. Captures of a coroutine lambda would live in the lambda object and could be gone by the
  // time it resumes.
  static async::Task<std::optional<std::string>> signedIn(PendingLinkTest* self) {
    if (self->holdUser_) {
      // Keeps the completion in userGate_, so the coroutine sleeps until a test resolves it. user_
      // is read after that and shows its value at that later moment.
      auto start = [self](async::Completion<void> c) { self->userGate_.emplace(std::move(c)); };
      co_await async::fromCallback<void>(start);
    }
    co_return self->user_;
  }
  // A read drops broken and expired entries, so settle() can itself remove one. A failed ASSERT
  // leaves this helper and not the test that called it.
  void settle() {
    ASSERT_TRUE(corvanta::test::runTask(store_->read()).ok());
    corvanta::test::drainMainLoop();
  }
  // A missing entry is returned as JSON null.
  Json stored() const {
    auto text = prefs_->getString(PendingLinkStore::kKey);
    return text ? Json::parse(*text) : Json();
  }
  std::int64_t nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch()).count();
  }

  async::FakeClock clock_;
  async::ScopedClockOverride useClock_;
  corvanta::test::TempDir dir_;
  // Order matters from here on: the file lies in dir_, and store_ is built on prefs_. Destruction
  // runs backwards, so the directory goes after both.
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
  std::shared_ptr<PendingLinkStore> store_ = std::make_shared<PendingLinkStore>(prefs_);
  std::optional<std::string> user_;
  bool holdUser_ = false;
  // Being filled is also the signal that a lookup has reached its waiting point.
  std::optional<async::Completion<void>> userGate_;
};

TEST_F(PendingLinkTest, StoresTheLinkForAnHourAndDropsBrokenOrExpiredEntries) {
  ASSERT_TRUE(corvanta::test::runTask(store_->save(std::string(kMedia), std::string("u1"))).ok());
  // The expiry is stored as an absolute time in milliseconds: one hour is 3600 * 1000 = 3600000.
  EXPECT_EQ(stored(), (Json{{"uri", kMedia}, {"user", "u1"}, {"expires", nowMs() + 3600000}}));
  auto read = corvanta::test::runTask(store_->read());
  // There are two layers: the read may fail, and a successful read may still find no link.
  ASSERT_TRUE(read.ok() && *read.value);
  EXPECT_EQ((*read.value)->userId, "u1");

  // Exactly one hour later the link is already expired, so the last valid moment lies before the
  // limit.
  clock_.advance(std::chrono::seconds(3600));
  read = corvanta::test::runTask(store_->read());
  EXPECT_FALSE(*read.value) << "expired at the hour";
  EXPECT_FALSE(prefs_->contains(PendingLinkStore::kKey));

  // One JSON text has the wrong top-level type and one is cut off. The others have one field of
  // the wrong type each, and the key must be gone after every read.
  for (const char* broken : {"[]", "{", R"({"uri":"x","user":null,"expires":"1"})", R"({"uri":5,"user":null,"expires":99999999999999})",
                             R"({"uri":"x","user":7,"expires":99999999999999})"}) {
    prefs_->setString(PendingLinkStore::kKey, broken);
    EXPECT_FALSE(*corvanta::test::runTask(store_->read()).value) << broken;
    EXPECT_FALSE(prefs_->contains(PendingLinkStore::kKey)) << broken;
  }
}

TEST_F(PendingLinkTest, ErasureKeepsALinkOnlyForAKeptOrUnknownUser) {
  struct Case {
    std::optional<std::string> owner;
    storage::KeptUsers kept;
    bool stays;
  };
  // A link without an owner stays as long as any user is kept, since it may be theirs. With no
  // kept users it goes too.
  const Case cases[] = {
      {std::nullopt, {}, false}, {std::nullopt, {"u1"}, true}, {"u1", {"u1"}, true}, {"u2", {"u1"}, false}, {"u1", {}, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(corvanta::test::runTask(store_->save(std::string(kMedia), c.owner)).ok());
    ASSERT_TRUE(corvanta::test::runTask(store_->eraseExcept(c.kept)).ok());
    EXPECT_EQ(prefs_->contains(PendingLinkStore::kKey), c.stays) << c.owner.value_or("none");
  }
}

TEST_F(PendingLinkTest, AReceivedLinkIsBoundToWhoeverIsSignedInAndExpiresAfterAnHour) {
  auto controller = makeController();
  settle();
  EXPECT_FALSE(controller->receive("corvanta://open/Library"));
  EXPECT_FALSE(controller->state());

  user_ = "u1";
  // The destination is there right after receive(), while the owner is checked after settle()
  // because the lookup is asynchronous.
  ASSERT_TRUE(controller->receive(kMedia));
  EXPECT_EQ(controller->state()->destination, LinkDestination::media);
  settle();
  EXPECT_EQ(controller->boundUser(), "u1");
  EXPECT_EQ(stored()["user"], "u1");
  EXPECT_TRUE(controller->belongsTo("u1"));
  EXPECT_FALSE(controller->belongsTo("u2"));
  EXPECT_FALSE(controller->receive("https://example.com/x")) << "a refused link leaves the pending one";
  EXPECT_EQ(controller->state()->destination, LinkDestination::media);

  clock_.advance(std::chrono::seconds(3599));
  EXPECT_TRUE(controller->belongsTo("u1"));
  // 3599 + 1 seconds reaches the hour, and belongsTo() turns false without a clear() or a new
  // read.
  clock_.advance(std::chrono::seconds(1));
  EXPECT_FALSE(controller->belongsTo("u1"));

  controller->clear();
  settle();
  EXPECT_FALSE(controller->state());
  EXPECT_FALSE(prefs_->contains(PendingLinkStore::kKey));
}

TEST_F(PendingLinkTest, ALinkBeforeSignInBelongsToTheNextUserAndSurvivesARestartAfterBind) {
  auto controller = makeController();
  settle();
  ASSERT_TRUE(controller->receive("https://t.me/durov/12"));
  settle();
  EXPECT_TRUE(stored()["user"].is_null());
  // Without an owner the link answers yes to every user id, until bind() fixes it to one.
  EXPECT_TRUE(controller->belongsTo("anyone"));
  controller->bind("u7");
  settle();
  EXPECT_EQ(stored()["user"], "u7");

  user_ = "u7";
  // Stands for a restart: the new controller knows nothing but what the store holds. user_ is set
  // first because the restore compares it with the stored owner.
  controller = makeController();
  settle();
  ASSERT_TRUE(controller->state());
  EXPECT_EQ(controller->state()->destination, LinkDestination::message);
  EXPECT_EQ(controller->state()->id, "https://t.me/durov/12");
  EXPECT_TRUE(controller->belongsTo("u7"));
}

TEST_F(PendingLinkTest, ARestoreForAnotherUserErasesTheLink) {
  ASSERT_TRUE(corvanta::test::runTask(store_->save(std::string(kMedia), std::string("u1"))).ok());
  user_ = "u2";
  auto controller = makeController();
  settle();
  EXPECT_FALSE(controller->state());
  EXPECT_FALSE(prefs_->contains(PendingLinkStore::kKey));
}

TEST_F(PendingLinkTest, ALinkReceivedWhileTheRestoreWaitsWins) {
  ASSERT_TRUE(corvanta::test::runTask(store_->save(std::string("corvanta://open/library"), std::nullopt)).ok());
  holdUser_ = true;
  auto controller = makeController();
  // Waits until the restore is held inside the user lookup, so that the new link really arrives in
  // the middle of it.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return userGate_.has_value(); }));
  // Must come before receive(), which looks up the user as well. A second held lookup would
  // replace userGate_ and lose the completion of the first.
  holdUser_ = false;
  ASSERT_TRUE(controller->receive("corvanta://open/sign-in"));
  // Lets the old restore run on; it must overwrite neither the state nor the stored entry.
  userGate_->resolve();
  settle();
  EXPECT_EQ(controller->state()->destination, LinkDestination::signIn);
  EXPECT_EQ(stored()["uri"], "corvanta://open/sign-in");
}

}  // namespace
}  // namespace corvanta::navigation
