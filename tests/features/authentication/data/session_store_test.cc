#include "features/authentication/data/session_store.h"

#include <gtest/gtest.h>
#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "core/storage/storage_error.h"
#include "plugins/secure_storage/secure_storage.h"
#include "tests/core/async/busy_workers.h"
#include "tests/core/async/run_task.h"
#include "tests/features/authentication/data/silent_secret_service.h"
#include "tests/features/authentication/data/test_keyring.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::authentication {
namespace {

using corvanta::test::runTask;

AuthSession sample(std::string user = "u1") {
  AuthSession s;
  s.userId = std::move(user);
  s.telegramId = 7;
  s.firstName = "Ada";
  s.accessToken = "secret-access";
  s.expiresAt = time::DateTime::utcFromFields(2030, 1, 1);
  s.refreshToken = "secret-refresh";
  s.refreshExpiresAt = time::DateTime::utcFromFields(2030, 2, 1);
  return s;
}

// An in-memory keyring whose operations can be made to fail.
class FakeSecureStorage final : public plugins::SecureStorage {
 public:
  std::map<std::string, std::string> values;
  int failReads = 0, failWrites = 0, failRemoves = 0;
  int reads = 0, removes = 0, writes = 0;
  // Reads see what is stored when they are made and answer when the test says so.
  bool holdReads = false;
  std::vector<std::function<void()>> heldReads;
  bool timeOut = false;  // failures are the keyring not answering in time
  // Writes wait for an answer from the test (true: stored, false: refused), as a keyring that has
  // not answered yet.
  bool holdWrites = false;
  std::vector<std::function<void(bool)>> heldWrites;
  std::optional<plugins::SecureStorageError> error() { return plugins::SecureStorageError{2, "locked", timeOut}; }

