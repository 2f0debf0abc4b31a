/*
 * Leaves a trace of a fatal signal on disk for the next start to read. installFatalSignalRecorder
 * fills the record path and the module table while the process still runs normally, then hooks the
 * signals; onFatalSignal reads both and writes a text record with a magic line, the signal, the
 * time and a line per resolved frame. takeFatalSignalRecord parses that text in a later run, so
 * writer and parser must change together.
 */
#include "core/diagnostics/fatal_signal_record.h"
#include "core/diagnostics/stack_trace.h"

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace corvanta::diagnostics {
namespace {

// Each number here needs a case in signalName: the reader discards a record whose signal has no
// name.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Counts loadable segments rather than libraries, since collectModule uses one entry for each
// PT_LOAD header.
constexpr int kMaxModules = 256;
constexpr int kMaxSignalFrames = 48;
constexpr const char* kMagic = "corvanta-fatal-signal 1";

// Everything the handler reads is prepared beforehand in fixed storage.
struct Module {
  std::uintptr_t base;
  std::uintptr_t start;
  std::uintptr_t end;
  char name[96];
};

char recordPath[4096];
Module modules[kMaxModules];
int moduleCount = 0;
bool installed = false;

int collectModule(dl_phdr_info* info, size_t, void*) {
  if (moduleCount >= kMaxModules) return 1;
  const char* path = info->dlpi_name;
  if (!path || !*path) {
    // The main program: its file name comes from /proc/self/exe.
    static char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    path = exe;
  }
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  if (!*name) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || moduleCount >= kMaxModules) continue;
    Module& m = modules[moduleCount++];
    // Segments of one module share this base, so a frame's offset does not depend on which segment
    // the address fell in.
    m.base = info->dlpi_addr;
    m.start = info->dlpi_addr + header.p_vaddr;
    m.end = m.start + header.p_memsz;
    std::size_t n = 0;
    for (; name[n] && n + 1 < sizeof m.name; ++n) m.name[n] = name[n];
    m.name[n] = '\0';
  }
  return 0;
}

// Async-signal-safe text helpers.
void put(int fd, const char* text) {
  size_t length = 0;
  while (text[length]) ++length;
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

void putNumber(int fd, unsigned long value, int base) {
  char digits[32];
  int i = sizeof digits - 1;
  digits[i] = '\0';
  // Digits fill the buffer from its end, and the do-while gives zero its one digit.
  do {
    digits[--i] = "0123456789abcdef"[value % static_cast<unsigned long>(base)];
    value /= static_cast<unsigned long>(base);
  } while (value && i > 0);
  put(fd, digits + i);
}

void onFatalSignal(int signal) {
  int fd = open(recordPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Signal and time go out before the stack walk, so a record cut short during backtrace still
    // has what the reader requires.
    put(fd, kMagic);
    put(fd, "\nsignal ");
    putNumber(fd, static_cast<unsigned long>(signal), 10);
    put(fd, "\ntime_ms ");
    putNumber(fd, static_cast<unsigned long>(now.tv_sec) * 1000UL + static_cast<unsigned long>(now.tv_nsec / 1000000), 10);
    put(fd, "\n");
    void* frames[kMaxSignalFrames];
    int count = backtrace(frames, kMaxSignalFrames);
    // Starts at 1 to leave out this handler's own frame. An address in no recorded segment, such
    // as one from a library loaded after install, gets no line.
    for (int i = 1; i < count; ++i) {
      auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
      for (int m = 0; m < moduleCount; ++m) {
        if (address < modules[m].start || address >= modules[m].end) continue;
        put(fd, "frame ");
        put(fd, modules[m].name);
        put(fd, " ");
        // One less than the distance from the base, so that a return address falls inside its
        // call: 0x5010 with base 0x4000 gives 100f.
        putNumber(fd, static_cast<unsigned long>(address - modules[m].base - 1), 16);
        put(fd, "\n");
        break;
      }
    }
    close(fd);
  }
  // Let the signal do what it would have done.
  ::signal(signal, SIG_DFL);
  // SA_NODEFER leaves the signal unblocked here, so raise takes effect at once and the process
  // ends by the original signal.
  raise(signal);
}

const char* signalName(int number) {
  switch (number) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
  }
  return nullptr;
}


}  // namespace

void installFatalSignalRecorder(const std::string& path) {
  std::snprintf(recordPath, sizeof recordPath, "%s", path.c_str());
  if (installed) return;
  installed = true;
  moduleCount = 0;
  dl_iterate_phdr(collectModule, nullptr);
  // The first backtrace loads the unwinder; do it now rather than inside the handler.
  void* prime[2];
  backtrace(prime, 2);
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND restores the default action on entry, so a repeat of the same signal inside the
  // handler ends the process instead of entering it again.
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int s : kSignals) sigaction(s, &action, nullptr);
}

std::optional<FatalSignalRecord> takeFatalSignalRecord(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream content;
  content << in.rdbuf();
  in.close();
  // Removed before parsing, so a damaged record is dropped once rather than met again at the next
  // start.
  std::remove(path.c_str());

  std::istringstream lines(content.str());
  std::string line;
  if (!std::getline(lines, line) || line != kMagic) return std::nullopt;
  FatalSignalRecord record;
  bool haveTime = false;
  int frame = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "signal") {
      int number = 0;
      words >> number;
      const char* name = signalName(number);
      if (!name) return std::nullopt;
      record.signalName = name;
    } else if (word == "time_ms") {
      long long ms = 0;
      if (!(words >> ms)) return std::nullopt;
      record.at = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
      haveTime = true;
    } else if (word == "frame") {
      std::string module, offset;
      if (!(words >> module >> offset)) continue;
      if (!record.stack.empty()) record.stack.push_back('\n');
      // The line "frame demo.so 1a2f" becomes "#0 ? (module:demo.so+0x1a2f)"; the function is "?"
      // because the handler stores no symbol names.
      record.stack += "#" + std::to_string(frame++) + " ? (" + (isRuntimeModule(module) ? "runtime:" : "module:") +
                      module + "+0x" + offset + ")";
    }
  }
  if (record.signalName.empty() || !haveTime) return std::nullopt;
  return record;
}

}  // namespace corvanta::diagnostics
