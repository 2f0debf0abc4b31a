#pragma once

// Where the one session of this machine is kept: the desktop keyring (SecureSessionStore), a private
// file (FileSessionStore), or the keyring with the file as its fallback (FallbackSessionStore, the
// application's store). Stored content that is not a session is deleted and reads as no session; a
// store that cannot be reached raises SessionStoreUnavailable and keeps what it holds.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/async/serial_chain.h"
#include "core/async/shared_result.h"
#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/storage/store_places.h"
#include "core/storage/user_id_resolver.h"
#include "features/authentication/domain/auth_session.h"

namespace corvanta::plugins {
class SecureStorage;
}

namespace corvanta::authentication {

// The store (keyring, or the session file) could not be used. The text never holds a token.
class SessionStoreUnavailable : public std::runtime_error {
 public:
  explicit SessionStoreUnavailable(const std::string& detail)
      : std::runtime_error("SessionStoreUnavailable: " + detail), detail_(detail) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// A clear takes effect after every write started before it through the same object, so that a
// write under way cannot put a session back after a sign-out.
class SessionStore {
 public:
  virtual ~SessionStore() = default;
  virtual async::Task<std::optional<AuthSession>> read() = 0;
  // What the storage holds now, for where a write by another process matters: a store that keeps
  // the session in memory reads its storage again. By default the same as read.
  virtual async::Task<std::optional<AuthSession>> readStored();
  virtual async::Task<void> write(AuthSession session) = 0;
  virtual async::Task<void> clear() = 0;
  // Whether a session written now would be kept here, as far as can be told without writing one.
  // Only the keyring can tell that it would not; by default true.
  virtual async::Task<bool> canKeep();
};

// The session JSON under "corvanta.auth.session.v1" in the secure storage.
class SecureSessionStore final : public SessionStore {
 public:
  static constexpr char kKey[] = "corvanta.auth.session.v1";

  explicit SecureSessionStore(std::shared_ptr<plugins::SecureStorage> storage);

  async::Task<std::optional<AuthSession>> read() override;
  async::Task<void> write(AuthSession session) override;
  // Deletes the value. A failed delete is tried once more, then the value is overwritten with an
  // empty text (which reads as no session); SessionStoreUnavailable when that fails too, or at once
  // when the keyring did not answer in time. Without a key service there is nothing to delete.
  async::Task<void> clear() override;
  // False when the keyring has no collection to keep the session in without a prompt.
  async::Task<bool> canKeep() override;

 private:
  static async::Task<std::optional<std::string>> readValue(std::shared_ptr<plugins::SecureStorage> storage);
  static async::Task<void> writeValue(std::shared_ptr<plugins::SecureStorage> storage, std::string value);
  static async::Task<void> removeValue(std::shared_ptr<plugins::SecureStorage> storage);

  std::shared_ptr<plugins::SecureStorage> storage_;
};

// The session JSON in "<support dir>/session/session.json". The folder is owner-only (0700) and the
// file is written owner-only (0600) through a temporary file, fsync and rename.
class FileSessionStore final : public SessionStore {
 public:
  // "<support>/<kFolder>/<kFileName>".
  static constexpr std::string_view kFolder = storage::places::kSessionFolder;
  static constexpr std::string_view kFileName = storage::places::kSessionFile;

  // `supportDir` empty: the process's application support directory at the time of each call.
  explicit FileSessionStore(std::string supportDir = {});

  // No file: none. Content that is not a session: the file is deleted, none. An I/O error:
  // SessionStoreUnavailable, and the file stays.
  async::Task<std::optional<AuthSession>> read() override;
  // StorageError when the file cannot be written safely; an earlier file then stays as it was.
  async::Task<void> write(AuthSession session) override;
  // Removes the file and the temporary copies of it that cut-off writes left, once every write
  // started before it has ended: a write still under way would rename its tokens into place after
  // the clear.
  async::Task<void> clear() override;

