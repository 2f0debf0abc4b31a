// The environment, the locale and the file mode mask belong to the whole process: changing them while other threads run is undefined (glibc's setenv beside a getenv in
// another thread, setlocale beside any locale-dependent call) and crashed test shares at random. The
// test programs' own code (tests and the code under test, linked into the program) may change them
// only while the process has one thread; a test that needs them otherwise runs in a child
// (child_environment.h). The toolkit's libraries are left to themselves. The working folder is not
// watched: GoogleTest's death tests change it in a child that runs on a stack of one page, before
// its exec, where the guard itself would not fit under the sanitizers.

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

int threadsOfThisProcess() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return 1;
  int count = 0;
  while (const dirent* entry = ::readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(tasks);
  return count;
}

// Whether `caller` is code of this program rather than of a shared library.
bool inThisProgram(const void* caller) {
  Dl_info self{}, theirs{};
  if (!dladdr(reinterpret_cast<const void*>(&threadsOfThisProcess), &self) || !dladdr(caller, &theirs)) return false;
  return self.dli_fbase == theirs.dli_fbase;
}

void refuseBesideThreads(const char* call, const void* caller) {
  if (!inThisProgram(caller)) return;
  const int threads = threadsOfThisProcess();
  if (threads <= 1) return;
  std::fprintf(stderr,
               "%s called while %d threads run: the process's state is shared by every thread. Run the test in a "
               "child with its own environment (tests/support/child_environment.h).\n",
               call, threads);
  std::abort();
}

template <typename Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int setenv(const char* name, const char* value, int overwrite) noexcept {
  refuseBesideThreads("setenv", __builtin_return_address(0));
  static const auto next = real<int (*)(const char*, const char*, int)>("setenv");
  return next(name, value, overwrite);
}

int unsetenv(const char* name) noexcept {
  refuseBesideThreads("unsetenv", __builtin_return_address(0));
  static const auto next = real<int (*)(const char*)>("unsetenv");
  return next(name);
}

int putenv(char* assignment) noexcept {
  refuseBesideThreads("putenv", __builtin_return_address(0));
  static const auto next = real<int (*)(char*)>("putenv");
  return next(assignment);
}

int clearenv() noexcept {
  refuseBesideThreads("clearenv", __builtin_return_address(0));
  static const auto next = real<int (*)()>("clearenv");
  return next();
}

char* setlocale(int category, const char* locale) noexcept {
  if (locale) refuseBesideThreads("setlocale", __builtin_return_address(0));  // a query changes nothing
  static const auto next = real<char* (*)(int, const char*)>("setlocale");
  return next(category, locale);
}

mode_t umask(mode_t mask) noexcept {
  refuseBesideThreads("umask", __builtin_return_address(0));
  static const auto next = real<mode_t (*)(mode_t)>("umask");
  return next(mask);
}

}  // extern "C"
