#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace corvanta::test {

// A temporary of a write under way: held under the writer's lock, as the writer holds its own, until
// the object goes. A sweep (of this process too: the lock belongs to this open file) leaves it.
class HeldTemporary {
 public:
  explicit HeldTemporary(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~HeldTemporary() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldTemporary(const HeldTemporary&) = delete;
  HeldTemporary& operator=(const HeldTemporary&) = delete;

 private:
  int fd_;
};

}  // namespace corvanta::test
