// End-to-end: the real corvanta_desktop on a private bus and the test's display.

#include <glib/gstdio.h>
#include <algorithm>
#include <memory>
#include <mutex>
#include <signal.h>
#include <gtest/gtest.h>

#include "runner/launch_hand_over.h"
#include "runner/window_size.h"
#include "tests/runner/runner_harness.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_paths.h"

namespace corvanta::test {
namespace {

constexpr char kApplicationId[] = CORVANTA_APPLICATION_ID;
const std::string kApplicationPath = application_object_path(CORVANTA_APPLICATION_ID);

class RunnerProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runner_.ok()) << "no private session bus";
  }

  int intFact(const char* key) {
    g_autoptr(GVariant) facts = runner_.window();
    g_autoptr(GVariant) v = lookup(facts, key);
    return v ? g_variant_get_int32(v) : -1;
  }
  bool boolFact(const char* key) {
    g_autoptr(GVariant) facts = runner_.window();
    g_autoptr(GVariant) v = lookup(facts, key);
    return v && g_variant_get_boolean(v);
  }
  std::string stringFact(const char* key) {
    g_autoptr(GVariant) facts = runner_.window();
    g_autoptr(GVariant) v = lookup(facts, key);
    return v ? g_variant_get_string(v, nullptr) : "<none>";
  }
  bool waitVisible(bool visible) {
    return runUntil([&] { return boolFact("visible") == visible; });
  }
  // The size the runner should choose for what "window.ini" holds, on this display.
  std::pair<int, int> expectedSize(gboolean loaded, int w, int h) {
    GdkRectangle area{0, 0, intFact("workWidth"), intFact("workHeight")};
    int width = 0, height = 0;
    window_size_choose(loaded, w, h, &area, &width, &height);
    return {width, height};
  }
  std::vector<std::string> opens() {
    std::vector<std::string> out;
    for (const auto& c : runner_.calls())
      if (c[0] == "corvanta/links" && c[1] == "open") out.push_back(c[2]);
    return out;
  }

  RunnerHarness runner_;
};

TEST_F(RunnerProcessTest, ASecondLaunchHandsItsLinkToTheRunningInstance) {
  ASSERT_TRUE(runner_.startPrimary());
  // Before "ready" the link waits in the runner.
  EXPECT_EQ(runner_.runSecondary({"corvanta://open/library"}), 0);
  runner_.settle();
  EXPECT_TRUE(opens().empty());

  EXPECT_EQ(runner_.invoke("corvanta/links", "ready"), "success");
  ASSERT_TRUE(runner_.waitForCall("corvanta/links", "open"));
  EXPECT_EQ(opens(), std::vector<std::string>{"corvanta://open/library"});

  // After "ready" a link goes out at once; another path of the scheme or a file is no link.
  EXPECT_EQ(runner_.runSecondary({"corvanta://open/playlist/0b4c1c1e-1111-4000-8000-000000000001"}), 0);
  runUntil([&] { return opens().size() == 2; });
  EXPECT_EQ(runner_.runSecondary({"corvanta://settings"}), 0);
  EXPECT_EQ(runner_.runSecondary({"/tmp/song.mp3"}), 0);
  EXPECT_EQ(runner_.invoke("corvanta/links", "ready"), "success");
  runner_.settle();
  EXPECT_EQ(opens(), (std::vector<std::string>{"corvanta://open/library",
                                               "corvanta://open/playlist/0b4c1c1e-1111-4000-8000-000000000001"}));
  EXPECT_EQ(runner_.invoke("corvanta/links", "other"), "notImplemented");
}

TEST_F(RunnerProcessTest, AnOpenRequestFromTheBusTakesOnlyItsLastFileAndOnlyOwnLinks) {
  ASSERT_TRUE(runner_.startPrimary());
  EXPECT_EQ(runner_.invoke("corvanta/links", "ready"), "success");
  auto open = [&](const char* uris) {
    return runner_.tool({"gdbus", "call", "--session", "--dest", kApplicationId, "--object-path", kApplicationPath,
                         "--method", "org.freedesktop.Application.Open", uris, "{}"});
  };
  EXPECT_EQ(open("['corvanta://open/library', 'file:///tmp/song.mp3']").status, 0);
  EXPECT_EQ(open("['file:///tmp/song.mp3', 'corvanta://open/media/0b4c1c1e-2222-4000-8000-000000000002']").status, 0);
  ASSERT_TRUE(runUntil([&] { return !opens().empty(); }));
  runner_.settle();
  EXPECT_EQ(opens(), std::vector<std::string>{"corvanta://open/media/0b4c1c1e-2222-4000-8000-000000000002"});
}

