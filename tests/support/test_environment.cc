#include "tests/support/test_environment.h"

#include <glib.h>

#include <map>
#include <memory>
#include <string>

#include "features/authentication/data/session_store.h"
#include "plugins/secure_storage/secure_storage.h"

namespace corvanta::test {

namespace {

// The process's default secure storage in tests: values in memory, so that code reaching the
// session store never starts (or prompts through) the desktop keyring on the shared test bus. The
// keyring's own test asks for libsecret explicitly.
class MemorySecureStorage final : public plugins::SecureStorage {
 public:
  void read(const std::string& key, ReadCallback done) override {
    auto it = values_.find(key);
    done(it == values_.end() ? std::nullopt : std::optional<std::string>(it->second), std::nullopt);
  }
  void write(const std::string& key, const std::string& value, DoneCallback done) override {
    values_[key] = value;
    done(std::nullopt);
  }
  void remove(const std::string& key, DoneCallback done) override {
    values_.erase(key);
    done(std::nullopt);
  }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace

void prepareEnvironment() {
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  g_setenv("GIO_USE_VFS", "local", TRUE);
  authentication::setDefaultSecureStorage(std::make_shared<MemorySecureStorage>());
  g_autofree char* root = g_dir_make_tmp("corvanta-test-home-XXXXXX", nullptr);
  if (!root) return;
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    std::string dir = std::string(root) + "/" + name;
    g_mkdir_with_parents(dir.c_str(), 0700);
    g_setenv(name, dir.c_str(), TRUE);
  }
}

}  // namespace corvanta::test
