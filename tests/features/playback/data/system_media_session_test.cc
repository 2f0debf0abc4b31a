/*
 * Checks how a reading of the player is turned into what the operating system shows: media item,
 * playback state, control buttons and widget snapshot. The first tests call pure functions that
 * take a HandlerReading and labels and return a value to compare. The later ones follow those
 * values through a publisher into a session and on to its listeners. The last group covers the
 * process-wide audio service, where labels may be applied before or after the handler exists and
 * the service can be started only once until it is reset.
 */
#include "features/playback/data/system_media_session.h"

#include <gtest/gtest.h>

#include <map>

#include "features/playback/data/playback_control_labels.h"

namespace corvanta::playback {
namespace {

using Kind = MediaControl::Kind;
using std::chrono::microseconds;

// Reduces the controls to their kinds, in order, so that a test can check which buttons appear
// without spelling out labels and icons.
std::vector<Kind> kinds(const SystemPlaybackState& state) {
  std::vector<Kind> out;
  for (const auto& c : state.controls) out.push_back(c.kind);
  return out;
}

// The common starting point: an item with a known length that is wanted and really playing. Tests
// then change single fields. The index counts from zero, so playingItem(1, 3) is the middle of
// three.
HandlerReading playingItem(int index, int length) {
  HandlerReading h;
  h.queueIndex = index;
  h.queueLength = length;
  h.wantsPlay = true;
  h.playerPlaying = true;
  h.currentHasDuration = true;
  return h;
}

TEST(SystemMediaItemTest, AlbumFallsBackToTheSourceAndAnEmptyArtistIsNone) {
  // The third text is the album and the fourth the source. With the album empty the source takes
  // its place, while the empty artist becomes no value at all rather than an empty text.
  const auto item = systemMediaItem({"m1", "Song", "", "Chat of songs", "", std::nullopt});
  EXPECT_EQ(item.id, "m1");
  EXPECT_EQ(item.album, "Chat of songs");
  EXPECT_EQ(item.artist, std::nullopt);
  EXPECT_EQ(item.duration, std::nullopt);
  EXPECT_EQ(item.artworkUri, std::nullopt);
  EXPECT_TRUE(item.playable);

  const auto full = systemMediaItem({"m2", "Song", "Album", "Chat", "Artist", 215}, "file:///cache/a.jpg");
  EXPECT_EQ(full.album, "Album");
  EXPECT_EQ(full.artist, "Artist");
  // The plain number in the track is a count of seconds.
  EXPECT_EQ(full.duration, std::chrono::seconds(215));
  EXPECT_EQ(full.artworkUri, "file:///cache/a.jpg");
}

TEST(SystemPlaybackStateTest, NoCurrentItemPublishesAnIdleStateWithoutControls) {
  HandlerReading h;
  // The wish to play is set, yet playing comes out false below: without a current item it has no
  // effect.
  h.wantsPlay = true;
  const auto state = systemPlaybackState(h, PlaybackControlLabels{});
  EXPECT_TRUE(state.controls.empty());
  EXPECT_TRUE(state.compactActionIndices.empty());
  EXPECT_EQ(state.processingState, SystemProcessingState::idle);
  EXPECT_EQ(state.queueIndex, std::nullopt);
  EXPECT_EQ(state.speed, 1.0);
  EXPECT_FALSE(state.playing);
}

// Two signals are kept apart: playing follows the wish to play, and speed tells whether the
// position is really moving. While data is awaited the button therefore stays on pause, and the
// speed of 0 keeps the shown position still.
TEST(SystemPlaybackStateTest, WaitingForDataSaysPlayingAtSpeedZero) {
  PlaybackControlLabels labels;
  struct Case {
    const char* name;
    bool opening, buffering, playerPlaying;
    double speed;
  } cases[] = {
      {"opening", true, false, false, 0.0},
      {"buffering", false, true, true, 0.0},
      {"player not yet playing", false, false, false, 0.0},
      {"player plays", false, false, true, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A single item leaves no room for previous or next, so pause is the only control expected in
    // each case.
    HandlerReading h = playingItem(0, 1);
    h.opening = c.opening;
    h.buffering = c.buffering;
    h.playerPlaying = c.playerPlaying;
    const auto state = systemPlaybackState(h, labels);
    EXPECT_TRUE(state.playing);
    EXPECT_EQ(state.speed, c.speed);
    EXPECT_EQ(kinds(state), std::vector<Kind>{Kind::pause});
    // Opening and buffering do not show up in the processing state; only the speed gives them
    // away.
    EXPECT_EQ(state.processingState, SystemProcessingState::ready);
  }
}

// Both conditions outrank the wish to play: wantsPlay and playerPlaying are still true from
// playingItem, but the state says not playing and offers play. The speed is 1.0 here, since 0 is
// kept for waiting while playing.
TEST(SystemPlaybackStateTest, ThrottledOrFailedShowsThePlayControl) {
  for (bool throttled : {true, false}) {
    HandlerReading h = playingItem(1, 3);
    // Exactly one of the two flags is set in each round, so each has to suffice alone.
    h.throttled = throttled;
    h.failed = !throttled;
    const auto state = systemPlaybackState(h, PlaybackControlLabels{});
    EXPECT_FALSE(state.playing);
    EXPECT_EQ(state.speed, 1.0);
    EXPECT_EQ(kinds(state), (std::vector<Kind>{Kind::previous, Kind::play, Kind::next}));
  }
}

TEST(SystemPlaybackStateTest, ControlsActionsAndModesFollowTheBinding) {
  PlaybackControlLabels labels;
  // Only two labels are replaced; the others keep their English defaults, which the second half of
  // the test relies on.
  labels.previous = "Önceki";
  labels.removeFavourite = "Favorilerden çıkar";
  HandlerReading h = playingItem(1, 3);
  h.repeatMode = SystemRepeatMode::one;
  // Both flags are on, which gives shuffle mode all and the filled heart with the label for
  // removing the favourite.
  h.controls = ControlsReading{true, true};
  h.position = microseconds(12'000'000);
  h.buffered = microseconds(30'000'000);
  const auto state = systemPlaybackState(h, labels);
  ASSERT_EQ(kinds(state), (std::vector<Kind>{Kind::previous, Kind::pause, Kind::next, Kind::custom}));
  EXPECT_EQ(state.controls[0].label, "Önceki");
  EXPECT_EQ(state.controls[3], (MediaControl{Kind::custom, "Favorilerden çıkar", "drawable/ic_favorite", "favorite"}));
  // The indices point into the controls list. The favourite button at index 3 is left out, so the
  // compact view holds previous, pause and next.
  EXPECT_EQ(state.compactActionIndices, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(state.systemActions,
            (std::set<SystemAction>{SystemAction::seek, SystemAction::setShuffleMode, SystemAction::setRepeatMode}));
  EXPECT_EQ(state.shuffleMode, SystemShuffleMode::all);
  EXPECT_EQ(state.repeatMode, SystemRepeatMode::one);
  EXPECT_EQ(state.queueIndex, 1);
  EXPECT_EQ(state.updatePosition, microseconds(12'000'000));
  EXPECT_EQ(state.bufferedPosition, microseconds(30'000'000));

  h.controls = ControlsReading{false, false};
  // Without a known duration there is nothing to seek in, so the seek action goes while shuffle
  // and repeat stay.
  h.currentHasDuration = false;
  const auto other = systemPlaybackState(h, labels);
  EXPECT_EQ(other.controls.back().icon, "drawable/ic_favorite_border");
  EXPECT_EQ(other.controls.back().label, "Add to favorites");
  EXPECT_EQ(other.systemActions, (std::set<SystemAction>{SystemAction::setShuffleMode, SystemAction::setRepeatMode}));
  EXPECT_EQ(other.shuffleMode, SystemShuffleMode::none);

  // With no controls bound even seek is withdrawn, and the set of system actions is empty.
  h.controls.reset();
  EXPECT_TRUE(systemPlaybackState(h, labels).systemActions.empty());
}

// Previous is possible with an earlier item, with more than 4 s played, or by wrapping round under
// repeat all. Next needs a later item or the same wrap. Wrapping takes at least two items, and
// repeat one does not wrap.
TEST(NavigationRulesTest, PreviousAndNextByPositionIndexAndRepeat) {
  struct Case {
    const char* name;
    int index, length;
    SystemRepeatMode repeat;
    int64_t positionUs;
    bool previous, next;
  } cases[] = {
      {"first item past 4 s", 0, 3, SystemRepeatMode::none, 4'100'000, true, true},
      {"first item at exactly 4 s", 0, 3, SystemRepeatMode::none, 4'000'000, false, true},
      {"last of two without repeat", 1, 2, SystemRepeatMode::none, 0, true, false},
      {"last of two under repeat all", 1, 2, SystemRepeatMode::all, 0, true, true},
      {"last of two under repeat one", 1, 2, SystemRepeatMode::one, 0, true, false},
      {"one item under repeat all never wraps", 0, 1, SystemRepeatMode::all, 0, false, false},
      {"first of two under repeat all wraps back", 0, 2, SystemRepeatMode::all, 0, true, true},
      {"no current item", -1, 3, SystemRepeatMode::all, 0, false, false},
      {"no current item, far into the player", -1, 0, SystemRepeatMode::none, 9'000'000, true, false},
  };
  // The 4 s limit is strict: 4,100,000 µs allows previous on the first item, exactly 4,000,000 µs
  // does not. The position rule also ignores the current item, so index -1 at 9,000,000 µs still
  // allows previous, whereas at position 0 repeat all does not help it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerReading h;
    h.queueIndex = c.index;
    h.queueLength = c.length;
    h.repeatMode = c.repeat;
    h.position = microseconds(c.positionUs);
    EXPECT_EQ(canGoPrevious(h), c.previous);
    EXPECT_EQ(canGoNext(h), c.next);
  }
}

TEST(PlaybackWidgetTest, SnapshotMapAndTheDisabledDesktopPort) {
  HandlerReading h = playingItem(0, 2);
  // The artwork arrives as a file URI with an escaped space. The map is expected to hold the plain
  // path, decoded and without the scheme.
  const auto item = systemMediaItem({"m1", "Song", "", "Chat", "", 10}, "file:///tmp/art%20one.jpg");
  const auto snapshot = playbackWidgetSnapshot(item, h, PlaybackControlLabels{});
  const auto map = snapshot.toPlatformMap();
  EXPECT_EQ(*map.find("title"), engine::EncodableValue("Song"));
  // The entry is present with a null value and not left out; the pointer from find() could not be
  // followed otherwise.
  EXPECT_TRUE(map.find("artist")->isNull());
  EXPECT_EQ(*map.find("artworkPath"), engine::EncodableValue("/tmp/art one.jpg"));
  EXPECT_EQ(*map.find("playing"), engine::EncodableValue(true));
  // Item 0 of 2, at the start and without repeat, has nothing before it but one item after it.
  EXPECT_EQ(*map.find("canGoPrevious"), engine::EncodableValue(false));
  EXPECT_EQ(*map.find("canGoNext"), engine::EncodableValue(true));
  EXPECT_EQ(*map.find("pauseLabel"), engine::EncodableValue("Pause"));

  // Artwork on the web has no local path, so the entry is null instead of carrying the address.
  const auto remote = playbackWidgetSnapshot(systemMediaItem({"m1", "Song", "", "", "", 1}, "https://x/a.jpg"), h,
                                             PlaybackControlLabels{});
  EXPECT_TRUE(remote.toPlatformMap().find("artworkPath")->isNull());

  // The reading still says playing with a next item waiting, but without a media item the snapshot
  // turns both off.
  const auto nothing = playbackWidgetSnapshot(std::nullopt, h, PlaybackControlLabels{});
  EXPECT_FALSE(nothing.playing);
  EXPECT_FALSE(nothing.canGoNext);

  // Off the phone the widget reports itself disabled, and publish() may still be called without
  // asking enabled() first.
  AndroidPlaybackWidget desktop;
  EXPECT_FALSE(desktop.enabled());
  desktop.publish(snapshot);  // nothing leaves the process
}

TEST(SystemMediaPublisherTest, ItemAndStateReachTheSessionAndItsListeners) {
  SystemMediaSession session(AudioServiceConfig{});
  AndroidPlaybackWidget panel;
  SystemMediaPublisher publisher(session, panel);
  std::vector<std::optional<SystemMediaItem>> items;
  // Listens before the first publication, so that the vector records each item change from the
  // start.
  auto sub = session.itemChanges.listen([&](const std::optional<SystemMediaItem>& i) { items.push_back(i); });

  HandlerReading h = playingItem(0, 2);
  const auto item = systemMediaItem({"m1", "Song", "", "Chat", "Artist", 100});
  publisher.publishMediaItem(item, h);
  // Same track, now with artwork. It is published as a change of its own and replaces the earlier
  // item, although the id is unchanged.
  publisher.publishMediaItem(systemMediaItem({"m1", "Song", "", "Chat", "Artist", 100}, "file:///a.jpg"), h);
  publisher.publishQueue({item});
  publisher.notifySystem(h);
  EXPECT_EQ(session.item()->artworkUri, "file:///a.jpg");
  EXPECT_EQ(session.queue().size(), 1u);
  // The publisher is not handed any labels, so it has to use the ones currently in force.
  EXPECT_EQ(session.state(), systemPlaybackState(h, playbackControlLabels()));

  // Publishing no item clears the session, and listeners are told with an empty value.
  publisher.publishMediaItem(std::nullopt, HandlerReading{});
  // Three changes: the item without artwork, the same item with it, and the clearing. Publishing
  // the queue and the state adds none.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->artworkUri, std::nullopt);
  EXPECT_EQ(items[2], std::nullopt);
  EXPECT_EQ(publisher.publishedItem(), std::nullopt);
}

// A stand-in for the audio handler: publishes with the labels in force.
class RecordingHandler : public AudioServiceHandler {
 public:
  explicit RecordingHandler(SystemMediaSession& session) : session_(session) {}
  void notifySystem() override {
    ++notifications;
    // Reads the labels anew on each call, which is what makes a change of language visible when
    // the handler is asked to publish again.
    session_.publishState(systemPlaybackState(playingItem(0, 2), playbackControlLabels()));
  }
  int notifications = 0;

 private:
  // Held by reference, so the session has to outlive the handler.
  SystemMediaSession& session_;
};

class AudioServiceTest : public ::testing::Test {
 protected:
  // Service and labels are shared by the whole process. A service left running would make the next
  // start throw, and translated labels would leak into later tests. The service goes first, so
  // that restoring the labels finds no handler to republish.
  void TearDown() override {
    resetAudioServiceForTests();
    applyPlaybackControlLabels(PlaybackControlLabels{});
  }
};

TEST_F(AudioServiceTest, LabelsAppliedBeforeTheHandlerReachItsFirstPublicationAndLaterOnesRepublish) {
  // The transparent comparison lets find() take a string_view without building a string. Each name
  // the label builder asks for must be listed, because the lambda uses the result of find()
  // unchecked.
  const std::map<std::string, std::string, std::less<>> catalogue = {
      {"playPlayback", "Oynat"},        {"pausePlayback", "Duraklat"},
      {"nextTrack", "Sonraki"},         {"previousTrack", "Önceki"},
      {"addToFavorites", "Favorilere ekle"}, {"removeFromFavorites", "Favorilerden çıkar"},
      {"favorites", "Favoriler"},       {"recentlyPlayed", "Son çalınanlar"},
      {"downloads", "İndirilenler"},    {"collectionPlaylists", "Çalma listeleri"},
  };
  const auto labels = playbackControlLabelsFrom([&](std::string_view name) { return catalogue.find(name)->second; });
  EXPECT_EQ(labels.playlists, "Çalma listeleri");
  EXPECT_EQ(labels.addFavourite, "Favorilere ekle");

  EXPECT_FALSE(audioHandlerReady());
  applyPlaybackControlLabels(labels);  // nobody to republish yet

  // A plain pointer kept for the checks; the service holds the shared owner until TearDown resets
  // it.
  RecordingHandler* handler = nullptr;
  SystemMediaSession& session = initializeAudioService("Playback", [&](SystemMediaSession& s) {
    auto h = std::make_shared<RecordingHandler>(s);
    handler = h.get();
    return h;
  });
  EXPECT_TRUE(audioHandlerReady());
  EXPECT_EQ(audioHandler(), handler);
  EXPECT_EQ(session.config().notificationChannelName, "Playback");
  EXPECT_TRUE(session.config().notificationChannelId.ends_with(".playback"));

  // Subscribes after the start, so the counts below cover only what is published from here on.
  std::vector<SystemPlaybackState> published;
  auto sub = session.stateChanges.listen([&](const SystemPlaybackState& s) { published.push_back(s); });
  handler->notifySystem();
  ASSERT_EQ(published.size(), 1u);
  // The first of two items has no previous button, so index 0 is pause. Its text shows that labels
  // applied before the handler existed were kept.
  EXPECT_EQ(published[0].controls[0].label, "Duraklat");

  applyPlaybackControlLabels(PlaybackControlLabels{});
  // Applying labels makes the running handler publish by itself: the count goes from 1 to 2
  // without another call to notifySystem() here.
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[1].controls[0].label, "Pause");
  EXPECT_EQ(session.state(), published[1]);

  // A second start is refused as a logic error, and the first handler stays in charge.
  EXPECT_THROW(initializeAudioService("Again", [](SystemMediaSession& s) { return std::make_shared<RecordingHandler>(s); }),
               std::logic_error);
  EXPECT_EQ(audioHandler(), handler);
}

// The factory's exception reaches the caller with its own type, and no session is left behind from
// the failed start.
TEST_F(AudioServiceTest, AFailingHandlerLeavesTheServiceUnstarted) {
  EXPECT_THROW(initializeAudioService("Playback",
                                      [](SystemMediaSession&) -> std::shared_ptr<AudioServiceHandler> {
                                        throw std::runtime_error("no session service");
                                      }),
               std::runtime_error);
  EXPECT_FALSE(audioHandlerReady());
  EXPECT_EQ(systemMediaSession(), nullptr);
}

}  // namespace
}  // namespace corvanta::playback