struct ArgumentsCase {
  const char* name;
  std::vector<std::string> commandLine;
  std::vector<std::string> entrypoint;
};

class RunnerArguments : public RunnerProcessTest, public testing::WithParamInterface<ArgumentsCase> {};

TEST_P(RunnerArguments, TheFirstInstanceHandsItsArgumentsToTheApplication) {
  ASSERT_TRUE(runner_.startPrimary(GetParam().commandLine));
  EXPECT_EQ(runner_.entrypointArguments(), GetParam().entrypoint);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerArguments,
    testing::Values(ArgumentsCase{"None", {}, {}},
                    ArgumentsCase{"LinkAloneRemains", {"corvanta://open/library", "--extra"}, {"corvanta://open/library"}},
                    ArgumentsCase{"OtherPathOfTheScheme", {"corvanta://settings", "x"}, {"corvanta://settings", "x"}},
                    ArgumentsCase{"FileName", {"song.mp3"}, {"song.mp3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunnerProcessTest, TheWindowShowsAtTheFirstFrameWithTitleIconAndSizes) {
  ASSERT_TRUE(runner_.startPrimary());
  ASSERT_TRUE(waitVisible(true));
  // Xvfb has no window manager, so X11 under "another" manager: a plain title, no header bar.
  EXPECT_EQ(stringFact("title"), "Corvanta");
  EXPECT_FALSE(boolFact("headerBar"));
  EXPECT_EQ(intFact("minWidth"), 360);
  EXPECT_EQ(intFact("minHeight"), 480);
  auto [w, h] = expectedSize(FALSE, 0, 0);
  EXPECT_EQ(intFact("defaultWidth"), w);
  EXPECT_EQ(intFact("defaultHeight"), h);
  // The icon follows a moment after the window shows.
  EXPECT_TRUE(runUntil([&] { return boolFact("hasIcon"); }));
}

struct IniCase {
  const char* name;
  const char* contents;
  gboolean usable;
  int width, height;
};

class RunnerWindowIni : public RunnerProcessTest, public testing::WithParamInterface<IniCase> {};

TEST_P(RunnerWindowIni, TheSavedSizeIsReadWithItsRules) {
  const IniCase& c = GetParam();
  g_mkdir_with_parents(runner_.configFile("corvanta").c_str(), 0700);
  ASSERT_TRUE(g_file_set_contents(runner_.configFile("corvanta/window.ini").c_str(), c.contents, -1, nullptr));
  ASSERT_TRUE(runner_.startPrimary());
  auto [w, h] = expectedSize(c.usable, c.width, c.height);
  EXPECT_EQ(intFact("defaultWidth"), w);
  EXPECT_EQ(intFact("defaultHeight"), h);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerWindowIni,
    testing::Values(IniCase{"Saved", "[window]\nwidth=500\nheight=490\n", TRUE, 500, 490},
                    IniCase{"TooLarge", "[window]\nwidth=9000\nheight=9000\n", TRUE, 9000, 9000},
                    IniCase{"HeightBelowMinimum", "[window]\nwidth=1000\nheight=470\n", FALSE, 0, 0},
                    IniCase{"Corrupt", "\x7f\x45LF garbage [[[\n", FALSE, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunnerProcessTest, OnASmallScreenTheDefaultSizeIsTheWorkAreaAndTheMinimumStays) {
  PrivateDisplay display(1024, 600);
  ASSERT_TRUE(display.ok());
  runner_.useDisplay(display.name());
  ASSERT_TRUE(runner_.startPrimary());
  EXPECT_EQ(intFact("workWidth"), 1024);
  EXPECT_EQ(intFact("workHeight"), 600);
  EXPECT_EQ(intFact("defaultWidth"), 1024);
  EXPECT_EQ(intFact("defaultHeight"), 600);
  EXPECT_EQ(intFact("minWidth"), 360);
  EXPECT_EQ(intFact("minHeight"), 480);
}

TEST_F(RunnerProcessTest, ClosingWithoutATrayHostSavesTheSizeAndQuits) {
  ASSERT_TRUE(runner_.startPrimary());
  ASSERT_TRUE(waitVisible(true));
  runner_.probe("Resize", g_variant_new("(ii)", 520, 500));
  ASSERT_TRUE(runUntil([&] { return intFact("width") == 520 && intFact("height") == 500; }));
  runner_.probe("CloseWindow");
  EXPECT_EQ(runner_.waitForPrimaryExit(), 0);
  // The application had its end, with the window gone already.
  g_autofree char* ended = nullptr;
  EXPECT_TRUE(g_file_get_contents(runner_.configFile("probe-shutdown").c_str(), &ended, nullptr, nullptr));
  EXPECT_STREQ(ended, "window hidden");

  int w = 0, h = 0;
  ASSERT_TRUE(window_ini_read(runner_.configFile("corvanta/window.ini").c_str(), &w, &h));
  EXPECT_EQ(w, 520);
  EXPECT_EQ(h, 500);
  GStatBuf st;
  ASSERT_EQ(g_stat(runner_.configFile("corvanta").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A quit is done before the main loop ends: the window goes and the sound stops at once, the program
// stays on the bus while the application saves, and a launch meanwhile calls the quit off: its
// window stays, also when the save under way ends afterwards, and that late end does not end a quit
// that came after it.
TEST_F(RunnerProcessTest, ALaunchWhileTheExitSavesCallsTheQuitOffAndTheWindowStays) {
  ASSERT_TRUE(runner_.startPrimary());
  ASSERT_TRUE(waitVisible(true));
  runner_.probe("HoldExit");
  EXPECT_EQ(runner_.invoke("corvanta/mpris", "updateState",
                           g_variant_new_parsed("{'hasMedia': <true>, 'playing': <true>}")),
            "success");
  runner_.clearCalls();
  runner_.probe("CloseWindow");
  ASSERT_TRUE(runner_.waitForCall("app", "exit"));
  ASSERT_TRUE(runner_.waitForCall("corvanta/mpris", "pause"));
  auto called = [&](const std::string& channel, const std::string& method) {
    const auto& calls = runner_.calls();
    return std::find_if(calls.begin(), calls.end(), [&](const ProbeCall& c) {
      return c[0] == channel && c[1] == method;
    });
  };
  // The window was gone before the application began to save.
  EXPECT_EQ((*called("app", "exit"))[2], "window hidden");
  EXPECT_FALSE(boolFact("visible"));

  EXPECT_EQ(runner_.runSecondary({}), 0);
  EXPECT_TRUE(runner_.waitForCall("app", "stay"));
  EXPECT_TRUE(waitVisible(true));

  // Closed again while the first save still runs: that save ends late, and only the second ends
  // the program.
  runner_.clearCalls();
  runner_.probe("CloseWindow");
  ASSERT_TRUE(runner_.waitForCall("app", "exit"));
  runner_.probe("FinishExit");
  runner_.settle();
  EXPECT_TRUE(runner_.primaryRunning());
  runner_.probe("FinishExit");
  EXPECT_EQ(runner_.waitForPrimaryExit(), 0);
}

// A launch that reaches an instance past the point where its quit can be called off (its save has
// ended, the main loop has stopped and the process is about to end) is refused, and the new process
// starts an instance of its own once the old one is gone: one window, never none.
TEST_F(RunnerProcessTest, ALaunchThatReachesAnEndingInstanceStartsAnInstanceOfItsOwn) {
  LaunchWatch launches(runner_.bus());
  ASSERT_TRUE(launches.ok());
  ASSERT_TRUE(runner_.startPrimary());
  ASSERT_TRUE(waitVisible(true));
  EXPECT_EQ(runner_.invoke("corvanta/mpris", "updateState",
                           g_variant_new_parsed("{'hasMedia': <true>, 'playing': <true>}")),
            "success");
  runner_.probe("HoldShutdown");
  runner_.probe("CloseWindow");
  ASSERT_TRUE(runner_.waitForCall("app", "shutdown"));

  ASSERT_TRUE(runner_.startSecondary());
  ASSERT_TRUE(runUntil([&] { return launches.answered() > 0 || !runner_.secondaryRunning(); }));
  runner_.probe("FinishShutdown");
  EXPECT_EQ(runner_.waitForPrimaryExit(), 0);
  ASSERT_TRUE(runner_.secondaryBecomesPrimary()) << "the launch was lost";
  EXPECT_TRUE(waitVisible(true));
  EXPECT_TRUE(runner_.entrypointArguments().empty());
}

struct BusyInstanceCase {
  const char* name;
  guint holdMs;  // how long the instance stays busy once the launch has reached it
  bool ends;     // and then ends without answering it
};

void PrintTo(const BusyInstanceCase& c, std::ostream* out) { *out << c.name; }

class RunnerBusyInstance : public RunnerProcessTest, public testing::WithParamInterface<BusyInstanceCase> {};

// The running instance is this build's, its main thread busy when the launch comes, beyond the
// time an instance of another build is given. The launch's command line waits queued in it: the
// link reaches the application once, or, when the instance ends without taking it, the launch
// starts the instance that opens it.
TEST_P(RunnerBusyInstance, ALinkIsOpenedOnceByTheInstanceOrByTheLaunchThatReplacesIt) {
  const BusyInstanceCase& c = GetParam();
  const std::string link = "corvanta://open/playlist/0b4c1c1e-3333-4000-8000-000000000003";
  LaunchWatch launches(runner_.bus());
  ASSERT_TRUE(launches.ok());
  ASSERT_TRUE(runner_.startPrimary());
  EXPECT_EQ(runner_.invoke("corvanta/links", "ready"), "success");
  runner_.probe("BlockOnLaunch", g_variant_new("(ub)", c.holdMs, c.ends));
  ASSERT_TRUE(runner_.startSecondary({link}));

  if (c.ends) {
    ASSERT_TRUE(runner_.secondaryBecomesPrimary()) << "the launch was lost";
    EXPECT_EQ(runner_.entrypointArguments(), std::vector<std::string>{link});
    EXPECT_TRUE(waitVisible(true));
    return;
  }
  EXPECT_EQ(runner_.waitForSecondaryExit(), 0);
  ASSERT_TRUE(runUntil([&] { return launches.answered() > 0; }));
  // Whatever else the launch sent was sent before it ended, so it is in by the next round trip.
  runner_.settle();
  EXPECT_EQ(opens(), std::vector<std::string>{link});
  EXPECT_TRUE(runner_.primaryRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerBusyInstance,
    testing::Values(BusyInstanceCase{"BusyThenAnswers", kHandOverTimeoutMs + 1000, false},
                    BusyInstanceCase{"BusyThenEnds", kHandOverTimeoutMs + 1000, true},
                    BusyInstanceCase{"EndsWithoutAnswering", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A process that owns the program's name on the bus and never answers a call, as a running
// instance whose main loop is busy. It keeps the launches that reach it, a line each: "activate" or
// "open <uri>".
class SilentInstance {
 public:
  explicit SilentInstance(const PrivateSessionBus& bus) {
    connection_ = g_dbus_connection_new_for_address_sync(
        bus.address().c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!connection_) return;
    filter_ = g_dbus_connection_add_filter(connection_, filter, this, nullptr);
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", kApplicationId, 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    guint32 result = 0;
    if (reply) g_variant_get(reply, "(u)", &result);
    owned_ = result == 1;
  }
  ~SilentInstance() {
    if (!connection_) return;
    g_dbus_connection_remove_filter(connection_, filter_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  SilentInstance(const SilentInstance&) = delete;
  SilentInstance& operator=(const SilentInstance&) = delete;

  bool ok() const { return owned_; }
  std::vector<std::string> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  // Every call to the application's object stops here, unanswered.
  static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
        g_strcmp0(g_dbus_message_get_path(message), kApplicationPath.c_str()) != 0)
      return message;
    auto* self = static_cast<SilentInstance*>(data);
    const char* member = g_dbus_message_get_member(message);
    GVariant* body = g_dbus_message_get_body(message);
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      if (g_strcmp0(member, "Activate") == 0) {
        self->received_.push_back("activate");
      } else if (g_strcmp0(member, "Open") == 0 && body) {
        g_autoptr(GVariant) uris = g_variant_get_child_value(body, 0);
        for (gsize i = 0; i < g_variant_n_children(uris); ++i) {
          g_autoptr(GVariant) uri = g_variant_get_child_value(uris, i);
          self->received_.push_back(std::string("open ") + g_variant_get_string(uri, nullptr));
        }
      }
    }
    g_object_unref(message);
    return nullptr;
  }

  GDBusConnection* connection_ = nullptr;
  guint filter_ = 0;
  bool owned_ = false;
  std::mutex mutex_;
  std::vector<std::string> received_;
};

struct OtherInstanceCase {
  const char* name;
  bool answers;  // an earlier build (a GApplication without command-line handling), or a silent one
  std::vector<std::string> commandLine;
  const char* received;
};

void PrintTo(const OtherInstanceCase& c, std::ostream* out) { *out << c.name; }

class RunnerOtherInstance : public RunnerProcessTest, public testing::WithParamInterface<OtherInstanceCase> {};

// The running instance is not this build's: an earlier one in the tray, which takes activations and
// links but no command line, or one that does not answer at all. The launch activates it, or hands
// it the link, the way GLib does, and ends at once with success.
TEST_P(RunnerOtherInstance, ALaunchActivatesItOrHandsItTheLinkAndEnds) {
  const OtherInstanceCase& c = GetParam();
  const std::string record = runner_.home().file("older-instance.log");
  std::unique_ptr<SilentInstance> silent;
  if (c.answers) {
    runner_.useExecutable(runnerTestBundleDir() + "/corvanta_older_instance");
    ASSERT_TRUE(runner_.startPrimary({record}, kApplicationId));
    runner_.useExecutable("");
  } else {
    silent = std::make_unique<SilentInstance>(runner_.bus());
    ASSERT_TRUE(silent->ok());
  }
  auto received = [&] {
    if (silent) return silent->received();
    std::vector<std::string> lines;
    g_autofree char* text = nullptr;
    if (!g_file_get_contents(record.c_str(), &text, nullptr, nullptr)) return lines;
    g_auto(GStrv) split = g_strsplit(text, "\n", -1);
    for (char** line = split; *line; ++line)
      if (**line) lines.emplace_back(*line);
    return lines;
  };

  const gint64 start = g_get_monotonic_time();
  EXPECT_EQ(runner_.runSecondary(c.commandLine), 0);
  // Not the bus's own time limit: the launch's shorter one for an instance of another build.
  EXPECT_LT(g_get_monotonic_time() - start, 2 * gint64{kHandOverTimeoutMs} * 1000);
  EXPECT_TRUE(runUntil([&] { return !received().empty(); }));
  EXPECT_EQ(received(), std::vector<std::string>{c.received});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerOtherInstance,
    testing::Values(OtherInstanceCase{"EarlierBuildLaunch", true, {}, "activate"},
                    OtherInstanceCase{"EarlierBuildLink", true, {"corvanta://open/library"}, "open corvanta://open/library"},
                    OtherInstanceCase{"SilentLaunch", false, {}, "activate"},
                    OtherInstanceCase{"SilentLink", false, {"corvanta://open/library"}, "open corvanta://open/library"}),
    [](const auto& info) { return std::string(info.param.name); });

// An application that never reports its save does not keep a closed program alive: the runner
// ends it by itself, a while after the application's own limit.
TEST_F(RunnerProcessTest, AnExitWhoseSaveNeverEndsEndsTheProgramAnyway) {
  ASSERT_TRUE(runner_.startPrimary());
  ASSERT_TRUE(waitVisible(true));
  runner_.probe("HoldExit");
  runner_.probe("CloseWindow");
  ASSERT_TRUE(runner_.waitForCall("app", "exit"));
  EXPECT_EQ(runner_.waitForPrimaryExit(), 0);
  g_autofree char* ended = nullptr;
  EXPECT_TRUE(g_file_get_contents(runner_.configFile("probe-shutdown").c_str(), &ended, nullptr, nullptr));
  EXPECT_STREQ(ended, "window hidden");
}

class RunnerWindowState : public RunnerProcessTest, public testing::WithParamInterface<const char*> {};

// A maximized or full-screen window has the monitor's size, which is no size to open at next time.
TEST_P(RunnerWindowState, ClosingKeepsTheSavedSizeAsItWas) {
  const std::string probeMethod = GetParam();
  const char* fact = probeMethod == "Maximize" ? "maximized" : "fullscreen";
  ASSERT_TRUE(runner_.startPrimary());
  ASSERT_TRUE(waitVisible(true));
  runner_.probe(probeMethod.c_str());
  ASSERT_TRUE(runUntil([&] { return boolFact(fact); })) << fact;
  runner_.probe("CloseWindow");
  EXPECT_EQ(runner_.waitForPrimaryExit(), 0);
  int w = 0, h = 0;
  EXPECT_FALSE(window_ini_read(runner_.configFile("corvanta/window.ini").c_str(), &w, &h));
}

INSTANTIATE_TEST_SUITE_P(States, RunnerWindowState, testing::Values("Maximize", "Fullscreen"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(RunnerProcessTest, WithATrayHostClosingHidesAndASecondLaunchShowsAgain) {
  ASSERT_TRUE(runner_.serveTrayWatcher());
  ASSERT_TRUE(runner_.startPrimary());
  ASSERT_TRUE(waitVisible(true));
  runner_.probe("CloseWindow");
  ASSERT_TRUE(waitVisible(false));
  EXPECT_TRUE(runner_.primaryRunning());
  // Hidden into the tray before the icon and the tray came: they are made as it hides.
  EXPECT_TRUE(boolFact("hasIcon"));

  EXPECT_EQ(runner_.runSecondary({}), 0);
  EXPECT_TRUE(waitVisible(true));

  // A link raises the hidden window as well as reaching the application.
  EXPECT_EQ(runner_.invoke("corvanta/links", "ready"), "success");
  runner_.probe("CloseWindow");
  ASSERT_TRUE(waitVisible(false));
  EXPECT_EQ(runner_.runSecondary({"corvanta://open/library"}), 0);
  EXPECT_TRUE(waitVisible(true));
  EXPECT_TRUE(runner_.waitForCall("corvanta/links", "open"));

  // The application's "raiseWindow" shows it too; with keep-in-tray off, closing quits.
  runner_.probe("CloseWindow");
  ASSERT_TRUE(waitVisible(false));
  EXPECT_EQ(runner_.invoke("corvanta/mpris", "raiseWindow"), "success");
  EXPECT_TRUE(waitVisible(true));
  EXPECT_EQ(runner_.invoke("corvanta/mpris", "setKeepInTray", g_variant_new_boolean(FALSE)), "success");
  runner_.probe("CloseWindow");
  EXPECT_EQ(runner_.waitForPrimaryExit(), 0);
}

TEST_F(RunnerProcessTest, QuitApplicationSavesTheVisibleWindowsSizeAndEnds) {
  ASSERT_TRUE(runner_.startPrimary());
  ASSERT_TRUE(waitVisible(true));
  runner_.probe("Resize", g_variant_new("(ii)", 610, 490));
  ASSERT_TRUE(runUntil([&] { return intFact("width") == 610; }));
  // The answer may or may not make it out before the process ends; the exit is what counts.
  runner_.invoke("corvanta/mpris", "quitApplication");
  EXPECT_EQ(runner_.waitForPrimaryExit(), 0);
  int w = 0, h = 0;
  ASSERT_TRUE(window_ini_read(runner_.configFile("corvanta/window.ini").c_str(), &w, &h));
  EXPECT_EQ(w, 610);
  EXPECT_EQ(h, 490);
}

// The desktop's logout sends SIGTERM: the program ends as a quit does, the application first.
TEST_F(RunnerProcessTest, TerminatingQuitsAsTheTraysQuitDoes) {
  ASSERT_TRUE(runner_.startPrimary());
  ASSERT_TRUE(waitVisible(true));
  runner_.probe("Resize", g_variant_new("(ii)", 630, 510));
  ASSERT_TRUE(runUntil([&] { return intFact("width") == 630; }));
  runner_.signalPrimary(SIGTERM);
  EXPECT_EQ(runner_.waitForPrimaryExit(), 0);
  g_autofree char* ended = nullptr;
  EXPECT_TRUE(g_file_get_contents(runner_.configFile("probe-shutdown").c_str(), &ended, nullptr, nullptr));
  EXPECT_STREQ(ended, "window hidden");
  int w = 0, h = 0;
  ASSERT_TRUE(window_ini_read(runner_.configFile("corvanta/window.ini").c_str(), &w, &h));
  EXPECT_EQ(w, 630);
}

TEST(RunnerRegistration, FailingToRegisterOnTheBusEndsWithStatusOneAndNoWindow) {
  RunnerHarness runner(std::string("<deny own=\"") + kApplicationId + "\"/>");
  ASSERT_TRUE(runner.ok());
  ToolResult r = runner.tool({RunnerHarness::executable()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Failed to register: "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace corvanta::test
