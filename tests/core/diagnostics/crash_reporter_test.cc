/*
 * Follows a failure from its stack text to the upload. Stacks are reduced to permitted frames,
 * reports are held until consent is decided, and unsent ones are kept in preferences until the
 * server answers 202. The fixture supplies a fake clock, a temporary folder and a local server,
 * and puts the process-wide error handlers back afterwards. Tests usually report, allow, flush
 * through settle() and then read what the server received. The last one lets a forked child die of
 * a signal and reports it from the parent, as the next start would.
 */
#include "core/diagnostics/crash_reporter.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <regex>

#include "core/async/fake_clock.h"
#include "core/diagnostics/early_crash_capture.h"
#include "core/diagnostics/fatal_signal_record.h"
#include "core/diagnostics/playback_diagnostics.h"
#include "core/diagnostics/stack_trace.h"
#include "core/network/soup_http_client.h"
#include "core/storage/preferences.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace corvanta::diagnostics {
namespace {

using Json = nlohmann::json;

TEST(SanitizeStack, KeepsOnlyFramesOfTheProgramAndTheRuntime) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string longName(121, 'f');
  // A frame needs a number, a name and a module or runtime location with an offset; the number and
  // the padding are stripped. Source paths could reveal a user's folder, so such lines go. Other
  // lines are dropped one by one, which is why b survives after the token line. The suspension
  // marker stays between two frames but not at the start.
  const Case cases[] = {
      {"#0 corvanta::Foo::bar (module:libcorvanta_app.so+0x1a2b)", "corvanta::Foo::bar (module:libcorvanta_app.so+0x1a2b)"},
      {"  #12   ?   (runtime:libc.so.6+0x29d90)  ", "? (runtime:libc.so.6+0x29d90)"},
      {"#0 main (/home/alice/corvanta/src/main.cc:12)", ""},
      {"#0 main (file:///home/alice/main.cc:12)", ""},
      {"#0 main (module:)", ""},
      {"#0 " + longName + " (module:a.so+0x1)", ""},
      {"corvanta::Foo::bar (module:libcorvanta_app.so+0x1)", ""},  // no frame number
      {"<asynchronous suspension>\n#0 a (module:x.so+0x1)", "a (module:x.so+0x1)"},
      {"#0 a (module:x.so+0x1)\r\n<asynchronous suspension>\r\n#1 b (runtime:libc.so.6+0x2)",
       "a (module:x.so+0x1)\n<asynchronous suspension>\nb (runtime:libc.so.6+0x2)"},
      {"#0 a (module:x.so+0x1)\nError: token=secret123\n#1 b (module:x.so+0x2)", "a (module:x.so+0x1)\nb (module:x.so+0x2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizeStack(c.in), c.out) << c.in;

  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "#" + std::to_string(i) + " f" + std::to_string(i) + " (module:x.so+0x1)\n";
  const auto kept = sanitizeStack(forty);
  // The kept text has no newline at its end, so 25 frames show as 24 newlines plus 1. The other 15
  // are cut.
  EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n') + 1, 25);
}

TEST(SanitizeStack, AcceptsTheStacksThisProgramCaptures) {
  const std::string stack = captureStackText();
  // Ties capture to sanitising: if the two formats drifted apart, no frame would survive and such
  // failures would go unreported.
  EXPECT_FALSE(sanitizeStack(stack).empty()) << stack;
  EXPECT_EQ(stack.find("/"), std::string::npos) << "no folders: " << stack;
}

TEST(FrameFunctionName, DropsParameterListsAndUnknownNames) {
  // The mangled name is the constructor corvanta::Foo::Foo(int), and the result must lose the
  // "(int)".
  EXPECT_EQ(frameFunctionName("_ZN8corvanta3FooC2Ei"), "corvanta::Foo::Foo");
  EXPECT_EQ(frameFunctionName(nullptr), "?");
  EXPECT_EQ(frameFunctionName("plain_c_function"), "plain_c_function");
}

async::Task<std::string> fixedToken() { co_return "tok"; }

class CrashReporterTest : public testing::Test {
 protected:
  CrashReporterTest() : clockOverride_(clock_) {
    // The setter returns the handler it replaces, so the current one is read by setting null and
    // putting it straight back.
    savedFramework_ = setFrameworkErrorHandler(nullptr);
    setFrameworkErrorHandler(savedFramework_);
    savedPlatform_ = currentPlatformErrorHandler();
    playbackDiagnostics().clear();
    PlaybackDiagnostics::setLineSinkForTesting([](const std::string&) {});
    server_.on("POST", "/api/v1/crash-reports", corvanta::test::ScriptedResponse::json(202, "{}"));
  }
  ~CrashReporterTest() override {
    // Early capture is reset first, so the saved handlers are the last ones set. Handlers left
    // over from install() would carry into later tests.
    EarlyCrashCapture::resetForTesting();
    setFrameworkErrorHandler(savedFramework_);
    setPlatformErrorHandler(savedPlatform_);
    PlaybackDiagnostics::setLineSinkForTesting(nullptr);
    playbackDiagnostics().clear();
  }

  // Each call builds a new reporter on the same preferences and signal record path, so a second
  // one behaves like the next start of the program. The lambdas hold the fixture by pointer, so a
  // reporter must not outlive it.
  std::shared_ptr<CrashReporter> makeReporter() {
    CrashReporterEnvironment env;
    auto client = std::make_shared<network::SoupHttpClient>();
    env.client = [client] { return client; };
    env.baseUrl = [this] { return server_.url("/api/v1"); };
    env.accessToken = [] { return fixedToken(); };
    env.currentScreen = [this] { return std::optional<std::string>(screen_); };
    // A fixed number gives the report id a known ending, "-beef", that a test can match.
    env.random = [] { return 0xbeefu; };
    env.preferences = prefs_;
    env.signalRecordPath = dir_.file("fatal_signal_record");
    return std::make_shared<CrashReporter>(std::move(env));
  }

  // The given name opens the stack, so a test can tell reports apart by its first characters. Both
  // lines are in a form that sanitizeStack keeps.
  static std::string frames(const std::string& first) { return "#0 " + first + " (module:libcorvanta_app.so+0x10)\n#1 main (module:corvanta_desktop+0x20)"; }

  // A request can carry several reports, so they are flattened into one list in order of arrival.
  std::vector<Json> sentReports() const {
    std::vector<Json> out;
    for (const auto& r : server_.requests()) {
      const Json body = Json::parse(r.body);
      for (const auto& report : body["reports"]) out.push_back(report);
    }
    return out;
  }
  // A missing key reads as null, which is not equal to the empty array that remains once the queue
  // has been sent.
  Json stored() const { return Json::parse(prefs_->getString(CrashReporter::kPendingKey).value_or("null")); }
  // A failed ASSERT returns from this helper only; the calling test carries on.
  void settle(std::shared_ptr<CrashReporter> reporter) { ASSERT_TRUE(corvanta::test::runTask(reporter->flush()).ok()); }

  async::FakeClock clock_;
  async::ScopedClockOverride clockOverride_;
  corvanta::test::TempDir dir_;
  // Opens a file inside dir_, so it has to be declared after it.
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
  corvanta::test::TestHttpServer server_;
  std::string screen_ = "library";
  FrameworkErrorHandler savedFramework_;
  PlatformErrorHandler savedPlatform_;
};

TEST_F(CrashReporterTest, HoldsReportsUntilConsentThenSendsThemWithoutMessagesOrClientHeaders) {
  auto reporter = makeReporter();
  playbackDiagnostics().record(PlaybackEvent::opened, {.source = PlaybackSource::local});
  reporter->report(std::make_exception_ptr(std::runtime_error("token=secret")), frames("a"));
  // The last argument has two levels: left out, the screen comes from the environment; given as an
  // empty optional, the report has no screen.
  reporter->report(std::make_exception_ptr(std::out_of_range("x")), frames("b"), std::nullopt, std::optional<std::string>());
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(server_.requests().empty()) << "nothing leaves before the decision";
  EXPECT_EQ(reporter->heldCount(), 2u);

  reporter->setAllowed(true);
  settle(reporter);
  auto reports = sentReports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0]["exception"], "std::runtime_error");
  EXPECT_EQ(reports[0]["stack"], "a (module:libcorvanta_app.so+0x10)\nmain (module:corvanta_desktop+0x20)");
  EXPECT_EQ(reports[0]["platform"], "linux");
  EXPECT_TRUE(std::regex_match(reports[0]["client_report_id"].get<std::string>(), std::regex("[0-9a-f]+-beef")));
  EXPECT_EQ(reports[0]["diagnostics"]["screen"], "library");
  EXPECT_EQ(reports[0]["diagnostics"]["playback_trace"][0]["event"], "opened");
  EXPECT_TRUE(reports[0]["diagnostics"].contains("git_commit"));
  EXPECT_FALSE(reports[1]["diagnostics"].contains("screen"));  // passed as none
  EXPECT_EQ(reports[1]["exception"], "std::out_of_range");
  for (const auto& r : server_.requests()) {
    EXPECT_EQ(r.body.find("secret"), std::string::npos);
    EXPECT_EQ(r.header("authorization"), "Bearer tok");
    EXPECT_EQ(r.header("x-client-version"), "");
  }
  EXPECT_EQ(stored(), Json::array());
}

