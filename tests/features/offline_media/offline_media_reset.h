#pragma once

// The offline media cache keeps its transfers, downloaded ids and idle clients for the whole
// process; a test with directories and a server of its own starts from none of them.

#include <gtest/gtest.h>

#include "features/offline_media/data/offline_media_cache.h"
#include "tests/support/main_loop.h"

namespace corvanta::offline_media::test {

inline void startOfflineMediaAfresh() {
  OfflineMediaCache::resetForTests();
  EXPECT_TRUE(corvanta::test::runUntil([] { return !OfflineMediaCache::busyForTests(); }))
      << "a transfer or a prune of an earlier test did not end";
  // What the ended transfers gave back on their way out.
  OfflineMediaCache::resetForTests();
}

}  // namespace corvanta::offline_media::test
