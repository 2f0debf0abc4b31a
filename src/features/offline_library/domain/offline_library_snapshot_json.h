#pragma once

// The stored form of the library's structure (chats, sources, summaries, folders) for offline use.
// Written compactly; read all or nothing: any malformed part gives no snapshot.

#include <optional>
#include <string>

#include "features/library/domain/library_state.h"

namespace corvanta::json {
class JsonObject;
}

namespace corvanta::offline_library {

struct OfflineLibrarySnapshotJson {
  static std::string encode(const library::OfflineLibrarySnapshot& snapshot);
  // None when "savedAt" is no date-time, a list is not an array, the cursor is neither text nor null,
  // or a chat, summary or folder lacks a required field.
  static std::optional<library::OfflineLibrarySnapshot> fromJson(const json::JsonObject& object);
};

}  // namespace corvanta::offline_library
