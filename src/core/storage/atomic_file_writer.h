#pragma once

// Writing a whole file so that a crash or a full disk never leaves a half-written one: the contents
// go to a temporary file of this write's own beside it ("<path>.tmp-" and six random characters),
// are flushed to disk (fsync), then renamed over `path`; the directory entry is flushed too. Every
// store writes through here. Missing parent directories are created (0700).
//
// Where the file system allows it the contents are written into a file without a name, which gets
// its temporary name only once it is complete, just before the rename: a write cut off (a crash, a
// kill) leaves nothing. Elsewhere, and in the instant between the two, a temporary may be left; such
// left-overs may hold anybody's data, and sweepLeftoverTemporaries clears them (at start, and when
// users' data is wiped). A writer holds an advisory lock (flock) on its temporary for as long as the
// temporary has its name, so a sweep tells a write under way, in any process, from a left-over.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async/task.h"

namespace corvanta::storage {

class AppDirectories;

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

// How long ago a temporary of another writer (GLib's, an earlier build's), which holds no lock, must
// have last changed before a sweep takes it for a left-over: such a write under way changes its
// temporary far more recently.
inline constexpr std::chrono::seconds kLeftoverAge{60};

// Where a sweep looks for left-over temporaries: only in the folders named, never below them (a
// cache's media folders are not walked file by file).
struct LeftoverPlaces {
  // Folders the writer writes files in.
  std::vector<std::string> folders;
  // Folders that hold one such folder per user: each of their sub-folders is looked in.
  std::vector<std::string> perUserFolders;
  // Files written through GLib (g_file_set_contents, g_key_file_save_to_file): a write cut off
  // leaves "<file>." and six letters or digits beside the file.
  std::vector<std::string> glibFiles;
  // Temporaries of earlier builds, which had one fixed name.
  std::vector<std::string> fixedNames;
};

// Deletes the temporaries in `places` that no writer holds, whatever their age; GLib's and earlier
// builds' ones (`glibFiles`, `fixedNames`) once they last changed at least kLeftoverAge before `now`.
// Symbolic links are not followed; missing folders are skipped; other failures are ignored (a
// left-over that cannot go is tried again next time). On the thread pool.
async::Task<void> sweepLeftoverTemporaries(LeftoverPlaces places);
// Where cut-off writes of the application's files may have left temporaries below `dirs`: the
// folders its stores write in (store_places.h), the desktop runner's window size file, and the
// session file's temporary of earlier builds. Swept at start and by the wipe.
LeftoverPlaces leftoverPlaces(const AppDirectories& dirs);
void sweepLeftoverTemporariesSync(const LeftoverPlaces& places,
                                  std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Deletes every one of the writer's temporaries in each of `folders` and below that no writer holds:
// for a store that clears its own folder.
void removeLeftoverTemporariesSync(const std::vector<std::string>& folders);

}  // namespace corvanta::storage
