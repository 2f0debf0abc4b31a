#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "core/storage/domain/safe_id.h"
#include "core/storage/storage_error.h"
#include "tests/core/async/run_task.h"
#include "tests/support/temp_dir.h"

namespace corvanta::storage {
namespace {

// The names in a folder, to see that no temporary file was left behind.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

TEST(AtomicFileWriterTest, ReplacesTheFileAndLeavesNoTemporary) {
  corvanta::test::TempDir dir;
  dir.write("queue.json", "old");
  ASSERT_TRUE(corvanta::test::runTask(AtomicFileWriter::write(dir.file("queue.json"), "new")).ok());
  EXPECT_EQ(dir.read("queue.json"), "new");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"queue.json"});

  // Parents are created.
  AtomicFileWriter::writeSync(dir.file("offline-queue/42/queue.json"), "x");
  EXPECT_EQ(dir.read("offline-queue/42/queue.json"), "x");
}

TEST(AtomicFileWriterTest, FailedReplaceKeepsWhatWasThere) {
  corvanta::test::TempDir dir;
  g_mkdir_with_parents(dir.file("target/inner").c_str(), 0700);  // a non-empty directory cannot be replaced
  EXPECT_THROW(AtomicFileWriter::writeSync(dir.file("target"), "data"), StorageError);
  EXPECT_TRUE(g_file_test(dir.file("target/inner").c_str(), G_FILE_TEST_IS_DIR));
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"target"});
}

// Writers of one file at the same time (a write still blocked after its caller gave up, another
// instance of the program): each writes only its own temporary file, so every write succeeds and the
// file ends as one writer's whole contents, never a mix or a missing temporary.
TEST(AtomicFileWriterTest, WritersOfOneFileNeverShareATemporaryFile) {
  corvanta::test::TempDir dir;
  const std::string path = dir.file("state.json");
  constexpr int kWriters = 4;
  constexpr int kRounds = 25;
  std::vector<std::string> contents;
  for (int w = 0; w < kWriters; ++w) contents.push_back(std::string(256 * 1024, static_cast<char>('a' + w)));
  std::vector<int> failures(kWriters, 0);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int round = 0; round < kRounds; ++round) {
        try {
          AtomicFileWriter::writeSync(path, contents[w]);
        } catch (const StorageError&) {
          ++failures[w];
        }
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failures, std::vector<int>(kWriters, 0));
  const std::string final = dir.read("state.json");
  EXPECT_NE(std::find(contents.begin(), contents.end(), final), contents.end()) << "a mix of writers";
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"state.json"});
}

// Whether `folder`'s file system makes files without a name.
bool makesUnnamedFiles(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A process killed in the middle of a write (here by the file size limit, as surely as by a crash or
// SIGKILL) leaves no copy of what it was writing where the file system can make unnamed files.
TEST(AtomicFileWriterTest, AWriteCutOffLeavesNoTemporary) {
  corvanta::test::TempDir dir;
  if (!makesUnnamedFiles(dir.path())) GTEST_SKIP() << "the file system makes no unnamed files";
  dir.write("preferences.json", "{}");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(SIGXFSZ, SIG_DFL);
    struct rlimit limit {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);  // SIGXFSZ ends the process at the 4097th byte
    AtomicFileWriter::writeSync(dir.file("preferences.json"), std::string(64 * 1024, 'k'));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the write was not cut off";
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"preferences.json"});
  EXPECT_EQ(dir.read("preferences.json"), "{}");
}

// A store's clear: every temporary below its folder goes, whatever its age; a file that only looks
// alike, and the files themselves, stay.
TEST(AtomicFileWriterTest, LeftoverTemporariesAreRemovedBelowEachFolder) {
  corvanta::test::TempDir dir;
  for (const std::string file : {"a/preferences.json.tmp-Ab12Cd", "a/deep/er/x.json.tmp-000000", "b/s.json.tmp-zzzzzz"})
    dir.write(file, "left");
  for (const std::string file : {"a/preferences.json", "a/x.tmp-12345", "a/x.tmp-1234567", "a/x.tmp-12_456", "c/y.tmp-Ab12Cd"})
    dir.write(file, "mine");
  removeLeftoverTemporariesSync({dir.file("a"), dir.file("b"), dir.file("missing")});
  EXPECT_FALSE(dir.exists("a/preferences.json.tmp-Ab12Cd"));
  EXPECT_FALSE(dir.exists("a/deep/er/x.json.tmp-000000"));
  EXPECT_FALSE(dir.exists("b/s.json.tmp-zzzzzz"));
  for (const std::string file : {"a/preferences.json", "a/x.tmp-12345", "a/x.tmp-1234567", "a/x.tmp-12_456", "c/y.tmp-Ab12Cd"})
    EXPECT_TRUE(dir.exists(file)) << file;
}

