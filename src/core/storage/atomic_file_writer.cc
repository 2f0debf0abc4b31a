#include "core/storage/atomic_file_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "core/async/awaiters.h"
#include "core/storage/app_directories.h"
#include "core/storage/storage_error.h"
#include "core/storage/store_places.h"

namespace corvanta::storage {
namespace {

constexpr std::string_view kTempChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTempRandomChars = 6;
constexpr int kNameTries = 16;

// A temporary name of one write: the file's own name, ".tmp-" and random characters.
class TempName {
 public:
  explicit TempName(std::string path) : path_(std::move(path)) { renew(); }

  const std::string& get() const { return name_; }
  // Another name, for when a file already has this one.
  void renew() {
    name_ = path_ + std::string(AtomicFileWriter::kTempSuffix) + "-";
    for (std::size_t i = 0; i < kTempRandomChars; ++i)
      name_ += kTempChars[static_cast<std::size_t>(g_random_int_range(0, static_cast<gint32>(kTempChars.size())))];
  }

 private:
  std::string path_;
  std::string name_;
};

// Closes a descriptor on every path out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void syncDirectory(const std::string& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());  // best effort: some file systems refuse directory fsync
}

}  // namespace

void ensureDirectory(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) throwStorageError("Cannot create directory", path, errno);
}

namespace {

// Writes all of `contents` to `fd` and flushes it to disk; throws StorageError naming `shown`.
void fill(int fd, const std::string& shown, std::string_view contents) {
  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwStorageError("Cannot write", shown, errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) throwStorageError("Cannot flush", shown, errno);
}

// A writer holds an exclusive lock on its temporary from the moment the file has its name until it
// was renamed: a sweep (of this process or another) takes only temporaries it can lock itself.
void holdWhileWriting(int fd, const std::string& shown) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) throwStorageError("Cannot lock", shown, errno);
  }
}

// The contents in a file without a name in `dir`, given the name `temp` only once complete and
// locked. Nothing (and nothing left behind) when the file system or the system does not allow it.
std::optional<Fd> writeUnnamed(const std::string& dir, TempName& temp, std::string_view contents, mode_t mode) {
  Fd fd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (fd.get() < 0) return std::nullopt;
  fill(fd.get(), temp.get(), contents);
  holdWhileWriting(fd.get(), temp.get());
  const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  for (int tries = 0;; ++tries) {
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.get().c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno != EEXIST || tries == kNameTries) return std::nullopt;  // no /proc, or a link the system refuses
    temp.renew();
  }
  return std::optional<Fd>(std::in_place, fd.release());
}

// The contents in a new file called `temp`, created and locked before a byte goes in.
Fd writeNamed(TempName& temp, std::string_view contents, mode_t mode) {
  for (int tries = 0;; ++tries) {
    Fd fd(::open(temp.get().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0) {
      if (errno != EEXIST || tries == kNameTries) throwStorageError("Cannot create", temp.get(), errno);
      temp.renew();
      continue;
    }
    holdWhileWriting(fd.get(), temp.get());
    // A sweep may have locked and removed the new, empty file in the instant before this lock.
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && info.st_nlink == 0) {
      if (tries == kNameTries) throwStorageError("Cannot keep", temp.get(), ENOENT);
      temp.renew();
      continue;
    }
    try {
      fill(fd.get(), temp.get(), contents);
    } catch (...) {
      ::unlink(temp.get().c_str());
      throw;
    }
    return Fd(fd.release());
  }
}

}  // namespace

void AtomicFileWriter::writeSync(const std::string& path, std::string_view contents, mode_t mode) {
  const std::string dir = parentOf(path);
  ensureDirectory(dir);
  // A name of this writer's own: another writer of the same file (a write still blocked after its
  // caller gave up on it, another instance) never writes into it or renames it away.
  TempName temp(path);
  std::optional<Fd> written = writeUnnamed(dir, temp, contents, mode);
  if (!written) written.emplace(writeNamed(temp, contents, mode).release());
  if (::rename(temp.get().c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.get().c_str());
    throwStorageError("Cannot replace", path, error);
  }
  // The lock goes with the descriptor, once the temporary's name is gone. The contents were flushed
  // above, so closing has nothing left to report.
  written.reset();
  syncDirectory(dir);
}

async::Task<void> AtomicFileWriter::write(std::string path, std::string contents, mode_t mode) {
  auto work = [path = std::move(path), contents = std::move(contents), mode] { writeSync(path, contents, mode); };
  co_await async::runInThreadPool(work);
}

std::optional<std::string> readFileIfExists(const std::string& path, std::size_t spareCapacity) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    throwStorageError("Cannot open", path, errno);
  }
  auto readSome = [&](char* into, std::size_t room) -> std::size_t {
    while (true) {
      const ssize_t n = ::read(fd.get(), into, room);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throwStorageError("Cannot read", path, errno);
    }
  };
  // One buffer of the size the file has now, filled in place, rather than one grown chunk by chunk.
  std::size_t expected = 0;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    expected = static_cast<std::size_t>(info.st_size);
  }
  std::string contents;
  contents.reserve(expected + spareCapacity);
  contents.resize(expected);
  std::size_t filled = 0;
  while (filled < expected) {
    const std::size_t n = readSome(contents.data() + filled, expected - filled);
    if (n == 0) break;  // shrank since
    filled += n;
  }
  contents.resize(filled);
  if (filled == expected) {
    // Reading on shows the end, or what was written since (and a file fstat cannot size).
    char more[65536];
    while (const std::size_t n = readSome(more, sizeof more)) contents.append(more, n);
  }
  return contents;
}