  void read(const std::string& key, ReadCallback done) override {
    ++reads;
    if (failReads-- > 0) return done(std::nullopt, error());
    auto it = values.find(key);
    std::optional<std::string> seen = it == values.end() ? std::nullopt : std::optional(it->second);
    if (holdReads) return heldReads.push_back([done, seen] { done(seen, std::nullopt); });
    done(seen, std::nullopt);
  }
  void write(const std::string& key, const std::string& value, DoneCallback done) override {
    ++writes;
    if (holdWrites) {
      heldWrites.push_back([this, key, value, done](bool stored) {
        if (stored) values[key] = value;
        done(stored ? std::nullopt : error());
      });
      return;
    }
    if (failWrites-- > 0) return done(error());
    values[key] = value;
    done(std::nullopt);
  }
  void remove(const std::string& key, DoneCallback done) override {
    ++removes;
    if (failRemoves-- > 0) return done(error());
    values.erase(key);
    done(std::nullopt);
  }
};

template <typename E, typename T>
bool failedWith(const async::Outcome<T>& outcome) {
  if (!outcome.error) return false;
  try {
    std::rethrow_exception(outcome.error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

unsigned modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(SecureSessionStore, ReadsWritesAndClears) {
  auto storage = std::make_shared<FakeSecureStorage>();
  SecureSessionStore store(storage);
  EXPECT_EQ(runTask(store.read()).get(), std::nullopt);
  runTask(store.write(sample())).get();
  EXPECT_EQ(storage->values.at("corvanta.auth.session.v1"), sessionToJson(sample()));
  EXPECT_EQ(runTask(store.read()).get(), sample());
  runTask(store.clear()).get();
  EXPECT_TRUE(storage->values.empty());
  runTask(store.clear()).get();  // nothing stored: still fine
}

TEST(SecureSessionStore, DeletesUnreadableContentOnFirstRead) {
  auto storage = std::make_shared<FakeSecureStorage>();
  storage->values["corvanta.auth.session.v1"] = "not json";
  SecureSessionStore store(storage);
  EXPECT_EQ(runTask(store.read()).get(), std::nullopt);
  EXPECT_TRUE(storage->values.empty());
}

TEST(SecureSessionStore, PlatformErrorsAreUnavailableWithoutTokens) {
  auto storage = std::make_shared<FakeSecureStorage>();
  SecureSessionStore store(storage);
  storage->failWrites = 1;
  auto write = runTask(store.write(sample()));
  ASSERT_TRUE(failedWith<SessionStoreUnavailable>(write));
  try {
    write.get();
  } catch (const SessionStoreUnavailable& e) {
    EXPECT_STREQ(e.what(), "SessionStoreUnavailable: locked");
  }
  storage->failReads = 1;
  EXPECT_TRUE(failedWith<SessionStoreUnavailable>(runTask(store.read())));
}

TEST(SecureSessionStore, FailedDeleteIsRetriedThenEmptiedAndReported) {
  auto storage = std::make_shared<FakeSecureStorage>();
  SecureSessionStore store(storage);
  runTask(store.write(sample())).get();

  storage->failRemoves = 1;  // the retry succeeds
  runTask(store.clear()).get();
  EXPECT_TRUE(storage->values.empty());

  runTask(store.write(sample())).get();
  storage->failRemoves = 2;  // both fail: the item is emptied, and the clear still fails
  EXPECT_TRUE(failedWith<SessionStoreUnavailable>(runTask(store.clear())));
  EXPECT_EQ(storage->values.at("corvanta.auth.session.v1"), "");
  EXPECT_EQ(runTask(store.read()).get(), std::nullopt);

  // A keyring that did not answer in time is not asked again.
  storage->removes = storage->writes = 0;
  storage->failRemoves = 2;
  storage->timeOut = true;
  EXPECT_TRUE(failedWith<SessionStoreUnavailable>(runTask(store.clear())));
  EXPECT_EQ(storage->removes, 1);
  EXPECT_EQ(storage->writes, 0);
}

TEST(FileSessionStore, WritesOwnerOnlyAndRepairsTheFolderMode) {
  corvanta::test::TempDir dir;
  FileSessionStore store(dir.path() + "/support");
  runTask(store.write(sample())).get();
  EXPECT_EQ(modeOf(dir.file("support/session")), 0700u);
  EXPECT_EQ(modeOf(dir.file("support/session/session.json")), 0600u);
  EXPECT_FALSE(dir.exists("support/session/session.json.pending"));
  EXPECT_EQ(runTask(store.read()).get(), sample());

  ::chmod(dir.file("support/session").c_str(), 0755);
  dir.write("support/session/session.json.pending", "stale");
  runTask(store.write(sample("u2"))).get();
  EXPECT_EQ(modeOf(dir.file("support/session")), 0700u);
  EXPECT_EQ(runTask(store.read()).get(), sample("u2"));

  // Copies of the tokens that writes cut off left beside the file go with it.
  dir.write("support/session/session.json.tmp-Ab12Cd", "tokens");
  dir.write("support/session/session.json.pending", "tokens");
  runTask(store.clear()).get();
  EXPECT_EQ(runTask(store.read()).get(), std::nullopt);
  EXPECT_EQ(std::filesystem::directory_iterator(dir.file("support/session")), std::filesystem::directory_iterator())
      << "something of the session stayed in its folder";
  runTask(store.clear()).get();
}

TEST(FileSessionStore, DeletesContentThatIsNotASession) {
  corvanta::test::TempDir dir;
  FileSessionStore store(dir.path());
  store.file();
  dir.write("session/session.json", R"({"user_id":"u","telegram_id":"7"})");
  EXPECT_EQ(runTask(store.read()).get(), std::nullopt);
  EXPECT_FALSE(dir.exists("session/session.json"));
}

TEST(FileSessionStore, KeepsTheFileOnAnIoError) {
  corvanta::test::TempDir dir;
  FileSessionStore store(dir.path());
  store.file();
  // A folder where the file should be: reading fails with an I/O error, not with bad content.
  ASSERT_EQ(::mkdir(dir.file("session/session.json").c_str(), 0700), 0);
  EXPECT_TRUE(failedWith<SessionStoreUnavailable>(runTask(store.read())));
  EXPECT_TRUE(dir.exists("session/session.json"));
  // A write that cannot rename leaves what was there.
  EXPECT_TRUE(failedWith<storage::StorageError>(runTask(store.write(sample()))));
  EXPECT_TRUE(dir.exists("session/session.json"));
}

TEST(FallbackSessionStore, MovesBetweenKeyringAndFile) {
  corvanta::test::TempDir dir;
  auto storage = std::make_shared<FakeSecureStorage>();
  auto file = std::make_shared<FileSessionStore>(dir.path());
  FallbackSessionStore store(std::make_shared<SecureSessionStore>(storage), file);
  EXPECT_FALSE(store.usingFile());

  storage->failWrites = 1;
  runTask(store.write(sample())).get();
  EXPECT_TRUE(store.usingFile());
  EXPECT_TRUE(dir.exists("session/session.json"));
  EXPECT_EQ(modeOf(dir.file("session/session.json")), 0600u);

  // The keyring answers but holds nothing: the file's session is found.
  EXPECT_EQ(runTask(store.read()).get(), sample());

  runTask(store.write(sample("u2"))).get();
  EXPECT_FALSE(store.usingFile());
  EXPECT_FALSE(dir.exists("session/session.json"));
  EXPECT_EQ(runTask(store.read()).get(), sample("u2"));

  storage->failReads = 1;
  EXPECT_EQ(runTask(store.readStored()).get(), std::nullopt);
  EXPECT_TRUE(store.usingFile());

  runTask(store.clear()).get();
  EXPECT_TRUE(storage->values.empty());
}

// A keyring that cannot delete: while the session lives in the file, removing the file is the clear
// and it succeeds; a session written to the keyring may still be there, and the clear says so.
TEST(FallbackSessionStore, ASessionInTheFileIsClearedWithTheFileWhateverTheKeyringSays) {
  corvanta::test::TempDir dir;
  auto storage = std::make_shared<FakeSecureStorage>();
  auto file = std::make_shared<FileSessionStore>(dir.path());
  FallbackSessionStore store(std::make_shared<SecureSessionStore>(storage), file);

  storage->failWrites = 1;
  runTask(store.write(sample())).get();
  ASSERT_TRUE(store.usingFile());
  storage->failRemoves = storage->failWrites = 100;
  EXPECT_TRUE(runTask(store.clear()).ok());
  EXPECT_FALSE(dir.exists("session/session.json"));
  EXPECT_EQ(runTask(store.read()).get(), std::nullopt);

  storage->failRemoves = storage->failWrites = 0;
  runTask(store.write(sample("u2"))).get();
  ASSERT_FALSE(store.usingFile());
  storage->failRemoves = storage->failWrites = 100;
  EXPECT_TRUE(failedWith<SessionStoreUnavailable>(runTask(store.clear())));
}

// A sign-out clears the store while a write of the session is still under way: the file's own write
// waiting its turn on the busy thread pool, or a keyring that has not answered yet and then stores
// it or sends it to the file. The clear waits for the write, and no session is left behind it.
TEST(FallbackSessionStore, AWriteUnderWayWhenTheStoreIsClearedLeavesNoSession) {
  enum class Held { fileWrite, keyringStores, keyringRefuses };
  for (const Held held : {Held::fileWrite, Held::keyringStores, Held::keyringRefuses}) {
    SCOPED_TRACE(static_cast<int>(held));
    corvanta::test::TempDir dir;
    auto storage = std::make_shared<FakeSecureStorage>();
    auto file = std::make_shared<FileSessionStore>(dir.path());
    std::shared_ptr<SessionStore> store = file;
    if (held != Held::fileWrite) {
      store = std::make_shared<FallbackSessionStore>(std::make_shared<SecureSessionStore>(storage), file);
      storage->holdWrites = true;
    }
    auto busy = held == Held::fileWrite ? std::make_unique<corvanta::test::BusyWorkers>() : nullptr;
    async::TaskScope scope;
    std::optional<async::Outcome<void>> written, cleared;
    async::spawn(scope, store->write(sample()), [&](async::Outcome<void> o) { written = std::move(o); });
    async::spawn(scope, store->clear(), [&](async::Outcome<void> o) { cleared = std::move(o); });
    corvanta::test::drainMainLoop();
    EXPECT_FALSE(written.has_value());
    if (busy) {
      busy->release();
    } else {
      ASSERT_EQ(storage->heldWrites.size(), 1u);
      storage->heldWrites.front()(held == Held::keyringStores);
    }
    ASSERT_TRUE(corvanta::test::runUntil([&] { return written && cleared; }));
    EXPECT_TRUE(cleared->ok());
    busy.reset();
    EXPECT_FALSE(dir.exists("session/session.json")) << "the write put the session back after the clear";
    EXPECT_TRUE(storage->values.empty()) << "the keyring kept the session after the clear";
    EXPECT_EQ(runTask(store->read()).get(), std::nullopt);
  }
}

// The store reads the keyring once, however many read it at the same time or after, and follows
// its own writes and clears in memory. Reading the storage again finds what another process wrote;
// such a read that a clear overtakes does not bring the cleared session back.
TEST(FallbackSessionStore, ReadsTheKeyringOnceAndAgainOnlyWhenAskedTo) {
  corvanta::test::TempDir dir;
  auto storage = std::make_shared<FakeSecureStorage>();
  auto secure = std::make_shared<SecureSessionStore>(storage);
  auto file = std::make_shared<FileSessionStore>(dir.path());
  runTask(secure->write(sample())).get();
  FallbackSessionStore store(secure, file);
  FallbackSessionStore otherProcess(secure, file);

  async::TaskScope scope;
  std::vector<std::optional<AuthSession>> seen;
  for (int i = 0; i < 5; ++i)
    async::spawn(scope, store.read(), [&](async::Outcome<std::optional<AuthSession>> o) { seen.push_back(o.get()); });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return seen.size() == 5; }));
  for (int i = 0; i < 20; ++i) seen.push_back(runTask(store.read()).get());
  for (const auto& session : seen) EXPECT_EQ(session, sample());
  EXPECT_EQ(storage->reads, 1);

  runTask(otherProcess.write(sample("u2"))).get();
  EXPECT_EQ(runTask(store.read()).get(), sample());
  EXPECT_EQ(runTask(store.readStored()).get(), sample("u2"));
  runTask(store.write(sample("u3"))).get();
  EXPECT_EQ(runTask(store.read()).get(), sample("u3"));
  EXPECT_EQ(storage->reads, 2);

  storage->holdReads = true;
  std::optional<async::Outcome<std::optional<AuthSession>>> overtaken;
  async::spawn(scope, store.readStored(), [&](auto o) { overtaken = std::move(o); });
  corvanta::test::drainMainLoop();
  ASSERT_EQ(storage->heldReads.size(), 1u);
  storage->holdReads = false;
  runTask(store.clear()).get();
  storage->heldReads.front()();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return overtaken.has_value(); }));
  EXPECT_EQ(overtaken->get(), sample("u3")) << "what the read found";
  EXPECT_EQ(runTask(store.read()).get(), std::nullopt) << "the cleared session came back";
}