TEST_F(CrashReporterTest, ARefusalDropsHeldReportsAndTheQueue) {
  // Leaves a queue as if from an earlier run, so the refusal has something stored to delete as
  // well as something held.
  prefs_->setString(CrashReporter::kPendingKey, R"([{"client_report_id":"1-1"}])");
  auto reporter = makeReporter();
  reporter->report(std::make_exception_ptr(std::runtime_error("x")), frames("a"));
  reporter->setAllowed(false);
  EXPECT_FALSE(prefs_->contains(CrashReporter::kPendingKey));
  // Reported during the refusal, so later consent must not bring it back. Only c may arrive.
  reporter->report(std::make_exception_ptr(std::runtime_error("x")), frames("b"));
  reporter->setAllowed(true);
  reporter->report(std::make_exception_ptr(std::runtime_error("x")), frames("c"));
  settle(reporter);
  auto reports = sentReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["stack"].get<std::string>().substr(0, 2), "c ");
}

TEST_F(CrashReporterTest, TheSameFailureIsReportedOnceInFiveMinutes) {
  auto reporter = makeReporter();
  reporter->setAllowed(true);
  auto error = std::make_exception_ptr(std::runtime_error("x"));
  reporter->report(error, frames("a"));
  // At 299 s the same type and stack still count as a repeat, and at 300 s they are reported
  // again, so the suppressed repeat did not restart the period. The first report, the logic_error
  // and the one at 300 s make 3.
  clock_.advance(std::chrono::seconds(299));
  reporter->report(error, frames("a"));
  reporter->report(std::make_exception_ptr(std::logic_error("x")), frames("a"));  // another type
  clock_.advance(std::chrono::seconds(1));
  reporter->report(error, frames("a"));
  reporter->report(error, "#0 x (/home/u/a.cc:1)");  // nothing survives sanitising: no report
  settle(reporter);
  EXPECT_EQ(sentReports().size(), 3u);
}

