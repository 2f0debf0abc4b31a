#pragma once

// Writing a whole file so that a crash or a full disk never leaves a half-written one: the contents
// go to a temporary file of this write's own beside it ("<path>.tmp-" and six random characters),
// are flushed to disk (fsync), then renamed over `path`; the directory entry is flushed too. Every
// store writes through here. Missing parent directories are created (0700).
//
// Where the file system allows it the contents are written into a file without a name, which gets
// its temporary name only once it is complete, just before the rename: a write cut off (a crash, a
// kill) leaves nothing. Elsewhere, and in the instant between the two, a temporary may be left; such
// left-overs may hold anybody's data, and removeLeftoverTemporaries clears them (at start, and when
// users' data is wiped).

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async/task.h"

namespace corvanta::storage {

class AtomicFileWriter {
 public:
  static constexpr std::string_view kTempSuffix = ".tmp";

  // Blocking; throws StorageError. Use from the thread pool (or from code that already runs there).
  static void writeSync(const std::string& path, std::string_view contents, mode_t mode = 0600);
  // The same on the thread pool; resumes on the main loop.
  static async::Task<void> write(std::string path, std::string contents, mode_t mode = 0600);
};

// Reads a whole file; nothing when it does not exist. Blocking; throws StorageError on other errors.
// `spareCapacity`: room kept beyond the text (a decoder that works in place needs some).
std::optional<std::string> readFileIfExists(const std::string& path, std::size_t spareCapacity = 0);
// The same on the thread pool.
async::Task<std::optional<std::string>> readFile(std::string path);

// Creates `path` and its parents (mode 0700) when missing. Blocking; throws StorageError.
void ensureDirectory(const std::string& path);

// Whether `name` (a file name without its folder) is one of the writer's temporaries.
bool isWriterTemporary(std::string_view name);

// Deletes the writer's temporaries in each of `folders` and below (symbolic links are not followed);
// those of writes still under way in this process stay. Missing folders are skipped; other failures
// are ignored (a left-over that cannot go is tried again next time). On the thread pool.
async::Task<void> removeLeftoverTemporaries(std::vector<std::string> folders);
void removeLeftoverTemporariesSync(const std::vector<std::string>& folders);

}  // namespace corvanta::storage
