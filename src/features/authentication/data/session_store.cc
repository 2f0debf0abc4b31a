/*
 * Keeps the signed-in session between runs, in the keyring where possible and otherwise in an
 * owner-only file. FallbackSessionStore joins SecureSessionStore and FileSessionStore: it reads
 * the keyring first, writes to the file when the keyring fails, and clears both. It also remembers
 * the last known session, so that repeated reads need no storage access. A version counter stops a
 * slow read from replacing the result of a later change, and a change that fails makes it forget
 * what it knew. SessionStoreUnavailable is the signal that moves it from the keyring to the file.
 */
#include "features/authentication/data/session_store.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/async/awaiters.h"
#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "core/storage/storage_error.h"
#include "plugins/secure_storage/secure_storage.h"

namespace corvanta::authentication {

namespace {

// Falls back to the code's digits, so the text is not empty even when the keyring gave no message.
std::string describe(const plugins::SecureStorageError& error) {
  return error.message.empty() ? std::to_string(error.code) : error.message;
}

// Returns the exception instead of throwing it, because the storage callbacks report failure
// through done.reject.
std::exception_ptr unavailable(const plugins::SecureStorageError& error) {
  return std::make_exception_ptr(SessionStoreUnavailable(describe(error)));
}

// Reads errno, so it must be called straight after the failing system call.
std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

// Default for stores that can hold a session whenever asked; SecureSessionStore asks the keyring
// instead.
async::Task<bool> SessionStore::canKeep() { co_return true; }

// Without a memory of its own, a store reads its storage every time, so the two reads are the
// same. FallbackSessionStore tells them apart.
async::Task<std::optional<AuthSession>> SessionStore::readStored() { return read(); }

// ---- SecureSessionStore ----------------------------------------------------------------------------

SecureSessionStore::SecureSessionStore(std::shared_ptr<plugins::SecureStorage> storage)
    : storage_(std::move(storage)) {}

// Turns the callback API into a task. The shared_ptr is taken by value so that the storage lives
// until the callback has settled the completion. No value means that there is no such item; an
// error is thrown as SessionStoreUnavailable.
async::Task<std::optional<std::string>> SecureSessionStore::readValue(std::shared_ptr<plugins::SecureStorage> storage) {
  auto start = [storage](async::Completion<std::optional<std::string>> done) {
    storage->read(kKey, [done](std::optional<std::string> value, std::optional<plugins::SecureStorageError> error) {
      if (error) {
        done.reject(unavailable(*error));
      } else {
        done.resolve(std::move(value));
      }
    });
  };
  co_return co_await async::fromCallback<std::optional<std::string>>(start);
}

async::Task<void> SecureSessionStore::writeValue(std::shared_ptr<plugins::SecureStorage> storage, std::string value) {
  auto start = [storage, value = std::move(value)](async::Completion<void> done) {
    storage->write(kKey, value, [done](std::optional<plugins::SecureStorageError> error) {
      if (error) {
        done.reject(unavailable(*error));
      } else {
        done.resolve();
      }
    });
  };
  co_await async::fromCallback<void>(start);
}

async::Task<void> SecureSessionStore::removeValue(std::shared_ptr<plugins::SecureStorage> storage) {
  auto start = [storage](async::Completion<void> done) {
    storage->remove(kKey, [done](std::optional<plugins::SecureStorageError> error) {
      if (error) {
        done.reject(unavailable(*error));
      } else {
        done.resolve();
      }
    });
  };
  co_await async::fromCallback<void>(start);
}

async::Task<std::optional<AuthSession>> SecureSessionStore::read() {
  auto storage = storage_;
  auto value = co_await readValue(storage);
  // An empty value is what a clear leaves when the keyring refused to delete the item.
  if (!value || value->empty()) co_return std::nullopt;
  auto session = sessionFromJson(*value);
  if (!session) {
    g_warning("Stored session in the keyring is unreadable; deleting it");
    // Removing the damaged item spares later reads the same failure. If the removal itself fails,
    // this read throws instead of returning no session.
    co_await removeValue(storage);
  }
  co_return session;
}

async::Task<void> SecureSessionStore::write(AuthSession session) {
  auto storage = storage_;
  co_await writeValue(storage, sessionToJson(session));
}

async::Task<bool> SecureSessionStore::canKeep() {
  auto storage = storage_;
  // The callback brings a plain yes or no, so this completion has no path for an error.
  auto start = [storage](async::Completion<bool> done) { storage->canStore([done](bool can) { done.resolve(can); }); };
  co_return co_await async::fromCallback<bool>(start);
}

namespace {

// The outcome of one keyring call as a value, so that retries need no exception handling.
using StorageOutcome = std::optional<plugins::SecureStorageError>;

async::Task<StorageOutcome> tryRemove(std::shared_ptr<plugins::SecureStorage> storage) {
  auto start = [storage](async::Completion<StorageOutcome> done) {
    storage->remove(SecureSessionStore::kKey, [done](StorageOutcome error) { done.resolve(std::move(error)); });
  };
  co_return co_await async::fromCallback<StorageOutcome>(start);
}

async::Task<StorageOutcome> tryWriteEmpty(std::shared_ptr<plugins::SecureStorage> storage) {
  auto start = [storage](async::Completion<StorageOutcome> done) {
    storage->write(SecureSessionStore::kKey, std::string(), [done](StorageOutcome error) { done.resolve(std::move(error)); });
  };
  co_return co_await async::fromCallback<StorageOutcome>(start);
}

}  // namespace

// Tries the delete twice, then overwrites the item with an empty value, which read treats as no
// session. After two refusals the call throws even if the overwrite worked, so a caller can see
// the exception although later reads find nobody signed in.
async::Task<void> SecureSessionStore::clear() {
  auto storage = storage_;
  StorageOutcome failure = co_await tryRemove(storage);
  // No key service at all: there is nothing of a session to delete.
  if (!failure || failure->noService) co_return;
  // A keyring that did not answer in time would only make each further try wait as long again.
  if (failure->timedOut) throw SessionStoreUnavailable(describe(*failure));
  failure = co_await tryRemove(storage);
  if (!failure) co_return;
  // The keyring keeps the item: leave it without a session, and still report the failed delete.
  g_warning("Could not delete the session from the keyring; overwriting it with an empty value");
  // A value here is an error, so the warning is for a failed overwrite. The exception below still
  // describes the second delete.
  if (co_await tryWriteEmpty(storage)) g_warning("Could not overwrite the session in the keyring");
  throw SessionStoreUnavailable(describe(*failure));
}

// ---- FileSessionStore ------------------------------------------------------------------------------

namespace {

// A missing file means that nobody is signed in, whereas ioError means that this is unknown; read
// returns the first and throws on the second.
enum class FileReadResult { missing, content, ioError };

struct FileRead {
  FileReadResult result = FileReadResult::missing;
  std::string content;
  std::string error;
};

FileRead readWholeFile(const std::string& path) {
  FileRead out;
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, which is then
  // reported as ioError, not followed.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return out;
    out.result = FileReadResult::ioError;
    out.error = errnoText("open");
    return out;
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal that interrupts the call is no failure; the same read is tried again.
      if (errno == EINTR) continue;
      out.result = FileReadResult::ioError;
      // The text is made before the close, which could change errno.
      out.error = errnoText("read");
      ::close(fd);
      return out;
    }
    if (n == 0) break;
    // Appends by count, because the buffer has no terminator. A 5000-byte file can arrive as 4096
    // and then 904 bytes, before a read of 0 ends the loop.
    out.content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  out.result = FileReadResult::content;
  return out;
}

// A file that is already gone counts as removed, so clearing twice succeeds.
void removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw storage::StorageError(errnoText("unlink session file"));
}

// What an earlier build's write of the session file left when it was cut off (a fixed name).
std::string legacyPending(const std::string& path) {
  // The +1 keeps the slash: for "/s/x/f" the last one is at index 4, and the first five characters
  // give "/s/x/".
  return path.substr(0, path.find_last_of('/') + 1) + storage::places::kSessionFileOfEarlierBuilds;
}

}  // namespace