// The real desktop keyring: a Secret Service started on this test's session bus.
using authtest::startKeyring;

TEST(SecureSessionStore, WorksAgainstTheDesktopKeyring) {
  // On a bus shared with other tests, a keyring daemon they started first would take the calls and
  // ask for a password nobody types: the test runs on a bus of its own (see tests/CMakeLists.txt).
  if (!g_getenv("CORVANTA_TEST_OWN_BUS")) GTEST_SKIP() << "runs on a session bus of its own";
  corvanta::test::TempDir dataHome;
  if (!startKeyring(dataHome.path())) GTEST_SKIP() << "no session bus or gnome-keyring-daemon";
  // As the program starts: the service opened ahead of the first call, which is made before that
  // opening has finished and shares the service it leaves.
  plugins::openSecretServiceEarly();
  SecureSessionStore store(plugins::makeLibsecretSecureStorage());
  auto first = runTask(store.clear());
  if (first.error) GTEST_SKIP() << "the keyring cannot be used here";
  runTask(store.write(sample())).get();
  EXPECT_EQ(runTask(store.read()).get(), sample());
  runTask(store.clear()).get();
  EXPECT_EQ(runTask(store.read()).get(), std::nullopt);
}

// The desktop's secret service taking calls and never answering (a prompt nobody sees): each call
// is given up after its limit as unavailable, and the session goes to the file and back from it.
TEST(SecureSessionStore, ASilentKeyringIsGivenUpAndTheSessionLivesInTheFile) {
  if (!g_getenv("CORVANTA_TEST_OWN_BUS")) GTEST_SKIP() << "runs on a session bus of its own";
  authtest::SilentSecretService service;
  ASSERT_TRUE(service.owned());
  corvanta::test::TempDir dir;
  // The limit is long enough for the first call to reach the service on a loaded machine (libsecret
  // sets up its proxy first); only the first call waits it out.
  auto secure = std::make_shared<SecureSessionStore>(plugins::makeLibsecretSecureStorage(std::chrono::seconds(2)));

  auto direct = runTask(secure->read());
  ASSERT_TRUE(failedWith<SessionStoreUnavailable>(direct));
  EXPECT_GT(service.calls(), 0) << "the call reached the silent service";
  const int asked = service.calls();
  try {
    direct.get();
  } catch (const SessionStoreUnavailable& e) {
    EXPECT_NE(e.detail().find("did not answer"), std::string::npos) << e.detail();
  }

  // The sign-in's write, and a refresh's write after it.
  auto file = std::make_shared<FileSessionStore>(dir.path());
  FallbackSessionStore store(secure, file);
  runTask(store.write(sample())).get();
  EXPECT_TRUE(store.usingFile());
  EXPECT_EQ(modeOf(dir.file("session/session.json")), 0600u);
  runTask(store.write(sample("u1-refreshed"))).get();

  // The next start's read.
  FallbackSessionStore atStart(secure, file);
  EXPECT_EQ(runTask(atStart.read()).get(), sample("u1-refreshed"));
  EXPECT_TRUE(atStart.usingFile());

  // The session lived in the file: with the file gone it is cleared, though the keyring is silent.
  EXPECT_TRUE(runTask(atStart.clear()).ok());
  EXPECT_FALSE(dir.exists("session/session.json"));
  // Given up once, the service is not asked again: each later call went to the file at once
  // instead of waiting out a limit of its own.
  EXPECT_EQ(service.calls(), asked);
}

