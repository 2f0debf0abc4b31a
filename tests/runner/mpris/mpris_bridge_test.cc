/*
 * Exercises the runner's MPRIS state in both directions. Updates from the application go through
 * mpris_apply_update into the fields of app_, and the tests read them back as D-Bus properties, as
 * a running position or as a signature text. Commands and property writes go the other way, over
 * the channel, and are checked in received_, which needs connectChannels first. Time comes from a
 * fake clock that moves only when a test advances it, so positions can be compared exactly.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "runner/mpris/mpris.h"
#include "tests/runner/app_fixture.h"
#include "tests/support/child_environment.h"

namespace corvanta::test {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

// Positions, durations and the fake clock all count in microseconds.
constexpr gint64 kSecond = 1000000;

class MprisBridgeTest : public RunnerAppTest {
 protected:
  // Goes straight to the state code without the channel, so the effect is there on return and the
  // outcome can be inspected.
  MprisUpdateOutcome update(EncodableMap map) { return mpris_apply_update(app_, EncodableValue(std::move(map))); }

  // A track playing from `position` with a known duration.
  void startTrack(const char* id, gint64 position, bool playing = true) {
    // The track is 300 seconds long and its seek revision starts at 0, the baseline a later
    // revision is compared with.
    update({{"mediaId", id}, {"title", "Song"}, {"hasMedia", true}, {"playing", playing},
            {"positionMicros", int64_t{position}}, {"durationMicros", int64_t{300 * kSecond}},
            {"seekRevision", int64_t{0}}});
  }

  // Gives the property as GVariant text with type annotations, so a 64-bit zero reads "int64 0"
  // and a wrong type fails the comparison as well as a wrong value. Use it only for names that
  // exist: an unknown one yields a null variant, which cannot be sunk or printed.
  std::string property(const char* iface, const char* name) {
    g_autoptr(GVariant) v = g_variant_ref_sink(mpris_property(app_, iface, name));
    g_autofree char* text = g_variant_print(v, TRUE);
    return text;
  }

  FakeClock clock_;
};

TEST_F(MprisBridgeTest, BeforeAnyUpdateThePlayerIsStoppedAndEmpty) {
  EXPECT_EQ(property(kMprisPlayerInterface, "PlaybackStatus"), "'Stopped'");
  EXPECT_EQ(property(kMprisPlayerInterface, "CanPlay"), "false");
  EXPECT_EQ(property(kMprisPlayerInterface, "CanPause"), "false");
  EXPECT_EQ(property(kMprisPlayerInterface, "CanSeek"), "false");
  EXPECT_EQ(property(kMprisPlayerInterface, "Volume"), "1.0");
  EXPECT_EQ(property(kMprisPlayerInterface, "LoopStatus"), "'None'");
  EXPECT_EQ(property(kMprisPlayerInterface, "Position"), "int64 0");
  EXPECT_EQ(property(kMprisPlayerInterface, "Metadata"),
            "{'mpris:trackid': <objectpath '/org/mpris/MediaPlayer2/track/none'>}");
  // An unknown name or interface gives null, so these two bypass the property helper.
  EXPECT_EQ(mpris_property(app_, kMprisPlayerInterface, "Nonsense"), nullptr);
  EXPECT_EQ(mpris_property(app_, "org.example.Other", "Volume"), nullptr);
}

TEST_F(MprisBridgeTest, MetadataHoldsTheTrackAsTypedEntriesInOrder) {
  update({{"mediaId", "m-1"}, {"title", "Song"}, {"artist", "Band"}, {"album", "Record"},
          {"artUrl", "file:///tmp/a.png"}, {"hasMedia", true}, {"durationMicros", int64_t{4 * kSecond}}});
  g_autofree char* expected_id = mpris_track_id_for("m-1");
  // The track id ends in the SHA-256 of the media id in hex. The id itself could not be used:
  // "m-1" holds a hyphen, which a D-Bus object path does not allow.
  g_autofree char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, "m-1", -1);
  EXPECT_EQ(std::string(expected_id), std::string("/org/mpris/MediaPlayer2/track/") + digest);
  // The whole text is compared, so the order of the entries counts too, and the single artist must
  // be an array of strings.
  EXPECT_EQ(property(kMprisPlayerInterface, "Metadata"),
            std::string("{'mpris:trackid': <objectpath '") + expected_id +
                "'>, 'xesam:title': <'Song'>, 'xesam:artist': <['Band']>, 'xesam:album': <'Record'>, "
                "'mpris:length': <int64 4000000>, 'mpris:artUrl': <'file:///tmp/a.png'>}");
  EXPECT_EQ(property(kMprisPlayerInterface, "PlaybackStatus"), "'Paused'");
  EXPECT_EQ(property(kMprisPlayerInterface, "CanSeek"), "true");

  // An update without "mediaId" clears the id; empty texts leave their entries out.
  update({{"title", ""}, {"artist", ""}});
  // Album, length and art were not in the second update and keep their values from the first.
  EXPECT_EQ(property(kMprisPlayerInterface, "Metadata"),
            "{'mpris:trackid': <objectpath '/org/mpris/MediaPlayer2/track/none'>, 'xesam:album': <'Record'>, "
            "'mpris:length': <int64 4000000>, 'mpris:artUrl': <'file:///tmp/a.png'>}");
}

TEST_F(MprisBridgeTest, PositionRunsOnTheClockWhilePlayingAndStopsAtTheDuration) {
  startTrack("a", 10 * kSecond);
  // 10 s reported plus 5 s on the clock makes 15 s.
  clock_.advanceUs(5 * kSecond);
  EXPECT_EQ(mpris_current_position(app_), 15 * kSecond);

  // Pausing keeps the time played so far.
  update({{"mediaId", "a"}, {"playing", false}});
  clock_.advanceUs(60 * kSecond);
  EXPECT_EQ(mpris_current_position(app_), 15 * kSecond);

  update({{"mediaId", "a"}, {"playing", true}});
  // Playing resumes from the kept 15 s; 1000 s more would make 1015 s, which is cut to the
  // duration of 300 s.
  clock_.advanceUs(1000 * kSecond);
  EXPECT_EQ(mpris_current_position(app_), 300 * kSecond);

  // A negative report counts as the start of the track.
  update({{"mediaId", "a"}, {"positionMicros", int64_t{-5}}, {"playing", false}});
  EXPECT_EQ(mpris_current_position(app_), 0);
}

struct SeekCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  gint64 reportedOffsetUs;  // from the expected position
  bool changeRevision;
  const char* mediaId;
  bool seeked;
};

class MprisSeekDetection : public MprisBridgeTest, public testing::WithParamInterface<SeekCase> {};

// The track starts at 20 s and plays for 2 s, so 22 s is the expected position. Each case reports
// that plus its offset, perhaps with a new revision or another media id, and checks whether the
// outcome is a seek.
TEST_P(MprisSeekDetection, OnlyAJumpOnTheSameTrackIsASeek) {
  const SeekCase& c = GetParam();
  startTrack("a", 20 * kSecond);
  clock_.advanceUs(2 * kSecond);
  EncodableMap map{{"mediaId", c.mediaId}, {"hasMedia", true},
                   {"positionMicros", int64_t{22 * kSecond + c.reportedOffsetUs}}};
  // Without this entry the update says nothing about the revision, so only the position can reveal
  // a jump.
  if (c.changeRevision) map.emplace_back("seekRevision", int64_t{1});
  MprisUpdateOutcome outcome = update(map);
  EXPECT_EQ(outcome.seeked != FALSE, c.seeked);
}

// On the same track, a report more than 1.5 s off in either direction is a seek: 23.5 s is still
// drift, 23.6 s is a jump. A changed revision is a seek even at exactly 22 s. A new media id rules
// a seek out, whatever the position or revision.
INSTANTIATE_TEST_SUITE_P(
    Cases, MprisSeekDetection,
    testing::Values(SeekCase{"AsExpected", 0, false, "a", false},
                    SeekCase{"Drift1400ms", 1400000, false, "a", false},
                    SeekCase{"DriftExactly1500ms", 1500000, false, "a", false},
                    SeekCase{"Drift1600ms", 1600000, false, "a", true},
                    SeekCase{"BackwardsDrift1600ms", -1600000, false, "a", true},
                    SeekCase{"RevisionChanged", 0, true, "a", true},
                    SeekCase{"NewTrackWithJump", 100 * 1000000, false, "b", false},
                    SeekCase{"NewTrackWithRevision", 0, true, "b", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The media id is the same in both updates, yet with no media before there is no track to
// continue, so neither the jump to 90 s nor the new revision counts.
TEST_F(MprisBridgeTest, TheFirstUpdateAfterNoMediaIsNeverASeek) {
  update({{"mediaId", "a"}, {"hasMedia", false}});
  MprisUpdateOutcome outcome =
      update({{"mediaId", "a"}, {"hasMedia", true}, {"positionMicros", int64_t{90 * kSecond}}, {"seekRevision", int64_t{7}}});
  EXPECT_FALSE(outcome.same_track);
  EXPECT_FALSE(outcome.seeked);
}

TEST_F(MprisBridgeTest, WrongTypesLeaveFieldsAloneAndANonMapChangesNothing) {
  startTrack("a", 0);
  update({{"mediaId", "a"}, {"title", "New"}, {"volume", 0.25}, {"loopStatus", "Track"}, {"shuffle", true}});
  mpris_apply_update(app_, EncodableValue("not a map"));
  EXPECT_STREQ(app_->title, "New");
  // Each value but the media id has a type its field does not take, and the checks below expect
  // what the earlier updates left.
  update({{"mediaId", "a"}, {"title", int64_t{5}}, {"volume", "loud"}, {"hasMedia", "yes"}, {"playing", int64_t{1}},
          {"durationMicros", 2.5}, {"loopStatus", false}, {"shuffle", "no"}});
  EXPECT_STREQ(app_->title, "New");
  EXPECT_DOUBLE_EQ(app_->volume, 0.25);
  EXPECT_TRUE(app_->has_media);
  EXPECT_TRUE(app_->playing);
  EXPECT_EQ(app_->duration_us, 300 * kSecond);
  EXPECT_STREQ(app_->loop_status, "Track");
  EXPECT_TRUE(app_->shuffle);

  // A volume of the right type but out of range is clamped to 0 to 1, not ignored.
  update({{"volume", 1.7}});
  EXPECT_DOUBLE_EQ(app_->volume, 1.0);
  update({{"volume", -0.3}});
  EXPECT_DOUBLE_EQ(app_->volume, 0.0);
}

// The signature is one text standing for what clients show; equal texts mean nothing they show has
// changed.
TEST_F(MprisBridgeTest, SignatureIgnoresPositionAndFavouriteButNotWhatClientsShow) {
  startTrack("a", 0);
  g_autofree char* before = mpris_properties_signature(app_);
  update({{"mediaId", "a"}, {"positionMicros", int64_t{42 * kSecond}}, {"isFavorite", true}});
  g_autofree char* after_position = mpris_properties_signature(app_);
  EXPECT_STREQ(before, after_position);
  update({{"mediaId", "a"}, {"volume", 0.5}});
  g_autofree char* after_volume = mpris_properties_signature(app_);
  EXPECT_STRNE(before, after_volume);
  // 64-bit durations print in full.
  update({{"mediaId", "a"}, {"durationMicros", int64_t{5000000000000}}});
  g_autofree char* long_duration = mpris_properties_signature(app_);
  // The number is too large for 32 bits. The separators in the search make sure the whole field
  // matches, not part of a longer number.
  EXPECT_NE(std::string(long_duration).find("|5000000000000|"), std::string::npos);
}

TEST_F(MprisBridgeTest, SignatureDoesNotDependOnTheNumericLocale) {
  // German and Persian write decimals with a comma or their own separator.
  for (const char* loc : {"C", "de_DE.UTF-8", "fa_IR.UTF-8"}) {
    if (!corvanta::test::runsWithEnvironment({{"LC_NUMERIC", loc}})) continue;
    // Called with null, setlocale only reports the locale in force. If it is not the wanted one,
    // the check below would prove nothing about it.
    if (std::string(setlocale(LC_NUMERIC, nullptr)) != loc) GTEST_SKIP() << loc << " is not installed";
    update({{"volume", 0.5}});
    g_autofree char* signature = mpris_properties_signature(app_);
    EXPECT_NE(std::string(signature).find("|0.5000|"), std::string::npos) << loc;
  }
}

TEST_F(MprisBridgeTest, ChannelAnswersItsMethodsAndForwardsCommands) {
  connectChannels();
  EXPECT_EQ(call(*appMpris_, "updateState", EncodableMap{{"hasMedia", true}}).kind,
            engine::MethodResponse::Kind::success);
  // A malformed state is still answered with success, though it changes nothing.
  EXPECT_EQ(call(*appMpris_, "updateState", "garbage").kind, engine::MethodResponse::Kind::success);
  EXPECT_EQ(call(*appMpris_, "somethingElse").kind, engine::MethodResponse::Kind::notImplemented);

  EXPECT_EQ(call(*appMpris_, "setKeepInTray", false).kind, engine::MethodResponse::Kind::success);
  EXPECT_FALSE(app_->keep_in_tray);
  // The text "true" is not a bool, so the false set just before must survive.
  call(*appMpris_, "setKeepInTray", "true");
  EXPECT_FALSE(app_->keep_in_tray);
  call(*appMpris_, "setKeepInTray", true);
  EXPECT_TRUE(app_->keep_in_tray);

  // Without a window these only answer.
  EXPECT_EQ(call(*appMpris_, "raiseWindow").kind, engine::MethodResponse::Kind::success);

  mpris_send(app_, "seek", EncodableValue(int64_t{5}));
  runUntil([&] { return !received_.empty(); });
  // Only the runner's own call is recorded; the calls made above went the other way.
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].method, "seek");
  EXPECT_EQ(received_[0].arguments, EncodableValue(int64_t{5}));
}

TEST_F(MprisBridgeTest, SeekTargetsStayWithinTheTrack) {
  startTrack("a", 0);
  EXPECT_EQ(mpris_clamp_seek_target(app_, -1), 0);
  EXPECT_EQ(mpris_clamp_seek_target(app_, 10 * kSecond), 10 * kSecond);
  EXPECT_EQ(mpris_clamp_seek_target(app_, 301 * kSecond), 300 * kSecond);
}

// A refused write returns false with a D-Bus error. An accepted one only sends a command to the
// application.
TEST_F(MprisBridgeTest, WritesAreRefusedOrForwardedWithoutTouchingTheCache) {
  connectChannels();
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) loud = g_variant_ref_sink(g_variant_new_double(1.5));
  EXPECT_FALSE(mpris_player_set_property(app_, "Volume", loud, &error));
  EXPECT_TRUE(g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS));
  EXPECT_STREQ(error->message, "Volume must be between 0 and 1");
  // The error must be null again before the next call can report into it.
  g_clear_error(&error);

  g_autoptr(GVariant) rate = g_variant_ref_sink(g_variant_new_double(2.0));
  EXPECT_FALSE(mpris_player_set_property(app_, "Rate", rate, &error));
  EXPECT_TRUE(g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY));
  EXPECT_STREQ(error->message, "Property Rate is read-only");
  g_clear_error(&error);

  // A wrong type for a writable property gets the read-only error, unlike a number out of range.
  g_autoptr(GVariant) wrong_type = g_variant_ref_sink(g_variant_new_string("0.5"));
  EXPECT_FALSE(mpris_player_set_property(app_, "Volume", wrong_type, &error));
  EXPECT_TRUE(g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY));
  g_clear_error(&error);

  g_autoptr(GVariant) identity = g_variant_ref_sink(g_variant_new_string("X"));
  EXPECT_FALSE(handle_mpris_set_property(nullptr, nullptr, nullptr, kMprisRootInterface, "Identity", identity, &error,
                                         app_));
  EXPECT_STREQ(error->message, "Property Identity is read-only");

  g_autoptr(GVariant) half = g_variant_ref_sink(g_variant_new_double(0.5));
  EXPECT_TRUE(mpris_player_set_property(app_, "Volume", half, nullptr));
  runUntil([&] { return !received_.empty(); });
  // A single call, and it is setVolume: the refused writes before it sent nothing.
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].method, "setVolume");
  EXPECT_EQ(received_[0].arguments, EncodableValue(0.5));
  // The cached volume keeps its initial 1.0; the write alone does not change it.
  EXPECT_DOUBLE_EQ(app_->volume, 1.0);
}

}  // namespace
}  // namespace corvanta::test
