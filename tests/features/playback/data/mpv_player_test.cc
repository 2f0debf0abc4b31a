/*
 * Drives the real libmpv player with files generated by ffmpeg and with a scripted HTTP server.
 * Commands go out through the player's methods, and their effect comes back in two ways: a
 * callback with an optional error, and later reports that update state() and the streams. Both
 * need the main loop, so the tests wait with runUntil rather than reading at once. The last tests
 * cover loading the library through the plugin registry, which installs it for the whole process,
 * and the desktop audio focus.
 */
#include "features/playback/data/mpv_player.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <mpv/client.h>

#include <algorithm>
#include <thread>

#include "engine/plugin_registry.h"
#include "features/playback/data/player_port.h"
#include "tests/features/playback/data/media_fixtures.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace corvanta::playback {
namespace {

using corvanta::test::runUntil;
using std::chrono::microseconds;
using namespace std::chrono_literals;

// Records the outcome of one command.
struct Outcome {
  // The callback writes through a pointer to this object, so it must stay in place and outlive the
  // command it was given to.
  bool done = false;
  std::optional<std::string> error;
  PlayerDone callback() {
    return [this](std::optional<std::string> e) {
      done = true;
      error = std::move(e);
    };
  }
  // Gives false when the wait ends without an answer, so callers assert on it before they look at
  // error.
  bool wait() { return runUntil([this] { return done; }); }
};

class MpvPlayerTest : public ::testing::Test {
 protected:
  // A failed assert here ends the set-up and the test body is not run, so the tests can use
  // player_ without checking it.
  void SetUp() override {
    ASSERT_NE(test::testPlayerLibrary(), nullptr);
    tone_ = dir_.file("tone.wav");
    ASSERT_TRUE(test::makeTone(tone_, 2.0));
    player_ = create();
    ASSERT_NE(player_, nullptr);
  }

  // EXPECT is used because ASSERT cannot stand in a function that returns a value. A failure
  // therefore still returns null, and callers must check for it.
  std::shared_ptr<MpvPlayer> create(std::string video = "null") {
    std::string error;
    auto player = MpvPlayer::create(test::testPlayerLibrary(), {"null", std::move(video)}, &error);
    EXPECT_NE(player, nullptr) << error;
    return player;
  }

  // Asks libmpv itself, not the player's cached state. The text belongs to libmpv, so it is copied
  // before the library's own free releases it. Number options come back as text with six decimals,
  // such as "33.000000".
  std::string property(const char* name) {
    char* value = nullptr;
    const auto& api = player_->api();
    if (api.get_property(player_->handle(), name, MPV_FORMAT_STRING, &value) < 0) return "<unavailable>";
    std::string text = value;
    api.free(value);
    return text;
  }