FileSessionStore::FileSessionStore(std::string supportDir) : supportDir_(std::move(supportDir)) {}

// Gives the session file's path, and on the way creates and checks its folder on disk, so each
// read, write and clear repeats the check. The file itself need not exist.
std::string FileSessionStore::file() const {
  // An empty supportDir_ means the application's current support folder, looked up on every call.
  const std::string support = supportDir_.empty() ? storage::AppDirectories::current().supportDir() : supportDir_;
  const std::string folder = support + "/" + std::string(kFolder);
  // The parents must come first, since the mkdir below creates a single level.
  if (g_mkdir_with_parents(support.c_str(), 0700) != 0) throw storage::StorageError(errnoText("create support folder"));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw storage::StorageError(errnoText("create session folder"));
  struct stat info {};
  // lstat looks at the entry itself, so a symbolic link in the folder's place is refused even if
  // it leads to a folder.
  if (::lstat(folder.c_str(), &info) != 0) throw storage::StorageError(errnoText("inspect session folder"));
  if (!S_ISDIR(info.st_mode)) throw storage::StorageError("session folder is not a folder");
  // An existing folder keeps its old mode through mkdir. One with 0755 differs from 0700 and is
  // restricted here; the mask 07777 also catches set-id and sticky bits.
  if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    throw storage::StorageError(errnoText("restrict session folder"));
  }
  return folder + "/" + std::string(kFileName);
}

