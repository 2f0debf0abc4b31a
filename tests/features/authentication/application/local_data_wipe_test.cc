#include "features/authentication/application/local_data_wipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/artwork/artwork_cache.h"
#include "core/state/provider.h"
#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "core/storage/preferences.h"
#include "features/authentication/application/forget_account_state.h"
#include "features/authentication/application/user_parts.h"
#include "core/storage/storage_error.h"
#include "tests/core/async/run_task.h"
#include "tests/core/storage/held_temporary.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace corvanta::authentication {
namespace {

struct Call {
  std::string store;
  storage::KeptUsers kept;
  bool operator==(const Call&) const = default;
};

class RecordingStore final : public storage::LocalUserData {
 public:
  RecordingStore(std::string name, std::vector<Call>* calls, bool fails = false)
      : name_(std::move(name)), calls_(calls), fails_(fails) {}
  async::Task<void> eraseExcept(storage::KeptUsers kept) override {
    calls_->push_back({name_, kept});
    if (fails_) throw storage::StorageError("cannot delete folder");
    co_return;
  }

 private:
  std::string name_;
  std::vector<Call>* calls_;
  bool fails_;
};

TEST(LocalDataWipe, ErasesEveryStoreInOrderAndGoesOnAfterAFailure) {
  std::vector<Call> calls;
  LocalDataWipe wipe({{"A", std::make_shared<RecordingStore>("A", &calls)},
                      {"B", std::make_shared<RecordingStore>("B", &calls, true)},
                      {"C", std::make_shared<RecordingStore>("C", &calls)}});
  corvanta::test::runTask(wipe.exceptFor("u1")).get();
  EXPECT_EQ(calls, (std::vector<Call>{{"A", {"u1"}}, {"B", {"u1"}}, {"C", {"u1"}}}));
  // Erasing everyone's data (sign-out) runs every store too, then says that something stayed.
  calls.clear();
  auto everything = corvanta::test::runTask(wipe.everything());
  EXPECT_EQ(calls, (std::vector<Call>{{"A", {}}, {"B", {}}, {"C", {}}}));
  EXPECT_THROW(everything.get(), storage::StorageError);
}

TEST(LocalDataWipe, TheApplicationsWipeKnowsTheFixedListOfStores) {
  state::ProviderContainer container;
  const auto& wipe = container.read(localDataWipeProvider);
  std::vector<std::string> names;
  for (const auto& entry : wipe->stores()) {
    names.push_back(entry.name);
    EXPECT_TRUE(entry.store) << entry.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "PendingLinkStore", "OfflineMediaCache", "ArtworkCache", "TelemetryService", "CrashReporter",
                       "SearchHistoryStore", "RecentPlaysStore", "WeeklyListeningStore", "HomeLayoutStore",
                       "HomeStore", "HomeSnapshotStore", "SharedOfflineLibraryStore", "PlaylistCacheStore",
                       "SupportCacheStore", "SharedPlaybackPreferences", "SharedDownloadSettings",
                       "SharedAppearancePreferences", "PendingSettingsStore", "DeviceIdentityStore",
                       "ReleasedVotePromptStore"}));
}

// The names of the application's parts that keep data on disk, in the registry's order.
const state::Provider<std::vector<std::string>> partsOnDisk([](state::Ref& ref) {
  std::vector<std::string> names;
  for (const auto& part : userParts().all())
    if (part.erase(ref)) names.push_back(part.name);
  return names;
});

// Every part states its erase on disk and its forgetting in memory; the wipe erases exactly the
// parts that keep data on disk, in its fixed order; a name without a part stops loudly.
TEST(UserParts, EveryPartHasBothHalvesAndTheWipeErasesExactlyThoseOnDisk) {
  UserParts parts;
  EXPECT_THROW(parts.add({"NoErase", nullptr, nothingInMemory()}), std::logic_error);
  EXPECT_THROW(parts.add({"NoForgetting", nothingOnDisk(), nullptr}), std::logic_error);
  parts.add({"Store", nothingOnDisk(), nothingInMemory()});
  EXPECT_THROW(parts.add({"Store", nothingOnDisk(), nothingInMemory()}), std::logic_error);
  EXPECT_THROW(parts.named("NoSuchStore"), std::logic_error);

  for (const auto& part : userParts().all()) {
    EXPECT_TRUE(part.erase) << part.name;
    EXPECT_TRUE(part.forget) << part.name;
  }
  state::ProviderContainer container;
  EXPECT_EQ(container.read(partsOnDisk), localDataWipeStoreNames());

  // A part whose forgetting fails keeps none of the others from forgetting; the first failure is
  // passed on once all have run.
  std::vector<std::string> forgot;
  UserParts failing;
  for (const std::string name : {"A", "B", "C", "D"}) {
    failing.add({name, nothingOnDisk(), [name, &forgot](state::ProviderContainer&, const storage::KeptUsers&) {
                   forgot.push_back(name);
                   if (name == "B" || name == "C") throw std::runtime_error(name + " failed");
                 }});
  }
  try {
    failing.forget(container, {});
    ADD_FAILURE() << "the failure was not passed on";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "B failed");
  }
  EXPECT_EQ(forgot, (std::vector<std::string>{"A", "B", "C", "D"}));
  // Nothing of an account built yet: forgetting it does nothing and fails nowhere.
  EXPECT_NO_THROW(forgetAccountState(container));
}

