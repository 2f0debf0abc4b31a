// End-to-end: the runner's MPRIS2 service on a private session bus, driven by real clients
// (playerctl, gdbus) and fed by the probe application over "corvanta/mpris".

#include <gtest/gtest.h>

#include "tests/runner/runner_harness.h"
#include "tests/support/main_loop.h"

namespace corvanta::test {
namespace {

// Checks both directions of the player service: state maps sent in through update() must show up
// as D-Bus properties and signals, and client calls must come out as commands to the application.
// The runner keeps the last reported state and answers clients from it, so a test first feeds a
// map, usually the paused track below at 30 s of 300 s, and then applies partial maps on top.
// commands() drains what was forwarded, so each check sees only what came since the one before.
// The signals fixture adds a bus subscription that records announcements while update() is used as
// before.
constexpr char kPausedTrack[] =
    "{'mediaId': <'media-1'>, 'title': <'Night Drive'>, 'artist': <'The Band'>, 'album': <'Roads'>, "
    "'artUrl': <'file:///tmp/art.png'>, 'hasMedia': <true>, 'playing': <false>, "
    "'positionMicros': <int64 30000000>, 'durationMicros': <int64 300000000>, 'volume': <0.5>, "
    "'seekRevision': <int64 0>, 'canGoNext': <true>, 'canGoPrevious': <false>, 'isFavorite': <false>, "
    "'shuffle': <true>, 'loopStatus': <'Track'>}";

// GoogleTest builds a new fixture for each test, so every test starts its own runner with no media
// reported and no calls left over from another.
class MprisServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runner_.ok());
    ASSERT_TRUE(runner_.startPrimary());
    // The bus name is requested at activation; wait until a client can see the player.
    ASSERT_TRUE(runner_.waitForName("org.mpris.MediaPlayer2.corvanta"));
  }

  // The arguments are taken by value because the player selection is put in front of them. The
  // result carries the exit status and both outputs, so callers can check a refusal as well as a
  // value.
  ToolResult playerctl(std::vector<std::string> args) {
    args.insert(args.begin(), {"playerctl", "-p", "corvanta"});
    return runner_.tool(args);
  }

  // Takes GVariant text: string keys with boxed values, and int64 spelled out, since a bare
  // integer would parse as int32. GLib reads the text as a format string and aborts on a parse
  // error, so it must be well formed and hold no percent sign. The result is the application-side
  // outcome, "success" when the runner took the map.
  std::string update(const std::string& map) {
    return runner_.invoke("corvanta/mpris", "updateState", g_variant_new_parsed(map.c_str()));
  }

  // Commands the runner sent to the application, as "method argument".
  std::vector<std::string> commands() {
    // Settling comes first so that commands still on their way are recorded before the list is
    // read; the "probeSettle" entries are left out below.
    runner_.settle();
    std::vector<std::string> out;
    for (const auto& c : runner_.calls())
      if (c[0] == "corvanta/mpris" && c[1] != "probeSettle") out.push_back(c[1] + " " + c[2]);
    // Emptying the record makes the next call start from here. The later checks for an empty list
    // depend on it.
    runner_.clearCalls();
    return out;
  }

  RunnerHarness runner_;
};