async::Task<std::optional<AuthSession>> FileSessionStore::read() {
  std::string path;
  try {
    path = file();
  } catch (const storage::StorageError& e) {
    // Trouble with the folder is reported with the same type as an I/O error of the file below.
    throw SessionStoreUnavailable(e.what());
  }
  // The blocking read runs on a pool thread with its own copy of the path; parsing and deletion
  // happen after the coroutine resumes.
  auto job = [path] { return readWholeFile(path); };
  FileRead read = co_await async::runInThreadPool(job);
  if (read.result == FileReadResult::missing) co_return std::nullopt;
  if (read.result == FileReadResult::ioError) throw SessionStoreUnavailable(read.error);
  auto session = sessionFromJson(read.content);
  if (!session) {
    g_warning("Stored session file is unreadable; deleting it");
    removeFile(path);
  }
  co_return session;
}

// Write and clear both go through changes_. Keep it so: clearNow removes leftover temporary files,
// and must not do that under a write that is still using one.
async::Task<void> FileSessionStore::write(AuthSession session) {
  co_await changes_.run(writeNow(this, std::move(session)));
}

async::Task<void> FileSessionStore::clear() { co_await changes_.run(clearNow(this)); }

async::Task<void> FileSessionStore::writeNow(FileSessionStore* self, AuthSession session) {
  const std::string path = self->file();
  // Owner-only from its first byte, synced, then renamed over the file.
  co_await storage::AtomicFileWriter::write(path, sessionToJson(session), 0600);
}

async::Task<void> FileSessionStore::clearNow(FileSessionStore* self) {
  const std::string path = self->file();
  removeFile(path);
  // The tokens may also be in a temporary copy a cut-off write left beside the file.
  removeFile(legacyPending(path));
  // Takes the folder without its trailing slash and removes leftovers of interrupted atomic writes
  // there.
  storage::removeLeftoverTemporariesSync({path.substr(0, path.find_last_of('/'))});
  co_return;
}

// ---- FallbackSessionStore --------------------------------------------------------------------------

FallbackSessionStore::FallbackSessionStore(std::shared_ptr<SessionStore> secureStore,
                                           std::shared_ptr<FileSessionStore> fileStore)
    : secureStore_(std::move(secureStore)), fileStore_(std::move(fileStore)) {}

namespace {

// Ends a change of the store: what it kept when the change went through, forgotten otherwise (a
// failure, or the change torn down on the way, leaves the storage's content unknown).
struct ForgetUnlessDone {
  std::function<void()> forget;
  bool done = false;
  ~ForgetUnlessDone() {
    if (!done) forget();
  }
};

}  // namespace

// Ends the read of the storage under way, however it ends: the next read starts one of its own, and
// those who wait on one torn down before it ended hear of it.
struct FallbackSessionStore::LoadEnd {
  FallbackSessionStore* self;
  std::shared_ptr<SharedRead> result;
  ~LoadEnd() {
    // Compares first, because a newer read may have taken the slot, and that one must stay
    // joinable.
    if (self->loading_ == result) self->loading_.reset();
    if (!result->settled()) result->fail(std::make_exception_ptr(SessionStoreUnavailable("the read was cancelled")));
  }
};

