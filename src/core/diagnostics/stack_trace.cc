/*
 * Builds the stack text of crash reports. captureStackText walks the return addresses, asks dladdr
 * for the module and symbol of each, and joins the lines using frameFunctionName and
 * isRuntimeModule.
 */
#include "core/diagnostics/stack_trace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace corvanta::diagnostics {
namespace {

constexpr int kMaxStackFrames = 64;

const char* baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

bool isRuntimeModule(std::string_view name) {
  // Prefixes let versioned names match: "libc.so.6" is runtime, while "libcurl.so.4" is not.
  for (std::string_view prefix : {"libc.so", "libc-", "libstdc++", "libgcc_s", "libm.so", "ld-linux", "libpthread"})
    if (name.substr(0, prefix.size()) == prefix) return true;
  return false;
}

std::string frameFunctionName(const char* symbol) {
  if (!symbol || !*symbol) return "?";
  int status = 0;
  // __cxa_demangle returns malloc'd memory, hence free as the deleter. full points into it, so
  // demangled must outlive the loop. A name that does not demangle, such as a plain C one, is used
  // as it is.
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                         &std::free);
  std::string_view full = status == 0 && demangled ? std::string_view(demangled.get()) : std::string_view(symbol);
  std::string name;
  int depth = 0;
  // Text is kept at depth 0 only: "ns::f(int) const" gives "ns::f const", and "(anonymous
  // namespace)::run()" gives "::run".
  for (char c : full) {
    if (c == '(') ++depth;
    else if (c == ')') depth = depth > 0 ? depth - 1 : 0;
    else if (depth == 0) name.push_back(c);
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > 120) name.resize(120);
  return name.empty() ? "?" : name;
}

std::string captureStackText(int skip) {
  void* addresses[kMaxStackFrames];
  const int count = backtrace(addresses, kMaxStackFrames);
  std::string text;
  int number = 0;
  // Index 0 is this function. Skipped frames still use up places in addresses, so a larger skip
  // leaves room for fewer lines.
  for (int i = 1 + skip; i < count; ++i) {
    Dl_info info{};
    if (!dladdr(addresses[i], &info) || !info.dli_fname) continue;
    const char* module = baseName(info.dli_fname);
    if (!*module) continue;
    // Return addresses point after the call; one byte back stays inside the calling instruction.
    auto offset = static_cast<unsigned long>(static_cast<char*>(addresses[i]) - static_cast<char*>(info.dli_fbase)) - 1;
    char location[64];
    std::snprintf(location, sizeof location, "+0x%lx", offset);
    if (!text.empty()) text.push_back('\n');
    // number advances for written frames alone, so the numbering has no gaps where an address
    // could not be resolved.
    text += "#" + std::to_string(number++) + " " + frameFunctionName(info.dli_sname) + " (" +
            (isRuntimeModule(module) ? "runtime:" : "module:") + module + location + ")";
  }
  return text;
}

}  // namespace corvanta::diagnostics