  // The session file's path; creates the folder (0700) when needed and repairs its mode.
  std::string file() const;

 private:
  static async::Task<void> writeNow(FileSessionStore* self, AuthSession session);
  static async::Task<void> clearNow(FileSessionStore* self);

  std::string supportDir_;
  async::SerialChain changes_;  // writes and clears, in the order they were asked for
};

// The application's store. It reads its storage once and then answers from memory, kept in step
// by every write and clear through it (every request asks for the session; with a keyring each read
// would be a call on the bus). readStored reads the storage again.
class FallbackSessionStore final : public SessionStore {
 public:
  FallbackSessionStore(std::shared_ptr<SessionStore> secureStore, std::shared_ptr<FileSessionStore> fileStore);

  // The session kept in memory; the first read (and reads after a failed write or clear) reads the
  // storage, shared by the reads that come meanwhile.
  async::Task<std::optional<AuthSession>> read() override;
  async::Task<std::optional<AuthSession>> readStored() override;
  async::Task<void> write(AuthSession session) override;
  // The file first, then the keyring, once every write started before it has ended (a keyring
  // write under way could fall back to the file after the clear). While the session lives in the
  // file, a keyring that cannot be reached does not fail the clear: the file's removal was the clear.
  async::Task<void> clear() override;

  // The session lives, or would have to live, in the file: the keyring was unavailable, refused to
  // store it, or (found without a session anywhere) has nowhere to keep one.
  bool usingFile() const { return usingFile_; }

 private:
  using SharedRead = async::SharedResult<std::optional<AuthSession>>;
  struct LoadEnd;

  static async::Task<std::optional<AuthSession>> load(FallbackSessionStore* self);
  static async::Task<std::optional<AuthSession>> doRead(FallbackSessionStore* self);
  static async::Task<void> doWrite(FallbackSessionStore* self, AuthSession session);
  static async::Task<void> doClear(FallbackSessionStore* self);
  static async::Task<void> writeAndKeep(FallbackSessionStore* self, AuthSession session);
  static async::Task<void> clearAndKeep(FallbackSessionStore* self);
  void keepInFile(const std::string& why);
  // What the storage holds after a change through this object; forget: not known (read it again).
  void keep(std::optional<AuthSession> session);
  void forget();

  std::shared_ptr<SessionStore> secureStore_;
  std::shared_ptr<FileSessionStore> fileStore_;
  bool usingFile_ = false;
  async::SerialChain changes_;  // writes and clears, in the order they were asked for
  // The session in memory, valid while `known_`. `version_` grows at each read of the storage and
  // each change, so that a read overtaken by a later one or by a change does not keep what it saw.
  bool known_ = false;
  std::optional<AuthSession> kept_;
  std::uint64_t version_ = 0;
  std::shared_ptr<SharedRead> loading_;  // the read of the storage under way
};

// The secure storage used by default: the one given to setDefaultSecureStorage (the plug-in the
// runner registered), else a libsecret one of this process.
std::shared_ptr<plugins::SecureStorage> defaultSecureStorage();
void setDefaultSecureStorage(std::shared_ptr<plugins::SecureStorage> storage);

// A FallbackSessionStore over the default secure storage and the session file.
std::shared_ptr<SessionStore> defaultSessionStore();

// The process-wide session store; kept alive.
extern const state::Provider<std::shared_ptr<SessionStore>> sessionStoreProvider;

// Reads the user id of the session in `store` each time it is called (nothing when none is stored).
// The start-up's appearance uses it over its own defaultSessionStore, before the registry exists.
storage::UserIdResolver storedSessionUser(std::shared_ptr<SessionStore> store);

// Who is signed in, for every part of the program that keeps data per user: the stored session's
// user, read at each call. The one answer to that question; kept alive, overridden in tests.
extern const state::Provider<storage::UserIdResolver> signedInUserIdResolverProvider;

}  // namespace corvanta::authentication