// Answers from memory if the content is known, joins a read already under way, or starts one.
// Known includes knowing that nobody is signed in: known_ is then true and kept_ empty.
async::Task<std::optional<AuthSession>> FallbackSessionStore::read() {
  if (known_) co_return kept_;
  if (auto loading = loading_) co_return co_await SharedRead::wait(loading);
  co_return co_await load(this);
}

// Goes to the storage even when the content is known. Calls to read that find nothing known can
// join it.
async::Task<std::optional<AuthSession>> FallbackSessionStore::readStored() { return load(this); }

// Reads the storage, shares the outcome with those waiting, and remembers it if nothing changed
// meanwhile. Failures are shared as well but not remembered, so the next read tries again.
async::Task<std::optional<AuthSession>> FallbackSessionStore::load(FallbackSessionStore* self) {
  auto result = std::make_shared<SharedRead>();
  LoadEnd end{self, result};
  self->loading_ = result;
  // Marks this read as the latest. If it takes version 5 and a write then ends with version 6, the
  // comparison below fails and the older session is not kept, though this caller still receives
  // it.
  const std::uint64_t version = ++self->version_;
  async::Outcome<std::optional<AuthSession>> outcome;
  try {
    outcome.value = co_await doRead(self);
  } catch (...) {
    outcome.error = std::current_exception();
  }
  // The slot is freed before settling, so a waiter that resumes and reads again does not join a
  // finished read.
  if (self->loading_ == result) self->loading_.reset();
  if (!outcome.error && self->version_ == version) {
    self->known_ = true;
    self->kept_ = *outcome.value;
  }
  result->settle(outcome);
  co_return outcome.get();
}

// Records what the storage now holds; an empty optional stands for nobody signed in. Raising the
// version outdates any read still under way.
void FallbackSessionStore::keep(std::optional<AuthSession> session) {
  ++version_;
  known_ = true;
  kept_ = std::move(session);
}

// Makes the next read go to the storage, and keeps a read begun earlier from filling the memory
// again.
void FallbackSessionStore::forget() {
  ++version_;
  known_ = false;
  kept_.reset();
}

async::Task<void> FallbackSessionStore::write(AuthSession session) {
  co_await changes_.run(writeAndKeep(this, std::move(session)));
}

async::Task<void> FallbackSessionStore::clear() { co_await changes_.run(clearAndKeep(this)); }

async::Task<void> FallbackSessionStore::writeAndKeep(FallbackSessionStore* self, AuthSession session) {
  // Created before the first suspension, so it also runs when the coroutine is destroyed while
  // waiting.
  ForgetUnlessDone guard{[self] { self->forget(); }};
  // Passes a copy, because the session is still needed for keep once the storage has it.
  co_await doWrite(self, session);
  self->keep(std::move(session));
  guard.done = true;
}

// After success the store knows that nobody is signed in, and the next read touches neither
// keyring nor file.
async::Task<void> FallbackSessionStore::clearAndKeep(FallbackSessionStore* self) {
  ForgetUnlessDone guard{[self] { self->forget(); }};
  co_await doClear(self);
  self->keep(std::nullopt);
  guard.done = true;
}

// The file is read when the keyring is unavailable and also when it answers without a session,
// since an earlier write may have gone to the file. Exceptions other than SessionStoreUnavailable
// pass through.
async::Task<std::optional<AuthSession>> FallbackSessionStore::doRead(FallbackSessionStore* self) {
  auto secure = self->secureStore_;
  auto fileStore = self->fileStore_;
  std::optional<std::string> secureUnavailable;
  try {
    auto session = co_await secure->read();
    if (session) co_return session;
  } catch (const SessionStoreUnavailable& e) {
    secureUnavailable = e.detail();
  }
  if (secureUnavailable) self->keepInFile("the keyring cannot be read: " + *secureUnavailable);
  auto session = co_await fileStore->read();
  // Nobody signed in: a keyring that answers but has nowhere to keep a session would send the next
  // one to the file, which the sign-in must say before it happens.
  if (!session && !self->usingFile_ && !co_await secure->canKeep()) {
    self->keepInFile("the keyring has no default collection to keep it in");
  }
  co_return session;
}