TEST_F(MprisServiceTest, IntrospectionShowsBothInterfacesAndNoTrackList) {
  ToolResult r = runner_.tool({"gdbus", "introspect", "--session", "--dest", "org.mpris.MediaPlayer2.corvanta",
                               "--object-path", "/org/mpris/MediaPlayer2"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The brace after the first name matters: without it the text would also match the line of the
  // Player interface, and a missing root interface would go unnoticed.
  for (const char* part : {"interface org.mpris.MediaPlayer2 {", "interface org.mpris.MediaPlayer2.Player {",
                           "SetPosition(in  o TrackId,", "Seek(in  x Offset);", "Seeked(x Position);",
                           "readwrite s LoopStatus", "readwrite d Volume", "readwrite b Shuffle",
                           "readonly a{sv} Metadata", "readonly x Position", "readonly as SupportedMimeTypes"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(r.out.find("org.mpris.MediaPlayer2.TrackList"), std::string::npos);
}

TEST_F(MprisServiceTest, ClientsSeeTheReportedState) {
  EXPECT_EQ(playerctl({"status"}).out, "Stopped");
  // The reply prints as a tuple of one boxed value, hence the "(<...>,)" around each expected
  // property. Without media the track id is still present and still an object path.
  EXPECT_EQ(runner_.playerProperty("Metadata"),
            "(<{'mpris:trackid': <objectpath '/org/mpris/MediaPlayer2/track/none'>}>,)");
  EXPECT_EQ(runner_.playerProperty("CanPlay"), "(<false>,)");

  EXPECT_EQ(update(kPausedTrack), "success");
  EXPECT_EQ(playerctl({"status"}).out, "Paused");
  // The expected track id ends in the SHA-256 hex digest of the media id. "media-1" could not be
  // used as it is, because a D-Bus path element allows no hyphen.
  g_autofree char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, "media-1", -1);
  EXPECT_EQ(playerctl({"metadata", "--format",
                       "{{mpris:trackid}}|{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{mpris:length}}|"
                       "{{mpris:artUrl}}"})
                .out,
            // playerctl quotes object paths: the track id is an 'o', not a string.
            std::string("'/org/mpris/MediaPlayer2/track/") + digest +
                "'|Night Drive|The Band|Roads|300000000|file:///tmp/art.png");
  // Positions are reported in microseconds and playerctl prints seconds: 30000000 becomes
  // 30.000000, and it does not advance while paused.
  EXPECT_EQ(playerctl({"position"}).out, "30.000000");
  EXPECT_EQ(playerctl({"volume"}).out, "0.500000");
  EXPECT_EQ(playerctl({"shuffle"}).out, "On");
  EXPECT_EQ(playerctl({"loop"}).out, "Track");
  EXPECT_EQ(runner_.playerProperty("CanGoNext"), "(<true>,)");
  EXPECT_EQ(runner_.playerProperty("CanGoPrevious"), "(<false>,)");
  EXPECT_EQ(runner_.playerProperty("CanSeek"), "(<true>,)");
  EXPECT_EQ(runner_.playerProperty("Rate"), "(<1.0>,)");

  // A partial map: only the playing flag is sent, and the media reported earlier still counts, or
  // the status would not be "Playing".
  update("{'playing': <true>}");
  EXPECT_EQ(playerctl({"status"}).out, "Playing");

  auto root = [&](const char* name) {
    return runner_.mprisCall("org.freedesktop.DBus.Properties.Get", {"org.mpris.MediaPlayer2", name}).out;
  };
  EXPECT_EQ(root("Identity"), "(<'Corvanta'>,)");
  EXPECT_EQ(root("CanQuit"), "(<true>,)");
  EXPECT_EQ(root("HasTrackList"), "(<false>,)");
  // No desktop entry is installed in the test's data folders.
  EXPECT_EQ(root("DesktopEntry"), "(<''>,)");
  EXPECT_EQ(root("SupportedUriSchemes"), "(<@as []>,)");
}

// The entry is written after SetUp has started the runner, so this passes only if the property is
// looked up again after startup rather than fixed then.
TEST_F(MprisServiceTest, DesktopEntryIsAnnouncedOnceTheDesktopCanFindIt) {
  std::string dir = runner_.home().file("data/applications");
  g_mkdir_with_parents(dir.c_str(), 0700);
  std::string entry = dir + "/" CORVANTA_APPLICATION_ID ".desktop";
  ASSERT_TRUE(g_file_set_contents(entry.c_str(), "[Desktop Entry]\nType=Application\nName=Corvanta\nExec=true\n",
                                  -1, nullptr));
  EXPECT_EQ(runner_.mprisCall("org.freedesktop.DBus.Properties.Get", {"org.mpris.MediaPlayer2", "DesktopEntry"}).out,
            "(<'" CORVANTA_APPLICATION_ID "'>,)");
}

TEST_F(MprisServiceTest, TransportCommandsReachTheApplicationWhateverTheState) {
  // Without media (playerctl itself refuses then, so ask over the bus directly).
  for (const char* m : {"Next", "Previous", "Pause", "PlayPause", "Stop", "Play"})
    EXPECT_EQ(runner_.mprisCall(std::string("org.mpris.MediaPlayer2.Player.") + m).status, 0) << m;
  EXPECT_EQ(runner_.mprisCall("org.mpris.MediaPlayer2.Raise").status, 0);
  EXPECT_EQ(runner_.mprisCall("org.mpris.MediaPlayer2.Quit").status, 0);
  // The order is checked too: commands arrive in the order of the calls, and those without a value
  // carry "null".
  EXPECT_EQ(commands(), (std::vector<std::string>{"next null", "previous null", "pause null", "playPause null",
                                                  "stop null", "play null", "raise null", "quit null"}));

  update(kPausedTrack);
  update("{'canGoPrevious': <true>}");  // playerctl checks the Can* flags itself
  for (const char* c : {"play-pause", "next", "previous", "play", "pause", "stop"})
    EXPECT_EQ(playerctl({c}).status, 0) << c;
  EXPECT_EQ(commands(), (std::vector<std::string>{"playPause null", "next null", "previous null", "play null",
                                                  "pause null", "stop null"}));
}

// Commands carry absolute targets in microseconds, even when the client asked for a relative
// offset.
TEST_F(MprisServiceTest, SeeksStayWithinTheTrackAndNeedAKnownDuration) {
  // Without media, seeking is accepted and ignored.
  EXPECT_EQ(runner_.mprisCall("org.mpris.MediaPlayer2.Player.Seek", {"10000000"}).status, 0);
  EXPECT_TRUE(commands().empty());

  update(kPausedTrack);
  playerctl({"position", "10+"});
  playerctl({"position", "1000+"});
  playerctl({"position", "100-"});
  playerctl({"position", "50"});  // SetPosition with the current track id
  // No new position is reported between the requests, so each offset counts from 30 s: +10 gives
  // 40 s, +1000 would be 1030 s and is cut to the 300 s duration, and -100 would be -70 s and
  // becomes 0.
  EXPECT_EQ(commands(), (std::vector<std::string>{"seek 40000000", "seek 300000000", "seek 0", "seek 50000000"}));

  // The 5 s target lies within the track, so only the track id that is not the current one can be
  // the reason it is dropped. The caller still gets success.
  EXPECT_EQ(runner_.mprisCall("org.mpris.MediaPlayer2.Player.SetPosition",
                              {"/org/mpris/MediaPlayer2/track/stale", "5000000"})
                .status,
            0);
  EXPECT_TRUE(commands().empty());

  // With a duration of 0 there is no upper bound to cut to, so the seek is accepted but nothing is
  // forwarded.
  update("{'mediaId': <'media-1'>, 'durationMicros': <int64 0>}");
  EXPECT_EQ(runner_.mprisCall("org.mpris.MediaPlayer2.Player.Seek", {"10000000"}).status, 0);
  EXPECT_TRUE(commands().empty());
}

TEST_F(MprisServiceTest, WritesAreForwardedOrRefusedAndNeverChangeTheCache) {
  update(kPausedTrack);
  playerctl({"volume", "0.3"});
  playerctl({"shuffle", "Off"});
  playerctl({"loop", "Playlist"});
  // The volume is the double nearest to 0.3 written with 17 significant digits, which is why the
  // text is not "0.3".
  EXPECT_EQ(commands(), (std::vector<std::string>{"setVolume 0.29999999999999999", "setShuffle false",
                                                  "setLoopStatus Playlist"}));
  // The application has not reported a new state, so clients still read the old values; a write is
  // only a request to it.
  EXPECT_EQ(playerctl({"volume"}).out, "0.500000");
  EXPECT_EQ(playerctl({"shuffle"}).out, "On");

  // An out-of-range volume is refused with an error rather than cut to 1, and the check for no
  // commands further down covers all three refused writes.
  ToolResult loud = runner_.mprisCall("org.freedesktop.DBus.Properties.Set",
                                      {"org.mpris.MediaPlayer2.Player", "Volume", "<1.5>"});
  EXPECT_NE(loud.status, 0);
  EXPECT_NE(loud.err.find("Volume must be between 0 and 1"), std::string::npos) << loud.err;
  EXPECT_NE(loud.err.find("org.freedesktop.DBus.Error.InvalidArgs"), std::string::npos) << loud.err;

  ToolResult rate = runner_.mprisCall("org.freedesktop.DBus.Properties.Set",
                                      {"org.mpris.MediaPlayer2.Player", "Rate", "<2.0>"});
  EXPECT_NE(rate.status, 0);
  ToolResult identity = runner_.mprisCall("org.freedesktop.DBus.Properties.Set",
                                          {"org.mpris.MediaPlayer2", "Identity", "<'Other'>"});
  EXPECT_NE(identity.status, 0);
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(runner_.playerProperty("Volume"), "(<0.5>,)");
}

class MprisSignalsTest : public MprisServiceTest {
 protected:
  void SetUp() override {
    MprisServiceTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the outcome has to be
    // checked here before the connection is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // Only the object path is filtered, so property changes of the root interface are recorded as
    // well and would disturb the counts in the tests.
    subscription_ = g_dbus_connection_signal_subscribe(
        runner_.bus().connection(), nullptr, nullptr, nullptr, "/org/mpris/MediaPlayer2", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char* iface, const char* member, GVariant* params,
           gpointer self) {
          auto* t = static_cast<MprisSignalsTest*>(self);
          if (g_strcmp0(member, "PropertiesChanged") == 0) {
            // The parameters belong to GLib and last only for the callback; the extra reference
            // keeps them until TearDown releases it.
            t->changed_.emplace_back(g_variant_ref(params));
          } else if (g_strcmp0(iface, "org.mpris.MediaPlayer2.Player") == 0 && g_strcmp0(member, "Seeked") == 0) {
            gint64 position = 0;
            g_variant_get(params, "(x)", &position);
            t->seeked_.push_back(position);
          }
        },
        this, nullptr);
  }
  void TearDown() override {
    // Runs even when SetUp failed, where the id is still 0. Unsubscribing comes first, so no
    // callback can add to the list while its references are released.
    if (subscription_) g_dbus_connection_signal_unsubscribe(runner_.bus().connection(), subscription_);
    for (GVariant* v : changed_) g_variant_unref(v);
  }

  guint subscription_ = 0;
  std::vector<GVariant*> changed_;
  std::vector<gint64> seeked_;
};

TEST_F(MprisSignalsTest, PropertiesChangedOnlyWhenWhatClientsShowChanges) {
  update(kPausedTrack);
  ASSERT_EQ(changed_.size(), 1u);
  g_autofree char* first = g_variant_print(changed_[0], FALSE);
  std::string text = first;
  // Searching backwards from position 0 makes this a prefix test: interface name first, then the
  // changed properties in their order.
  EXPECT_EQ(text.rfind("('org.mpris.MediaPlayer2.Player', {'PlaybackStatus': <'Paused'>, 'Metadata': <{", 0), 0u)
      << text;
  std::vector<std::string> keys;
  g_autoptr(GVariant) dict = g_variant_get_child_value(changed_[0], 1);
  GVariantIter iter;
  g_variant_iter_init(&iter, dict);
  const char* key;
  GVariant* value;
  // "&s" borrows the key from the dictionary, while the value comes with a reference that the loop
  // must drop.
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    keys.emplace_back(key);
    g_variant_unref(value);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"PlaybackStatus", "Metadata", "Shuffle", "LoopStatus", "Volume",
                                            "CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"}));
  // The empty last array means no property is merely marked invalid: the new values travel in the
  // signal itself.
  EXPECT_NE(text.find("}, [])"), std::string::npos) << text;

  update(kPausedTrack);
  // Neither a position nor the favourite flag is among the announced keys, so the count stays at
  // 1.
  update("{'mediaId': <'media-1'>, 'positionMicros': <int64 31000000>, 'isFavorite': <true>}");
  EXPECT_EQ(changed_.size(), 1u);

  update("{'mediaId': <'media-1'>, 'volume': <0.75>}");
  EXPECT_EQ(changed_.size(), 2u);
  update("{'mediaId': <'media-1'>, 'playing': <true>}");
  EXPECT_EQ(changed_.size(), 3u);
}

TEST_F(MprisSignalsTest, SeekedFollowsJumpsAndRevisionsOnTheSameTrackOnly) {
  update(kPausedTrack);  // paused at 30 s: the expected position stays put
  // 1.4 s away from the expected 30 s still passes as drift. The next report, 33 s, is 1.6 s past
  // this one and is announced as a jump.
  update("{'mediaId': <'media-1'>, 'positionMicros': <int64 31400000>}");
  EXPECT_TRUE(seeked_.empty());
  update("{'mediaId': <'media-1'>, 'positionMicros': <int64 33000000>}");
  EXPECT_EQ(seeked_, std::vector<gint64>{33000000});
  // The position is the same as before; the revision going from 0 to 1 is enough for a second
  // announcement.
  update("{'mediaId': <'media-1'>, 'positionMicros': <int64 33000000>, 'seekRevision': <int64 1>}");
  EXPECT_EQ(seeked_, (std::vector<gint64>{33000000, 33000000}));

  // Another track never announces a seek, whatever its position.
  update("{'mediaId': <'media-2'>, 'positionMicros': <int64 200000000>, 'seekRevision': <int64 2>}");
  EXPECT_EQ(seeked_.size(), 2u);
}

}  // namespace
}  // namespace corvanta::test
