// The preferences file as another version or a crash may have left it: the store opens on any
// text (an unreadable file is moved aside and the store starts empty), and every entry it keeps
// reads back as its own type.

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/storage/preferences.h"
#include "fuzz/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path& folder() {
  static const fs::path path = [] {
    fs::path p = fs::temp_directory_path() / ("corvanta-fuzz-preferences-" + std::to_string(getpid()));
    fs::create_directories(p);
    return p;
  }();
  return path;
}

}  // namespace

// The store warns about every file it moves aside: millions of lines that only slow the run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = folder() / "preferences.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto prefs = corvanta::storage::Preferences::openSync(file.string());
  for (const std::string& key : prefs->keys()) {
    if (!prefs->get(key)) std::abort();
    prefs->getString(key);
    prefs->getStringList(key);
  }
  prefs.reset();
  // Files moved aside pile up otherwise.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder(), ignored)) fs::remove(entry.path(), ignored);
  return 0;
}
