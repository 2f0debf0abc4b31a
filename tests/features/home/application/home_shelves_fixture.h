#pragma once

// Home's shelf providers over the library of a loopback service (the library's own fixture), a
// snapshot store and preferences in a temporary directory, and the fake clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "features/home/application/home_shelves.h"
#include "features/home/application/home_store.h"
#include "features/home/data/home_snapshot_store.h"
#include "tests/features/library/application/library_test_support.h"
#include "tests/support/temp_dir.h"

namespace corvanta::home::test {

inline std::string shelfMediaJson(const std::string& id, const std::string& extra = "") {
  return library::test::mediaJson(id, 5, extra);
}

inline std::string shelfVideoJson(const std::string& id) {
  std::string text = library::test::mediaJson(id, 5);
  return text.replace(text.find("\"audio\""), 7, "\"video\"");
}

inline std::string shelfPage(int count, const std::string& extra = "") {
  std::vector<std::string> items;
  for (int i = 0; i < count; ++i) items.push_back(shelfMediaJson("m" + std::to_string(i), extra));
  return library::test::itemsJson(items);
}

inline std::vector<std::string> shelfIds(const MediaList& items) { return library::test::ids(items); }

class HomeShelvesTest : public library::test::LibraryTest {
 protected:
  HomeShelvesTest() { storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir_.path())); }
  ~HomeShelvesTest() override {
    listening_.clear();
    container_.reset();
    corvanta::test::drainMainLoop();
    storage::AppDirectories::resetCurrent();
  }

  void startShelves(std::vector<state::Override> extra = {}) {
    auto prefs = prefs_;
    std::vector<state::Override> overrides = std::move(extra);
    overrides.push_back(network::connectivitySourceProvider.overrideWithValue(
        std::shared_ptr<network::ConnectivitySource>(connectivity_)));
    overrides.push_back(homeStoreProvider.overrideWith(
        [prefs](state::Ref& ref) { return std::make_shared<HomeStore>(prefs, &ref.container()); }));
    overrides.push_back(homeSnapshotStoreProvider.overrideWithValue(snapshots_));
    for (auto& wired : libraryOverrides()) overrides.push_back(std::move(wired));
    container_ = std::make_unique<state::ProviderContainer>(std::move(overrides));
    // The library loads first, so that its first publication does not run the shelves again.
    listening_.push_back(container_->listen(library::libraryControllerProvider(kUser), [](const auto&) {}));
    corvanta::test::runUntil([this] { return hasState(); });
  }

  // Watches the shelf until the test ends and waits for its first value (or error).
  const state::AsyncValue<MediaList>& shelf(const state::FutureProvider<MediaList>& provider) {
    listening_.push_back(container_->listen(provider, [this](const auto&) { ++shelfChanges_; }));
    corvanta::test::runUntil([&] { return !container_->read(provider).isLoading(); });
    return container_->read(provider);
  }
  // The media searches sorted this way (the library's own page loads are sorted "recent").
  std::size_t searchesSorted(const std::string& sort) const {
    std::size_t n = 0;
    for (const auto& r : requestsTo("GET", "/telegram/media")) n += library::test::queryOf(r)["sort"] == sort ? 1 : 0;
    return n;
  }
  std::size_t mediaRequests() const { return count("GET", "/telegram/media"); }

  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
  std::shared_ptr<HomeSnapshotStore> snapshots_ = std::make_shared<HomeSnapshotStore>();
  std::vector<state::Subscription> listening_;
  int shelfChanges_ = 0;
};

}  // namespace corvanta::home::test