async::Task<void> FallbackSessionStore::doWrite(FallbackSessionStore* self, AuthSession session) {
  auto secure = self->secureStore_;
  auto fileStore = self->fileStore_;
  bool secureUnavailable = false;
  std::string unavailable;
  try {
    co_await secure->write(session);
  } catch (const SessionStoreUnavailable& e) {
    // The handler just records the failure: co_await is not allowed inside a catch block, so the
    // write to the file follows after it.
    secureUnavailable = true;
    unavailable = "the keyring could not store it: " + e.detail();
  }
  if (secureUnavailable) {
    self->keepInFile(unavailable);
    co_await fileStore->write(std::move(session));
    co_return;
  }
  // The keyring has the session, so the file's copy must go, or a later read that finds the
  // keyring empty would bring it back. If that clear throws, the write counts as failed and the
  // memory is forgotten.
  self->usingFile_ = false;
  co_await fileStore->clear();
}

void FallbackSessionStore::keepInFile(const std::string& why) {
  // Said once for each time the session moves to the file, not at every refresh written there.
  if (!usingFile_) g_warning("The session is kept in a file, not in the keyring: %s", why.c_str());
  // Stays set until a write to the keyring succeeds; a later move to the file is then logged
  // again.
  usingFile_ = true;
}

async::Task<void> FallbackSessionStore::doClear(FallbackSessionStore* self) {
  auto secure = self->secureStore_;
  auto fileStore = self->fileStore_;
  // The file goes first, so a keyring that fails cannot keep its tokens on disk.
  co_await fileStore->clear();
  std::exception_ptr secureFailed;
  try {
    co_await secure->clear();
  } catch (const SessionStoreUnavailable&) {
    secureFailed = std::current_exception();
  }
  // A session kept in the file is gone with the file: a keyring that cannot be reached holds none
  // of it. One that lived in the keyring may still be there, and the caller must hear of that.
  if (secureFailed && !self->usingFile_) std::rethrow_exception(secureFailed);
}

// ---- defaults --------------------------------------------------------------------------------------

namespace {
// One slot for the process, created on first use, which the getter and the setter below share.
std::shared_ptr<plugins::SecureStorage>& defaultStorageSlot() {
  static std::shared_ptr<plugins::SecureStorage> storage;
  return storage;
}

async::Task<std::optional<std::string>> readUserId(std::shared_ptr<SessionStore> store) {
  auto session = co_await store->read();
  if (!session) co_return std::nullopt;
  co_return session->userId;
}
}  // namespace

std::shared_ptr<plugins::SecureStorage> defaultSecureStorage() {
  auto& slot = defaultStorageSlot();
  if (!slot) slot = plugins::makeLibsecretSecureStorage();
  return slot;
}

// Affects stores built afterwards; a SecureSessionStore keeps the storage it was given. Null makes
// the next defaultSecureStorage create the libsecret one again.
void setDefaultSecureStorage(std::shared_ptr<plugins::SecureStorage> storage) {
  defaultStorageSlot() = std::move(storage);
}

std::shared_ptr<SessionStore> defaultSessionStore() {
  return std::make_shared<FallbackSessionStore>(std::make_shared<SecureSessionStore>(defaultSecureStorage()),
                                                std::make_shared<FileSessionStore>());
}

// The remembered session belongs to the store object, so code that reads and changes the session
// should share this one; a second store would not notice its changes.
const state::Provider<std::shared_ptr<SessionStore>> sessionStoreProvider(
    [](state::Ref&) { return defaultSessionStore(); }, state::Lifetime::keepAlive);

// The resolver looks the user up each time it is called, so it follows sign-ins and sign-outs. A
// failed read is thrown, not reported as nobody signed in.
storage::UserIdResolver storedSessionUser(std::shared_ptr<SessionStore> store) {
  return [store] { return readUserId(store); };
}

const state::Provider<storage::UserIdResolver> signedInUserIdResolverProvider(
    [](state::Ref& ref) { return storedSessionUser(ref.watch(sessionStoreProvider)); }, state::Lifetime::keepAlive);

}  // namespace corvanta::authentication
