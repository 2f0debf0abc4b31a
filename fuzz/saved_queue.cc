// The saved queue as another version or a crash may have left it: the version 2 file (one queue
// per media kind) or the older single queue, read the way the playback controller restores it. A
// queue it cannot read is a JSON format error, and a queue it reads has its index inside its items.

#include <cstdlib>

#include "core/json/json_reader.h"
#include "features/playback/domain/stored_queue.h"
#include "fuzz/fuzz_support.h"

namespace json = corvanta::json;
using corvanta::playback::readQueueObject;
using corvanta::playback::StoredQueue;

namespace {

void checkQueue(const StoredQueue& q) {
  if (q.index < 0 || q.index >= static_cast<int>(q.items.size()) || q.position.count() < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvanta::fuzz::expectHandled([&] {
    auto document = json::JsonDocument::parse(corvanta::fuzz::asText(data, size));
    auto root = document.root().asObject();
    auto version = root.find("version");
    if (version && version->isNumber() && version->asNumber() == 2) {
      root.requiredString("activeKind");
      for (const char* kind : {"audio", "video"}) {
        if (auto object = root.optionalObject(kind)) checkQueue(readQueueObject(*object));
      }
    } else {
      checkQueue(readQueueObject(root));
    }
  });
  return 0;
}