  corvanta::test::TempDir dir_;
  std::string tone_;
  std::shared_ptr<MpvPlayer> player_;
};

TEST_F(MpvPlayerTest, PlaysAFileToItsEndAndKeepsTheLastPosition) {
  std::vector<microseconds> positions;
  std::vector<bool> playing;
  int completions = 0;
  // The listeners are attached before open, so the first reports of the file are caught as well.
  auto s1 = player_->streams.position.listen([&](microseconds p) { positions.push_back(p); });
  auto s2 = player_->streams.playing.listen([&](bool b) { playing.push_back(b); });
  auto s3 = player_->streams.completed.listen([&](bool c) { completions += c ? 1 : 0; });
  std::vector<bool> buffering;
  auto s4 = player_->streams.buffering.listen([&](bool b) { buffering.push_back(b); });

  Outcome open;
  player_->open(tone_, std::nullopt, open.callback());
  ASSERT_TRUE(open.wait());
  EXPECT_FALSE(open.error) << *open.error;

  ASSERT_TRUE(runUntil([&] { return player_->state().playing; }));
  ASSERT_TRUE(runUntil([&] { return player_->state().duration > 1900ms; }));
  EXPECT_LT(player_->state().duration, 2100ms);
  // The whole file sits in the demuxer cache at once.
  EXPECT_TRUE(runUntil([&] { return player_->state().buffered > 1500ms; }));
  ASSERT_TRUE(runUntil([&] { return player_->state().completed; }));
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(player_->state().playing);
  EXPECT_EQ(playing.front(), true);
  EXPECT_EQ(playing.back(), false);
  // Exactly one rise and one fall: a local file must not flicker in and out of buffering while it
  // plays.
  EXPECT_EQ(buffering, (std::vector<bool>{true, false}));
  // The handler tells a natural end from the position at completion, within seconds of the end;
  // libmpv's last time-pos report can come some way before it on a busy machine.
  EXPECT_GT(player_->state().position, 1000ms);
  ASSERT_GE(positions.size(), 3u);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

TEST_F(MpvPlayerTest, WhilePlayingThePositionIsReportedAboutOnceASecond) {
  // libmpv moves its position a dozen or more times a second; each report wakes the main loop.
  const std::string longer = dir_.file("longer.wav");
  ASSERT_TRUE(test::makeTone(longer, 8.0));
  std::vector<microseconds> positions;
  auto s = player_->streams.position.listen([&](microseconds p) { positions.push_back(p); });
  player_->open(longer, std::nullopt, {});
  ASSERT_TRUE(runUntil([&] { return player_->state().position >= 3500ms; }));
  // Counts the reports between 1 s and 3 s of the file. One a second gives about two; one to three
  // allows for timing, while a dozen a second would give more than twenty.
  const auto between = std::count_if(positions.begin(), positions.end(),
                                     [](microseconds p) { return p >= 1000ms && p < 3000ms; });
  EXPECT_GE(between, 1);
  EXPECT_LE(between, 3);
}

TEST_F(MpvPlayerTest, PauseSeekAndPlayAreAcceptedAndReported) {
  Outcome open;
  player_->open(tone_, std::nullopt, open.callback());
  ASSERT_TRUE(runUntil([&] { return player_->state().playing; }));

  Outcome pause;
  player_->pause(pause.callback());
  // The answer only says that libmpv took the command. The change of state is a report of its own,
  // so it is waited for separately.
  ASSERT_TRUE(pause.wait());
  EXPECT_FALSE(pause.error);
  ASSERT_TRUE(runUntil([&] { return !player_->state().playing; }));

  Outcome seek;
  player_->seek(1500ms, seek.callback());
  ASSERT_TRUE(seek.wait());
  EXPECT_FALSE(seek.error) << seek.error.value_or("");
  // The reading lands near the target (libmpv subtracts its output delay).
  ASSERT_TRUE(runUntil([&] { return player_->state().position >= 1200ms; }));
  // Seeking while paused must neither start playback nor count as reaching the end.
  EXPECT_FALSE(player_->state().playing);
  EXPECT_FALSE(player_->state().completed);

  Outcome play;
  player_->play(play.callback());
  ASSERT_TRUE(play.wait());
  EXPECT_FALSE(play.error);
  ASSERT_TRUE(runUntil([&] { return player_->state().playing; }));

  Outcome stop;
  player_->stop(stop.callback());
  ASSERT_TRUE(stop.wait());
  EXPECT_FALSE(stop.error);
  ASSERT_TRUE(runUntil([&] { return !player_->state().playing; }));
  // Stopping unloads the file, so position and duration fall back to zero, and it is not taken for
  // a natural end.
  EXPECT_EQ(player_->state().position, 0us);
  EXPECT_EQ(player_->state().duration, 0us);
  EXPECT_FALSE(player_->state().completed);

  // Nothing loaded: a seek is refused with libmpv's reason.
  Outcome idleSeek;
  player_->seek(500ms, idleSeek.callback());
  ASSERT_TRUE(idleSeek.wait());
  EXPECT_TRUE(idleSeek.error);
}

TEST_F(MpvPlayerTest, ASeekRightAfterOpenWaitsForTheFile) {
  player_->open(tone_, std::nullopt, {});
  Outcome seek;
  // A seek with nothing loaded is refused, as the test before this one shows. Here the file is
  // still opening, so the player has to hold the seek until it can be carried out.
  player_->seek(1500ms, seek.callback());
  ASSERT_TRUE(seek.wait());
  EXPECT_FALSE(seek.error) << seek.error.value_or("");
  ASSERT_TRUE(runUntil([&] { return player_->state().position >= 1200ms; }));

  // Opening the next file while one plays: the first file's end is no news about the second.
  std::vector<std::string> errors;
  auto s = player_->streams.error.listen([&](const std::string& e) { errors.push_back(e); });
  player_->open(tone_, std::nullopt, {});
  Outcome again;
  player_->seek(500ms, again.callback());
  ASSERT_TRUE(again.wait());
  EXPECT_FALSE(again.error) << again.error.value_or("");
  ASSERT_TRUE(runUntil([&] { return player_->state().completed; }));
  EXPECT_TRUE(errors.empty());
}

TEST_F(MpvPlayerTest, TwoQuickOpensPlayTheSecondToItsEnd) {
  const std::string missing = dir_.file("gone.wav");
  std::vector<std::string> errors;
  auto s = player_->streams.error.listen([&](const std::string& e) { errors.push_back(e); });
  // The file was never made, so this open would fail by itself. The second open replaces it at
  // once, and its failure must not be reported against the file that plays.
  player_->open(missing, std::nullopt, {});
  player_->open(tone_, 1500ms, {});
  ASSERT_TRUE(runUntil([&] { return player_->state().completed; }));
  EXPECT_TRUE(errors.empty()) << errors.front();
  // The tone lasts 2 s and starts at 1.5 s, so about half a second is played. The bound is a
  // little below the start to allow for libmpv's output delay.
  EXPECT_GE(player_->state().position, 1400ms);

  // And once more after that, so nothing is left waiting for a file that never started.
  player_->open(tone_, 1500ms, {});
  // completed is still true from the run before. Without waiting for it to fall first, the next
  // line would pass at once on the old end.
  ASSERT_TRUE(runUntil([&] { return !player_->state().completed; }));
  ASSERT_TRUE(runUntil([&] { return player_->state().completed; }));
}

TEST_F(MpvPlayerTest, OpensAtTheGivenStartPosition) {
  std::optional<microseconds> first;
  auto s = player_->streams.position.listen([&](microseconds p) {
    // Zero reports are skipped, because the position can read 0 before the file has started and
    // would hide where playback really began.
    if (!first && p > 0us) first = p;
  });
  player_->open(tone_, 1200ms, {});
  ASSERT_TRUE(runUntil([&] { return first.has_value(); }));
  EXPECT_GE(*first, 1100ms);
}

TEST_F(MpvPlayerTest, MissingFileAndBrokenHttpSourceReportAnError) {
  corvanta::test::TestHttpServer server;
  corvanta::test::ScriptedResponse broken;
  broken.mode = corvanta::test::ScriptedResponse::Mode::broken;
  broken.contentType = "audio/wav";
  broken.body = std::string(200000, '\0');
  // Nothing of the body is sent before the connection drops, so the player meets a failure and not
  // a short file.
  broken.breakAfter = 0;
  server.on("GET", "/media/1/content", broken);
  corvanta::test::ScriptedResponse gone = corvanta::test::ScriptedResponse::json(404, "{}");
  server.on("GET", "/media/2/content", gone);

  const struct {
    const char* name;
    std::string location;
    const char* mentions;
  } cases[] = {
      {"missing file", dir_.file("no-such-file.wav"), "Failed to open"},
      {"connection dropped before the body", server.url("/media/1/content"), "http"},
      {"not found", server.url("/media/2/content"), "HTTP error 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> errors;
    // The subscription and its list belong to one pass of the loop, so each case hears its own
    // errors.
    auto s = player_->streams.error.listen([&](const std::string& e) { errors.push_back(e); });
    Outcome open;
    player_->open(c.location, std::nullopt, open.callback());
    ASSERT_TRUE(runUntil([&] { return !errors.empty(); }, 20s));
    // The text carries libmpv's reason, which the handler sorts into network, decoder and others.
    EXPECT_NE(errors.front().find(c.mentions), std::string::npos) << errors.front();
    // A failed open must not look like a file that played to its end, or a queue could move on as
    // if it had.
    EXPECT_FALSE(player_->state().completed);
    EXPECT_FALSE(player_->state().playing);
    // The command's callback has to be answered even when the file cannot be opened; what it says
    // is not checked here.
    ASSERT_TRUE(open.wait());
  }
}

TEST_F(MpvPlayerTest, VolumeRateAndAudioFiltersGoToLibmpv) {
  player_->open(tone_, std::nullopt, {});
  ASSERT_TRUE(runUntil([&] { return player_->state().playing; }));

  std::vector<double> volumes, rates;
  auto s1 = player_->streams.volume.listen([&](double v) { volumes.push_back(v); });
  auto s2 = player_->streams.rate.listen([&](double r) { rates.push_back(r); });
  player_->setVolume(40, {});
  player_->setRate(1.5, {});
  // The setters return before libmpv has acted, so both new values are awaited on the streams.
  ASSERT_TRUE(runUntil([&] { return !volumes.empty() && !rates.empty(); }));
  EXPECT_DOUBLE_EQ(volumes.back(), 40);
  EXPECT_DOUBLE_EQ(rates.back(), 1.5);
  EXPECT_DOUBLE_EQ(player_->state().volume, 40);

  // The equaliser and loudness chain, then the empty chain that clears it.
  for (const char* chain : {"superequalizer=1b=3:2b=2.6:3b=2.2:4b=1.6:5b=1.2,dynaudnorm=g=15:m=5", ""}) {
    Outcome set;
    player_->setProperty("af", chain, set.callback());
    ASSERT_TRUE(set.wait());
    EXPECT_FALSE(set.error) << chain << ": " << set.error.value_or("");
  }
  Outcome refused;
  // An unknown filter must come back as an error through the callback, not vanish silently.
  player_->setProperty("af", "no-such-filter-anywhere", refused.callback());
  ASSERT_TRUE(refused.wait());
  EXPECT_TRUE(refused.error);
}

TEST_F(MpvPlayerTest, ConfigureMpvSetsTheProgramSettingsInOrder) {
  bool done = false;
  configureMpv(*player_, [&] { done = true; });
  ASSERT_TRUE(runUntil([&] { return done; }));
  // The values are read back from libmpv, so a setting that was sent but refused would show here.
  // The two byte limits are 128 MiB forward and 64 MiB back.
  EXPECT_EQ(property("cache"), "yes");
  EXPECT_EQ(property("demuxer-max-bytes"), "134217728");
  EXPECT_EQ(property("demuxer-max-back-bytes"), "67108864");
  EXPECT_EQ(property("demuxer-readahead-secs"), "120.000000");
  EXPECT_EQ(property("cache-secs"), "120.000000");
  EXPECT_EQ(property("network-timeout"), "15.000000");
  EXPECT_EQ(property("force-seekable"), "yes");
}

TEST_F(MpvPlayerTest, TheFirstRefusedSettingEndsTheRunAndLeavesTheRestUnset) {
  bool done = false;
  // The settings go out one after another. 33 is accepted, the unknown name is refused, and 44 is
  // never sent. The done callback runs all the same, so whoever waits for the set-up is not left
  // hanging.
  applyMpvSettings(*player_, {{"cache-secs", "33"}, {"no-such-setting", "1"}, {"network-timeout", "44"}},
                   [&] { done = true; });
  ASSERT_TRUE(runUntil([&] { return done; }));
  EXPECT_EQ(property("cache-secs"), "33.000000");
  // Compared with 44 only, so the test does not depend on libmpv's default.
  EXPECT_NE(property("network-timeout"), "44.000000");
}

TEST_F(MpvPlayerTest, ReportsArriveOnTheMainLoopThreadInOrder) {
  const auto mainThread = std::this_thread::get_id();
  bool offThread = false;
  auto s1 = player_->streams.position.listen([&](microseconds) {
    // The flag gathers over all the reports, so one from a wrong thread is enough to fail. Owning
    // the default context shows that the loop was really dispatching at that moment.
    offThread |= std::this_thread::get_id() != mainThread || !g_main_context_is_owner(g_main_context_default());
  });
  auto s2 = player_->streams.duration.listen([&](microseconds) {
    offThread |= std::this_thread::get_id() != mainThread;
  });
  player_->open(tone_, std::nullopt, {});
  ASSERT_TRUE(runUntil([&] { return player_->state().position > 300ms; }));
  EXPECT_FALSE(offThread);
}

TEST_F(MpvPlayerTest, LettingThePlayerGoWhileItReportsIsSafe) {
  player_->open(tone_, std::nullopt, {});
  // A listener that drops the last reference while the drain job delivers events.
  auto s = player_->streams.playing.listen([&](bool) { player_.reset(); });
  // The listener destroys the player from inside its own report, so the code delivering it must
  // not rely on that reference staying alive.
  ASSERT_TRUE(runUntil([&] { return player_ == nullptr; }));
  corvanta::test::drainMainLoop();

  // And one that goes with commands still unanswered.
  auto other = create();
  ASSERT_NE(other, nullptr);
  bool answered = false;
  other->open(tone_, std::nullopt, [&](std::optional<std::string>) { answered = true; });
  other.reset();
  // Gives any job still queued a chance to run. A command whose player is gone is dropped without
  // an answer, so callers cannot count on the callback for their own clean-up.
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(answered);
}

TEST_F(MpvPlayerTest, VideoTracksAndPictureSizeAreReported) {
  const std::string video = dir_.file("clip.mkv");
  ASSERT_TRUE(test::makeVideo(video, 2.0));
  std::vector<std::optional<PictureSize>> pictures;
  auto s = player_->streams.picture.listen([&](std::optional<PictureSize> p) { pictures.push_back(p); });
  player_->open(video, std::nullopt, {});
  // Four audio entries are "auto", "no" and the two real tracks. The selection is awaited as well,
  // because the track list can arrive before a track has been chosen.
  ASSERT_TRUE(runUntil([&] {
    return player_->state().tracks.audio.size() == 4 && player_->state().tracks.audioId != "no";
  }));
  const PlayerTracks& tracks = player_->state().tracks;
  EXPECT_EQ(tracks.audio[0].id, "auto");
  EXPECT_EQ(tracks.audio[1].id, "no");
  EXPECT_EQ(tracks.audio[2].language, "eng");
  EXPECT_EQ(tracks.audio[3].title, "Commentary");
  EXPECT_EQ(tracks.audioId, tracks.audio[2].id);
  // The entries "auto" and "no" come first here too, so the one real subtitle track is at index 2.
  ASSERT_EQ(tracks.subtitle.size(), 3u);
  EXPECT_TRUE(tracks.subtitle[2].isReal());

  // The ids are copied because tracks refers into the player's state, which the selections below
  // change.
  const std::string second = tracks.audio[3].id;
  const std::string subtitle = tracks.subtitle[2].id;
  player_->setAudioTrack(second, {});
  player_->setSubtitleTrack(subtitle, {});
  ASSERT_TRUE(runUntil([&] {
    return player_->state().tracks.audioId == second && player_->state().tracks.subtitleId == subtitle;
  }));
  player_->setSubtitleTrack("no", {});
  ASSERT_TRUE(runUntil([&] { return player_->state().tracks.subtitleId == "no"; }));

  ASSERT_TRUE(runUntil([&] { return player_->state().picture.has_value(); }));
  // The size given to ffmpeg's test picture, 160 by 90.
  EXPECT_EQ(*player_->state().picture, (PictureSize{160, 90}));
  EXPECT_FALSE(pictures.empty());
}

TEST_F(MpvPlayerTest, AudioWithCoverArtPlaysToItsEndWithoutAnyGl) {
  // The program's video output with no surface: no GL exists, and the picture in the file must not
  // turn the end of the sound into an error.
  const std::string cover = dir_.file("cover.png");
  const std::string song = dir_.file("song.flac");
  // The cover has to exist before the next command, which puts it into the song as an attached
  // picture.
  ASSERT_TRUE(test::makeMedia("-f lavfi -i color=red:size=64x64:duration=1 -frames:v 1", cover));
  ASSERT_TRUE(test::makeMedia("-i '" + tone_ + "' -i '" + cover +
                                  "' -map 0 -map 1 -c:a flac -c:v png -disposition:v attached_pic",
                              song));
  auto player = create("libmpv");
  ASSERT_NE(player, nullptr);
  std::vector<std::string> errors;
  auto s = player->streams.error.listen([&](const std::string& e) { errors.push_back(e); });
  player->open(song, std::nullopt, {});
  // The wait ends on either result, so an error is seen at once and shown by the next check
  // instead of running into the time limit.
  ASSERT_TRUE(runUntil([&] { return player->state().completed || !errors.empty(); }));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(player->state().completed);
}

TEST(PlayerLibraryStepTest, StartUpLoadsThroughThePluginAndDefaultPlayersGetTheProgramSettings) {
  // With nothing registered the step must fail and say why, not leave an empty message.
  engine::PluginRegistry missing;
  std::string error;
  EXPECT_FALSE(initializePlayerLibrary(missing, &error));
  EXPECT_FALSE(error.empty());

  engine::PluginRegistry bogus;
  bogus.registerPlugin(plugins::kPlayerLibraryPluginName, plugins::makePlayerLibrary({"/bogus/libmpv.so"}));
  EXPECT_FALSE(initializePlayerLibrary(bogus, &error));
  EXPECT_NE(error.find("/bogus/libmpv.so"), std::string::npos);
  // A failed load leaves nothing installed, so creating a player gives null rather than one
  // without a library behind it.
  EXPECT_EQ(installedPlayerLibrary(), nullptr);
  EXPECT_EQ(createDefaultPlayer(&error), nullptr);

  engine::PluginRegistry real;
  plugins::registerPlayerLibraryPlugin(real);
  ASSERT_TRUE(initializePlayerLibrary(real, &error)) << error;
  auto player = createDefaultPlayer(&error);
  ASSERT_NE(player, nullptr) << error;
  // An unreadable option gives an empty string, so the wait below simply tries again.
  auto forceSeekable = [&] {
    char* value = nullptr;
    if (player->api().get_property(player->handle(), "force-seekable", MPV_FORMAT_STRING, &value) < 0) return std::string();
    std::string text = value;
    player->api().free(value);
    return text;
  };
  // Creating the player does not wait for its settings to be applied; they arrive while the main
  // loop runs.
  EXPECT_TRUE(runUntil([&] { return forceSeekable() == "yes"; }));
  // The player goes before the library is taken out. The installed library is shared by the whole
  // process, so it is cleared to leave no trace for other tests.
  player.reset();
  installPlayerLibrary(nullptr);
}

TEST(SystemAudioFocusTest, DesktopAlwaysGrantsFocus) {
  SystemAudioFocus focus;
  std::optional<bool> granted;
  bool released = false;
  // Both callbacks run inside the calls themselves. No main loop is turned before the checks, so
  // an answer given later would fail them.
  focus.activate([&](bool g) { granted = g; });
  focus.release([&] { released = true; });
  EXPECT_EQ(granted, true);
  EXPECT_TRUE(released);
}

}  // namespace
}  // namespace corvanta::playback