// A secret service that answers but has nowhere to store (gnome-keyring before anyone made a
// keyring, and no prompter to make one): with nobody signed in, the store says at once that the
// session would go to the file; the write then puts it there, and later reads find it.
TEST(FallbackSessionStore, AKeyringWithoutACollectionSendsTheSessionToTheFileAndSaysSoBeforehand) {
  if (!g_getenv("CORVANTA_TEST_OWN_BUS")) GTEST_SKIP() << "runs on a session bus of its own";
  corvanta::test::TempDir keyringHome;
  ASSERT_TRUE(authtest::startKeyringWithoutACollection(keyringHome.path())) << "gnome-keyring-daemon did not start";
  corvanta::test::TempDir dir;
  auto secure = std::make_shared<SecureSessionStore>(plugins::makeLibsecretSecureStorage());
  auto file = std::make_shared<FileSessionStore>(dir.path());
  FallbackSessionStore store(secure, file);
  std::vector<std::string> warnings;
  const guint handler = g_log_set_handler(
      nullptr, G_LOG_LEVEL_WARNING,
      [](const gchar*, GLogLevelFlags, const gchar* message, gpointer into) {
        static_cast<std::vector<std::string>*>(into)->push_back(message);
      },
      &warnings);

  EXPECT_EQ(runTask(store.read()).get(), std::nullopt);
  EXPECT_TRUE(store.usingFile()) << "the keyring answered, but could not keep a session";
  g_log_remove_handler(nullptr, handler);
  ASSERT_EQ(warnings.size(), 1u) << "the move to the file is logged once";
  EXPECT_NE(warnings[0].find("kept in a file"), std::string::npos) << warnings[0];
  runTask(store.write(sample())).get();
  EXPECT_TRUE(store.usingFile());
  EXPECT_EQ(modeOf(dir.file("session/session.json")), 0600u);
  EXPECT_EQ(runTask(secure->read()).get(), std::nullopt) << "nothing went to the keyring";
  FallbackSessionStore atStart(secure, file);
  EXPECT_EQ(runTask(atStart.read()).get(), sample());
}