// Copies that cut-off writes left beside the application's files (the preferences' holds every
// user's keys, the session's the tokens) go with a sign-out's wipe and with a sign-in's, however
// young. One that a writer holds is another process's write under way and stays, however old.
TEST(LocalDataWipe, TheApplicationsWipeRemovesTheCopiesCutOffWritesLeft) {
  corvanta::test::TempDir profile;
  storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(profile.path()));
  storage::Preferences::setShared(nullptr);
  const std::vector<std::string> leftovers = {"data/preferences.json.tmp-Ab12Cd", "data/session/session.json.tmp-x9Y8z7",
                                              "data/home-snapshots/u2/snapshots.json.tmp-000000"};
  const std::string underWay = "data/preferences.json.tmp-Fr35h1";
  {
    state::ProviderContainer registry;
    auto wipe = registry.read(localDataWipeProvider);
    for (bool signOut : {true, false}) {
      SCOPED_TRACE(signOut ? "sign-out" : "sign-in");
      const auto longAgo =
          std::filesystem::file_time_type::clock::now() - storage::kLeftoverAge - std::chrono::seconds(1);
      for (const auto& file : leftovers) profile.write(file, "{\"playback.queue.u1\":\"...\"}");
      std::filesystem::last_write_time(profile.file(leftovers[1]), longAgo);
      profile.write(underWay, "{}");
      std::filesystem::last_write_time(profile.file(underWay), longAgo);
      corvanta::test::HeldTemporary held(profile.file(underWay));
      EXPECT_TRUE(corvanta::test::runTask(signOut ? wipe->everything() : wipe->exceptFor("u2")).ok());
      for (const auto& file : leftovers) EXPECT_FALSE(profile.exists(file)) << file;
      EXPECT_TRUE(profile.exists(underWay));
    }
  }
  storage::Preferences::setShared(nullptr);
  storage::AppDirectories::resetCurrent();
}

async::Task<std::string> aToken() { co_return std::string("tok"); }

// A cover the program is downloading (for a screen, or for the desktop's media controls) when its
// user signs out: the server holds the answer until the sign-out's wipe is over. Nothing of the
// user is written after it, and nothing of theirs is loaded before a sign-in keeps them again.
TEST(LocalDataWipe, ACoverDownloadHeldAcrossASignOutWritesNothingOfTheUser) {
  corvanta::test::TempDir profile;
  storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(profile.path()));
  storage::Preferences::setShared(nullptr);
  corvanta::test::TestHttpServer server;
  const std::string path = "/api/v1/telegram/media/m1/artwork";
  server.on("GET", path, corvanta::test::ScriptedResponse::withMode(corvanta::test::ScriptedResponse::Mode::held, "JPEG"));
  const std::string folder = profile.path() + "/cache/artwork/u1";
  {
    state::ProviderContainer registry;
    auto cache = registry.read(artwork::artworkCacheProvider);
    std::optional<artwork::ArtworkFile> cover;
    async::TaskScope scope;
    async::spawn(scope, cache->load("media-m1", aToken, server.url(path), "u1"),
                 [&cover](async::Outcome<artwork::ArtworkFile> o) { cover = o.get(); });
    ASSERT_TRUE(corvanta::test::runUntil([&] { return server.count("GET", path) == 1; })) << "no download began";

    auto wipe = corvanta::test::runTask(registry.read(localDataWipeProvider)->everything());
    EXPECT_TRUE(wipe.ok());
    EXPECT_EQ(server.release(path), 1);
    ASSERT_TRUE(corvanta::test::runUntil([&] { return cover.has_value(); })) << "the load never ended";
    EXPECT_EQ(*cover, std::nullopt);
    corvanta::test::drainMainLoop();
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the cover was written after the wipe";

    // A screen of the user still going away asks again: nothing is fetched or written for them.
    EXPECT_EQ(corvanta::test::runTask(cache->load("media-m1", aToken, server.url(path), "u1")).get(), std::nullopt);
    EXPECT_EQ(server.count("GET", path), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder));

    // The user signs in again: their covers load as before.
    server.on("GET", path, corvanta::test::ScriptedResponse::json(200, "JPEG"));
    ASSERT_TRUE(corvanta::test::runTask(registry.read(localDataWipeProvider)->exceptFor("u1")).ok());
    EXPECT_EQ(corvanta::test::runTask(cache->load("media-m1", aToken, server.url(path), "u1")).get(),
              folder + "/media-m1.jpg");
  }
  storage::Preferences::setShared(nullptr);
  storage::AppDirectories::resetCurrent();
}

}  // namespace
}  // namespace corvanta::authentication
