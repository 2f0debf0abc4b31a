// The Home snapshots file of one account: any text reads as a list of snapshots (empty when the
// file is not what this version writes), never as an exception; what it reads writes back to a
// text that reads the same number of snapshots.

#include <cstdlib>

#include "features/home/data/home_snapshot_store.h"
#include "fuzz/fuzz_support.h"

using corvanta::home::HomeSnapshotStore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto snapshots = HomeSnapshotStore::readRecords(corvanta::fuzz::asText(data, size));
  if (!snapshots.empty() && HomeSnapshotStore::readRecords(HomeSnapshotStore::encode(snapshots)).size() != snapshots.size())
    std::abort();
  return 0;
}