TEST_F(CrashReporterTest, UnsentReportsKeepTheNewestTenAcrossARestart) {
  server_.on("POST", "/api/v1/crash-reports", corvanta::test::ScriptedResponse::json(200, "{}"));  // 200 is not 202
  {
    auto reporter = makeReporter();
    reporter->setAllowed(true);
    // The stacks f0 to f11 all differ, so none is taken for a repeat. With room for ten, f0 and f1
    // drop out and f2 leads the queue.
    for (int i = 0; i < 12; ++i) reporter->report(std::make_exception_ptr(std::runtime_error("x")), frames("f" + std::to_string(i)));
    settle(reporter);
  }
  auto queued = stored();
  ASSERT_EQ(queued.size(), 10u);
  EXPECT_EQ(queued[0]["stack"].get<std::string>().substr(0, 3), "f2 ");

  server_.on("POST", "/api/v1/crash-reports", corvanta::test::ScriptedResponse::json(202, "{}"));
  // Forgets the uploads answered with 200, so the count below covers the restarted reporter alone.
  server_.clearRequests();
  auto restarted = makeReporter();
  restarted->setAllowed(true);
  restarted->report(std::make_exception_ptr(std::runtime_error("x")), frames("new"));
  settle(restarted);
  EXPECT_EQ(sentReports().size(), 10u);  // the oldest stored one made room for the new one
  EXPECT_EQ(stored(), Json::array());
}

