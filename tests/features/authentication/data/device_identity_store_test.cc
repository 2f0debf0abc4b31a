/*
 * Checks the shape of generated device ids, and that the store keeps one id per user in
 * preferences and can drop those of other users.
 */
#include "features/authentication/data/device_identity_store.h"

#include <gtest/gtest.h>

#include "core/storage/preferences.h"
#include "tests/core/async/run_task.h"
#include "tests/support/temp_dir.h"

namespace corvanta::authentication {
namespace {

TEST(DeviceIdentityStore, NewIdsAreVersion4Uuids) {
  for (int i = 0; i < 32; ++i) {
    const auto id = DeviceIdentityStore::newDeviceId();
    // Stops the test on a wrong length, since the checks below index into the string.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[8], '-');
    EXPECT_EQ(id[13], '-');
    EXPECT_EQ(id[18], '-');
    EXPECT_EQ(id[23], '-');
    EXPECT_EQ(id[14], '4');
    // The variant's top two bits are binary 10, leaving 8, 9, a or b, in lower case here.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
  }
  EXPECT_NE(DeviceIdentityStore::newDeviceId(), DeviceIdentityStore::newDeviceId());
}

TEST(DeviceIdentityStore, KeepsOneIdPerUserAndErasesOthers) {
  corvanta::test::TempDir dir;
  auto prefs = storage::Preferences::openSync(dir.file("preferences.json"));
  // Shares the prefix "auth.device_id" but lacks the dot before a user, so eraseExcept must leave
  // it alone.
  prefs->setString("auth.device_idx", "other");
  DeviceIdentityStore store(prefs);
  corvanta::test::runTask(store.write("A", "id-a")).get();
  corvanta::test::runTask(store.write("B", "id-b")).get();
  corvanta::test::runTask(store.write("A", "id-a2")).get();
  EXPECT_EQ(store.read("A"), "id-a2");
  EXPECT_EQ(store.read("C"), std::nullopt);
  corvanta::test::runTask(store.eraseExcept({"A"})).get();
  // Order counts: the key set first is expected first, though '.' sorts before 'x'.
  EXPECT_EQ(prefs->keysWithPrefix("auth.device_id"), (std::vector<std::string>{"auth.device_idx", "auth.device_id.A"}));
}

}  // namespace
}  // namespace corvanta::authentication