// Makes `path` look as if it last changed `ago`.
void changedAgo(const std::string& path, std::chrono::seconds ago) {
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - ago);
}

constexpr auto kOld = kLeftoverAge + std::chrono::seconds(1);

// The start's and the wipe's sweep: the writer's temporaries that no writer holds go at any age,
// GLib's and earlier builds' ones (no writer of those locks) once a minute old; what lies deeper and
// what only looks alike stay.
TEST(LeftoverSweepTest, TakesTemporariesNoWriterHoldsAndOnlyWhereTheStoresWrite) {
  corvanta::test::TempDir dir;
  const std::vector<std::string> writers = {"data/preferences.json.tmp-Ab12Cd", "data/users/u1/list.json.tmp-000000",
                                            "data/users/u2/list.json.tmp-zzzzzz"};
  const std::vector<std::string> others = {"config/window.ini.Ab12Cd", "data/session.json.pending"};
  const std::vector<std::string> stay = {
      "data/preferences.json",        "data/x.tmp-12345",           "data/x.tmp-12_456",
      "data/deeper/x.json.tmp-Ab12Cd", "data/users/list.json.tmp-Qw12Er", "data/users/u1/deeper/x.json.tmp-Ab12Cd",
      "config/window.ini",            "config/window.ini.Ab12C",    "config/window.ini.Ab_2Cd",
      "config/other.ini.Ab12Cd",      "elsewhere/x.json.tmp-Ab12Cd"};
  for (const auto& file : stay) {
    dir.write(file, "mine");
    changedAgo(dir.file(file), kOld);
  }
  const LeftoverPlaces places{.folders = {dir.file("data"), dir.file("missing")},
                              .perUserFolders = {dir.file("data/users")},
                              .glibFiles = {dir.file("config/window.ini")},
                              .fixedNames = {dir.file("data/session.json.pending")}};
  // Just written and let go (a run killed a moment ago): the writer's go at once, the others wait.
  for (const auto& file : writers) dir.write(file, "left");
  for (const auto& file : others) dir.write(file, "under way?");
  sweepLeftoverTemporariesSync(places);
  for (const auto& file : writers) EXPECT_FALSE(dir.exists(file)) << file;
  for (const auto& file : others) EXPECT_TRUE(dir.exists(file)) << file;
  // A minute on, nobody has touched them: left-overs.
  sweepLeftoverTemporariesSync(places, std::chrono::system_clock::now() + kOld);
  for (const auto& file : others) EXPECT_FALSE(dir.exists(file)) << file;
  for (const auto& file : stay) EXPECT_TRUE(dir.exists(file)) << file;
}