TEST_F(CrashReporterTest, TheWipeReturnsToUndecidedWithNothingHeld) {
  auto reporter = makeReporter();
  reporter->setAllowed(true);
  playbackDiagnostics().record(PlaybackEvent::paused);
  ASSERT_TRUE(corvanta::test::runTask(reporter->eraseExcept({"u1"})).ok());
  EXPECT_TRUE(playbackDiagnostics().snapshot().empty());
  EXPECT_FALSE(reporter->decided());
  // The wipe emptied the real trace, so a playback_trace in the report could only come from here.
  // That key is not accepted from callers, while locale is.
  reporter->describe({{"locale", std::string("fa")}, {"playback_trace", std::string("mine")}});
  reporter->report(std::make_exception_ptr(std::runtime_error("x")), frames("a"));
  EXPECT_EQ(reporter->heldCount(), 1u);
  reporter->setAllowed(true);
  settle(reporter);
  auto reports = sentReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["diagnostics"]["locale"], "fa");
  EXPECT_FALSE(reports[0]["diagnostics"].contains("playback_trace"));
}

async::Task<void> failingTask() {
  throw std::length_error("detached");
  // Never reached, but it makes the function a coroutine, so the error is raised inside the task
  // and not at an ordinary call.
  co_return;
}

TEST_F(CrashReporterTest, InstallReplaysTheEarlyErrorsAndCatchesDetachedTasksErrors) {
  EarlyCrashCapture::install();
  // Eleven errors arrive before a reporter exists. install() replays what was captured, and ten
  // are held.
  for (int i = 0; i < 11; ++i)
    reportFrameworkError({std::make_exception_ptr(std::runtime_error("x")), frames("early" + std::to_string(i))});
  auto reporter = makeReporter();
  reporter->install();
  EXPECT_EQ(reporter->heldCount(), 10u);

  async::TaskScope scope;
  // No completion callback is given, so the error ends up with the installed handler.
  async::spawn(scope, failingTask());
  corvanta::test::drainMainLoop();
  EXPECT_EQ(reporter->heldCount(), 10u) << "held is full: the later error is dropped";
  reporter->setAllowed(true);
  settle(reporter);
  EXPECT_EQ(sentReports().size(), 10u);

  server_.clearRequests();
  // The same failure as before, with the clock unmoved. The earlier one was dropped while the held
  // list was full, and it does not make this one a repeat.
  async::spawn(scope, failingTask());
  corvanta::test::runUntil([this] { return !server_.requests().empty(); });
  settle(reporter);
  auto reports = sentReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["exception"], "std::length_error");
}

TEST_F(CrashReporterTest, AFatalSignalIsRecordedAndReportedAtTheNextStart) {
  const std::string path = dir_.file("fatal_signal_record");
  // The signal has to end a real process, so a child takes it, and the recorder is installed only
  // there.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    installFatalSignalRecorder(path);
    std::raise(SIGSEGV);
    // Runs only if the signal did not end the child. _exit skips the fixture's cleanup, and a
    // normal exit makes the WIFSIGNALED check fail.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Recording must not swallow the signal: the child still has to die of SIGSEGV.
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  auto reporter = makeReporter();
  reporter->setAllowed(true);
  // Picks up the record the child left and reports it with the signal name in place of an
  // exception type.
  reporter->install();
  settle(reporter);
  auto reports = sentReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["exception"], "SIGSEGV");
  EXPECT_FALSE(reports[0]["stack"].get<std::string>().empty());
  EXPECT_FALSE(takeFatalSignalRecord(path)) << "the record is taken once";
}

}  // namespace
}  // namespace corvanta::diagnostics
