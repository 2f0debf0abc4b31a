#include "core/storage/atomic_file_writer.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/async/awaiters.h"
#include "core/storage/storage_error.h"

namespace corvanta::storage {
namespace {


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

void AtomicFileWriter::writeSync(const std::string& path, std::string_view contents, mode_t mode) {
  const std::string dir = parentOf(path);
  ensureDirectory(dir);
  // A name of this writer's own: another writer of the same file (a write still blocked after its
  // caller gave up on it, another instance) never writes into it or renames it away.
  std::string temp = path + std::string(kTempSuffix) + "-XXXXXX";
  {
    Fd fd(g_mkstemp_full(temp.data(), O_WRONLY | O_CLOEXEC, mode));
    if (fd.get() < 0) throwStorageError("Cannot create", temp, errno);
    std::size_t written = 0;
    while (written < contents.size()) {
      const ssize_t n = ::write(fd.get(), contents.data() + written, contents.size() - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::unlink(temp.c_str());
        throwStorageError("Cannot write", temp, error);
      }
      written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) {
      const int error = errno;
      ::unlink(temp.c_str());
      throwStorageError("Cannot flush", temp, error);
    }
    if (::close(fd.release()) != 0) {
      const int error = errno;
      ::unlink(temp.c_str());
      throwStorageError("Cannot close", temp, error);
    }
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    throwStorageError("Cannot replace", path, error);
  }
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

}  // namespace corvanta::storage