// The same keyring on a desktop that can show the prompt for a new keyring (its prompter holds its
// name on the bus): a write would ask the user to make one, so nothing says beforehand that the
// session goes to the file. Once the prompter is gone it does again.
TEST(FallbackSessionStore, AKeyringWithoutACollectionThatCanPromptForOneIsNotPassedOver) {
  if (!g_getenv("CORVANTA_TEST_OWN_BUS")) GTEST_SKIP() << "runs on a session bus of its own";
  corvanta::test::TempDir keyringHome;
  ASSERT_TRUE(authtest::startKeyringWithoutACollection(keyringHome.path())) << "gnome-keyring-daemon did not start";
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  auto nameCall = [bus](const char* method) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        std::string(method) == "RequestName" ? g_variant_new("(su)", "org.gnome.keyring.SystemPrompter", 4u)
                                             : g_variant_new("(s)", "org.gnome.keyring.SystemPrompter"),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 result = 0;
    if (reply) {
      g_variant_get(reply, "(u)", &result);
      g_variant_unref(reply);
    }
    return result;
  };
  ASSERT_EQ(nameCall("RequestName"), 1u) << "the prompter's name could not be taken";
  corvanta::test::TempDir dir;
  auto secure = std::make_shared<SecureSessionStore>(plugins::makeLibsecretSecureStorage());
  auto file = std::make_shared<FileSessionStore>(dir.path());
  FallbackSessionStore canPrompt(secure, file);
  EXPECT_EQ(runTask(canPrompt.read()).get(), std::nullopt);
  EXPECT_FALSE(canPrompt.usingFile()) << "a write would ask to make a keyring";

  EXPECT_EQ(nameCall("ReleaseName"), 1u);
  FallbackSessionStore cannotPrompt(secure, file);
  EXPECT_EQ(runTask(cannotPrompt.read()).get(), std::nullopt);
  EXPECT_TRUE(cannotPrompt.usingFile());
  g_object_unref(bus);
}

}  // namespace
}  // namespace corvanta::authentication
