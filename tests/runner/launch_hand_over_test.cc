// The decisions of a launch handed to a running instance, and how a launch tells this build's
// instance from another's.

#include "runner/launch_hand_over.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using Step = HandOverStep;

struct Event {
  const char* name;
  std::function<Step(HandOverDecisions&)> apply;
  Step expected;
};

Event answered(int status, Step expected) {
  return {"answered", [status](HandOverDecisions& d) { return d.answered(status); }, expected};
}
Event failed(Step expected) { return {"failed", [](HandOverDecisions& d) { return d.failed(); }, expected}; }
Event fallbackDue(Step expected) {
  return {"fallback due", [](HandOverDecisions& d) { return d.fallback_due(); }, expected};
}
Event vanished(Step expected) {
  return {"name vanished", [](HandOverDecisions& d) { return d.name_vanished(); }, expected};
}
Event ownerChecked(bool still, Step expected) {
  return {still ? "still the owner" : "no longer the owner",
          [still](HandOverDecisions& d) { return d.owner_checked(still); }, expected};
}

struct DecisionCase {
  const char* name;
  bool sameBuild;
  std::vector<Event> events;  // in the order they arrive, each with the step it should answer
};

TEST(HandOverDecisions, EachOrderOfAnswersEndsAsItShould) {
  const std::vector<DecisionCase> cases = {
      // This build's busy instance: the time for other builds passes and the launch waits on.
      {"same build, busy then answers", true, {fallbackDue(Step::kWait), answered(0, Step::kTaken)}},
      {"same build, busy then ends", true, {fallbackDue(Step::kWait), vanished(Step::kStartInstance)}},
      {"same build, ends before the answer's error", true,
       {vanished(Step::kStartInstance), failed(Step::kStartInstance)}},
      {"same build, the error comes first", true,
       {failed(Step::kCheckOwner), ownerChecked(false, Step::kStartInstance)}},
      // A failed call is in no queue: an activation is the only launch the instance gets.
      {"same build, failed while it runs", true,
       {failed(Step::kCheckOwner), fallbackDue(Step::kWait), ownerChecked(true, Step::kSendFallback)}},
      {"same build, refused while ending", true, {answered(kLaunchRefused, Step::kWaitForEnd)}},
      {"same build, answered then ends", true, {answered(0, Step::kTaken), vanished(Step::kTaken)}},
      // Another build: GLib's activation once its time is up or its answer is no success.
      {"other build, silent", false,
       {fallbackDue(Step::kCheckOwner), ownerChecked(true, Step::kSendFallback), answered(0, Step::kSendFallback)}},
      {"other build, ended while silent", false,
       {fallbackDue(Step::kCheckOwner), ownerChecked(false, Step::kStartInstance)}},
      {"other build, ends while its owner is asked", false,
       {failed(Step::kCheckOwner), vanished(Step::kStartInstance), ownerChecked(true, Step::kStartInstance)}},
      {"other build, no command lines", false, {failed(Step::kCheckOwner), ownerChecked(true, Step::kSendFallback)}},
      {"other build, a status of its own", false,
       {answered(2, Step::kCheckOwner), ownerChecked(true, Step::kSendFallback)}},
      {"other build, answers in time", false, {answered(0, Step::kTaken), fallbackDue(Step::kTaken)}},
      {"other build, refused", false, {answered(kLaunchRefused, Step::kWaitForEnd)}},
  };
  for (const auto& c : cases) {
    HandOverDecisions decisions(c.sameBuild);
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      const Event& e = c.events[i];
      EXPECT_EQ(e.apply(decisions), e.expected) << c.name << ", event " << i << " (" << e.name << ")";
    }
    const Step last = c.events.back().expected;
    EXPECT_EQ(decisions.finished(), last != Step::kWait && last != Step::kCheckOwner) << c.name;
  }
}

TEST(LaunchHandOver, TheApplicationsObjectPathIsItsIdAsGLibSpellsIt) {
  EXPECT_EQ(application_object_path("app.corvanta.Corvanta"), "/app/corvanta/Corvanta");
  EXPECT_EQ(application_object_path("org.example.my-player"), "/org/example/my_player");
}

// A process of its own running a copy of a small program from a temporary folder.
class CopiedProgram {
 public:
  explicit CopiedProgram(const std::string& path) : path_(path) {
    g_autofree char* contents = nullptr;
    gsize length = 0;
    g_autofree char* sleep = g_find_program_in_path("sleep");
    if (!sleep || !g_file_get_contents(sleep, &contents, &length, nullptr)) return;
    if (!g_file_set_contents(path.c_str(), contents, static_cast<gssize>(length), nullptr)) return;
    g_chmod(path.c_str(), 0755);
    const char* argv[] = {path.c_str(), "60", nullptr};
    g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_,
                   nullptr);
  }
  ~CopiedProgram() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  CopiedProgram(const CopiedProgram&) = delete;
  CopiedProgram& operator=(const CopiedProgram&) = delete;

  pid_t pid() const { return pid_; }

 private:
  std::string path_;
  GPid pid_ = 0;
};

TEST(LaunchHandOver, AProcessRunsAnExecutableOnlyWhileItIsTheSameFile) {
  corvanta::test::TempDir dir;
  const std::string path = dir.file("corvanta_desktop");
  CopiedProgram running(path);
  ASSERT_GT(running.pid(), 0);

  EXPECT_TRUE(process_runs_executable(getpid(), "/proc/self/exe"));
  EXPECT_TRUE(process_runs_executable(running.pid(), path.c_str()));
  EXPECT_FALSE(process_runs_executable(running.pid(), "/proc/self/exe"));  // another program
  EXPECT_FALSE(process_runs_executable(0, path.c_str()));

  // An upgrade puts a new file at the same path: the running process is of the build before.
  const std::string next = dir.file("corvanta_desktop.next");
  g_autofree char* sleep = g_find_program_in_path("sleep");
  g_autofree char* contents = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents(sleep, &contents, &length, nullptr));
  ASSERT_TRUE(g_file_set_contents(next.c_str(), contents, static_cast<gssize>(length), nullptr));
  ASSERT_EQ(g_rename(next.c_str(), path.c_str()), 0);
  EXPECT_FALSE(process_runs_executable(running.pid(), path.c_str()));
  EXPECT_FALSE(process_runs_executable(running.pid(), ("/proc/" + std::to_string(running.pid()) + "/exe").c_str()));
}

}  // namespace
