#include "features/authentication/application/local_data_wipe.h"

#include <gtest/gtest.h>

#include "core/state/provider.h"
#include "features/authentication/application/forget_account_state.h"
#include "features/authentication/application/user_parts.h"
#include "core/storage/storage_error.h"
#include "tests/core/async/run_task.h"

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
  // Nothing of an account built yet: forgetting it does nothing and fails nowhere.
  EXPECT_NO_THROW(forgetAccountState(container));
}

}  // namespace
}  // namespace corvanta::authentication