async::Task<std::optional<std::string>> readFile(std::string path) {
  auto work = [path = std::move(path)] { return readFileIfExists(path); };
  co_return co_await async::runInThreadPool(work);
}

bool isWriterTemporary(std::string_view name) {
  const std::string marker = std::string(AtomicFileWriter::kTempSuffix) + "-";
  if (name.size() < marker.size() + kTempRandomChars + 1) return false;
  const std::string_view tail = name.substr(name.size() - kTempRandomChars - marker.size());
  if (tail.substr(0, marker.size()) != marker) return false;
  for (char c : tail.substr(marker.size()))
    if (kTempChars.find(c) == std::string_view::npos) return false;
  return true;
}

namespace {

// Removes `path`, one of this writer's temporaries, unless a writer (of this process or another)
// holds its lock: a temporary nobody writes is a left-over, whatever its age.
void removeUnlessWritten(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return;
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;  // a write under way
  // The name may have gone to another file since it was opened (a rename over it): leave that one.
  struct stat named {};
  if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
    ::unlink(path.c_str());
}

// Removes `path` when it is a regular file that last changed at or before `changedBy`: for files of
// other writers (GLib's, earlier builds'), which hold no lock, only age tells a left-over.
void removeIfOlder(const std::string& path, std::chrono::system_clock::time_point changedBy) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  const auto changed = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                      std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  if (changed <= changedBy) ::unlink(path.c_str());
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return names;
}

void sweepFolder(const std::string& folder) {
  for (const auto& name : namesIn(folder))
    if (isWriterTemporary(name)) removeUnlessWritten(folder + "/" + name);
}

// GLib names the temporary of a file it writes after the file, a dot and six characters in place of
// "XXXXXX" (letters and digits).
bool isGlibTemporaryOf(std::string_view name, std::string_view file) {
  if (name.size() != file.size() + 7 || name.substr(0, file.size()) != file || name[file.size()] != '.') return false;
  for (char c : name.substr(file.size() + 1))
    if (!g_ascii_isalnum(c)) return false;
  return true;
}

void sweepDeep(const std::string& folder, int depth) {
  if (depth > 32) return;  // no profile nests this deep; a loop of bind mounts might
  for (const auto& name : namesIn(folder)) {
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      sweepDeep(path, depth + 1);
    } else if (S_ISREG(info.st_mode) && isWriterTemporary(name)) {
      removeUnlessWritten(path);
    }
  }
}

}  // namespace

void sweepLeftoverTemporariesSync(const LeftoverPlaces& places, std::chrono::system_clock::time_point now) {
  const auto changedBy = now - kLeftoverAge;
  for (const auto& folder : places.folders) sweepFolder(folder);
  for (const auto& parent : places.perUserFolders) {
    for (const auto& user : namesIn(parent)) {
      const std::string folder = parent + "/" + user;
      struct stat info {};
      if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) sweepFolder(folder);
    }
  }
  for (const auto& file : places.glibFiles) {
    const auto slash = file.find_last_of('/');
    if (slash == std::string::npos) continue;
    const std::string folder = file.substr(0, slash);
    const std::string base = file.substr(slash + 1);
    for (const auto& name : namesIn(folder))
      if (isGlibTemporaryOf(name, base)) removeIfOlder(folder + "/" + name, changedBy);
  }
  for (const auto& path : places.fixedNames) removeIfOlder(path, changedBy);
}

LeftoverPlaces leftoverPlaces(const AppDirectories& dirs) {
  const std::string sessionFolder = dirs.supportPath(places::kSessionFolder);
  LeftoverPlaces leftovers;
  // The preferences' file lies in the support folder itself.
  leftovers.folders = {dirs.supportDir(), sessionFolder};
  for (const char* folder : places::kPerUserFolders) leftovers.perUserFolders.push_back(dirs.supportPath(folder));
  if (!dirs.configDir().empty()) leftovers.glibFiles.push_back(dirs.configDir() + "/" + places::kWindowSizeFile);
  leftovers.fixedNames.push_back(sessionFolder + "/" + places::kSessionFileOfEarlierBuilds);
  return leftovers;
}

async::Task<void> sweepLeftoverTemporaries(LeftoverPlaces places) {
  auto work = [places = std::move(places)] { sweepLeftoverTemporariesSync(places); };
  co_await async::runInThreadPool(work);
}

void removeLeftoverTemporariesSync(const std::vector<std::string>& folders) {
  for (const auto& folder : folders) sweepDeep(folder, 0);
}

}  // namespace corvanta::storage