// Another process (an instance still ending while the next one starts, a second session on the same
// home) is half way through a write when this one sweeps: its temporary stays, however long ago it
// last changed, and its save lands; a temporary nobody holds goes, however young.
TEST(LeftoverSweepTest, AWritersTemporaryOfAnyAgeSurvivesAndALeftoverOfAnyAgeGoes) {
  corvanta::test::TempDir dir;
  dir.write("preferences.json", "{}");
  dir.write("queue.json.tmp-Ol4Dx1", "left by a kill long ago");
  changedAgo(dir.file("queue.json.tmp-Ol4Dx1"), kOld);
  dir.write("list.json.tmp-Yo4ng1", "left by a kill just now");
  int begun[2];
  int go[2];
  ASSERT_EQ(::pipe(begun), 0);
  ASSERT_EQ(::pipe(go), 0);
  const std::string temporary = dir.file("preferences.json.tmp-Ot4Er1");
  const std::string target = dir.file("preferences.json");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As the writer does: the temporary is locked before a byte goes in, until it is renamed.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(fd, "{\"a\":", 5) != 5) ::_exit(2);
    char byte = 1;
    if (::write(begun[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(3);
    if (::write(fd, "1}", 2) != 2 || ::fsync(fd) != 0) ::_exit(4);
    const bool renamed = ::rename(temporary.c_str(), target.c_str()) == 0;
    ::close(fd);
    ::_exit(renamed ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(::read(begun[0], &byte, 1), 1);
  changedAgo(temporary, kOld);  // a slow write, or one whose file was given an old time
  sweepLeftoverTemporariesSync({.folders = {dir.path()}});
  EXPECT_TRUE(dir.exists("preferences.json.tmp-Ot4Er1"));
  EXPECT_FALSE(dir.exists("queue.json.tmp-Ol4Dx1"));
  EXPECT_FALSE(dir.exists("list.json.tmp-Yo4ng1"));
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  for (int fd : {begun[0], begun[1], go[0], go[1]}) ::close(fd);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process's rename failed";
  EXPECT_EQ(dir.read("preferences.json"), "{\"a\":1}");
}

// This process's own writes hold their temporaries too: sweeps running beside them never take one
// away from under a write.
TEST(LeftoverSweepTest, SweepsBesideThisProcesssWritesNeverFailOne) {
  corvanta::test::TempDir dir;
  std::atomic<bool> writing{true};
  std::thread sweeper([&] {
    while (writing) sweepLeftoverTemporariesSync({.folders = {dir.path()}});
  });
  int failed = 0;
  for (int i = 0; i < 300; ++i) {
    try {
      AtomicFileWriter::writeSync(dir.file("queue.json"), std::to_string(i));
    } catch (const StorageError&) {
      ++failed;
    }
  }
  writing = false;
  sweeper.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(dir.read("queue.json"), "299");
}

TEST(FileReadTest, MissingFileIsNothingOtherErrorsThrow) {
  corvanta::test::TempDir dir;
  EXPECT_EQ(readFileIfExists(dir.file("missing")), std::nullopt);
  dir.write("present", std::string("a\0b", 3));
  EXPECT_EQ(corvanta::test::runTask(readFile(dir.file("present"))).get(), std::string("a\0b", 3));
  EXPECT_THROW(readFileIfExists(dir.path()), StorageError);  // a directory
}

TEST(FileReadTest, ReadsWholeFilesOfAnySizeWithTheRoomAsked) {
  corvanta::test::TempDir dir;
  std::string large(300000, 'x');
  for (std::size_t i = 0; i < large.size(); i += 997) large[i] = static_cast<char>('a' + i % 26);
  dir.write("large", large);
  dir.write("empty", "");
  auto read = readFileIfExists(dir.file("large"), 64);
  ASSERT_TRUE(read);
  EXPECT_TRUE(*read == large);
  EXPECT_GE(read->capacity(), large.size() + 64);
  EXPECT_EQ(readFileIfExists(dir.file("empty")), std::string());
  // A file whose size fstat does not know (0 for most of /proc) is read to its end all the same.
  auto status = readFileIfExists("/proc/self/status");
  ASSERT_TRUE(status);
  EXPECT_NE(status->find("Name:"), std::string::npos);
}

// Every id that becomes a file or folder name (user ids, media ids, picture keys) passes one rule.
TEST(SafePathIdTest, OneRuleForEveryIdThatNamesAFile) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"42", true},       {"m001", true},  {"..a", true},    {"a.b", true},   {"id with space", true},
      {"سلام", true},     {"ABC-_~", true}, {"", false},      {".", false},    {"..", false},
      {"a/b", false},     {"/etc", false}, {"../x", false},  {"a\\b", false}, {"a\nb", false},
      {"\t", false},      {"a\x1f", false}, {"a\x7f", false}, {std::string("4\0" "2", 3), false},
  };
  const auto dirs = AppDirectories::underRoot("/tmp/root");
  auto refused = [](const std::function<void()>& build) {
    try {
      build();
    } catch (const std::invalid_argument&) {
      return true;
    }
    return false;
  };
  for (const auto& [id, safe] : cases) {
    SCOPED_TRACE(testing::PrintToString(id));
    EXPECT_EQ(isSafePathId(id), safe);
    EXPECT_EQ(refused([&] { dirs.userSupportDir("playlists", id); }), !safe);
    EXPECT_EQ(refused([&] { dirs.cachePath(id); }), !safe);
  }
}

TEST(AppDirectoriesTest, FoldersUnderTheApplicationIdWithPerUserSubFolders) {
  const auto system = AppDirectories::fromEnvironment();
  EXPECT_EQ(system.supportDir(), std::string(g_get_user_data_dir()) + "/app.corvanta.Corvanta");
  EXPECT_EQ(system.cacheDir(), std::string(g_get_user_cache_dir()) + "/app.corvanta.Corvanta");

  const auto dirs = AppDirectories::underRoot("/tmp/root");
  EXPECT_EQ(dirs.supportPath("preferences.json"), "/tmp/root/data/preferences.json");
  EXPECT_EQ(dirs.userSupportDir("playlists", "42"), "/tmp/root/data/playlists/42");
  EXPECT_EQ(dirs.userCacheDir("artwork", "ABC"), "/tmp/root/cache/artwork/ABC");
  for (const char* bad : {"", ".", "..", "../42", "a/b", "/etc"}) {
    EXPECT_THROW(dirs.userSupportDir("playlists", bad), std::invalid_argument) << bad;
    EXPECT_THROW(dirs.userCacheDir(bad, "42"), std::invalid_argument) << bad;
  }
  EXPECT_THROW(dirs.userSupportDir("playlists", std::string("4\0" "2", 3)), std::invalid_argument);

  AppDirectories::setCurrent(dirs);
  EXPECT_EQ(AppDirectories::current().supportDir(), "/tmp/root/data");
  AppDirectories::resetCurrent();
  EXPECT_EQ(AppDirectories::current().supportDir(), system.supportDir());
}

}  // namespace
}  // namespace corvanta::storage
