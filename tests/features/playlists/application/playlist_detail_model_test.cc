/*
 * Checks the logic behind a playlist's detail screen without widgets or a server: search,
 * reordering, queueing, texts, menu rules and the view of a single row. Much of it is plain
 * functions from a playlist or its entries to a value. Two objects keep state between calls:
 * PlaylistSearchIndex holds folded texts, and PlaylistReorderChain holds an optimistic order while
 * its moves are sent one after another. Outside effects are passed in as callbacks, which lets the
 * tests count calls, hold a move open or make it fail, with the main loop run until the result
 * shows.
 */
#include "features/playlists/application/playlist_detail_model.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/async/awaiters.h"
#include "core/localization/case_folding.h"
#include "features/library/application/sync_banner_model.h"
#include "features/playback/domain/playback_state.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"

namespace corvanta::playlists {
namespace {

const l10n::AppLocalizations& detailEnglish() {
  // Static, so the texts outlive the reference returned and are looked up once for all tests here.
  static auto texts = l10n::lookupAppLocalizations("en");
  return *texts;
}

PlaylistItem detailEntry(std::string id, std::string title, std::string artist = "", bool available = true,
                         library::MediaKind kind = library::MediaKind::audio) {
  // Built before the entry, because id is moved into the entry on the next statement and is still
  // needed here. Entry "1" gets the media id "m-1".
  library::MediaItem media(
      {.id = "m-" + id, .title = std::move(title), .artist = std::move(artist), .kind = kind});
  return PlaylistItem({.id = std::move(id), .media = std::move(media), .isAvailable = available});
}

// Ids and titles count from 0: a count of 4 gives e0 to e3, titled T0 to T3, so an id tells the
// starting index of its entry.
std::vector<PlaylistItem> detailEntries(std::size_t count) {
  std::vector<PlaylistItem> entries;
  for (std::size_t i = 0; i < count; ++i) entries.push_back(detailEntry("e" + std::to_string(i), "T" + std::to_string(i)));
  return entries;
}

std::vector<std::string> entryIdsOf(const std::vector<PlaylistItem>& entries) {
  std::vector<std::string> ids;
  for (const auto& entry : entries) ids.push_back(entry.id());
  return ids;
}

// Takes both sides of each limit: search appears from 8 entries and shuffle from 2. Reordering
// needs an empty search and a true second argument together.
TEST(PlaylistDetailModel, SearchAndShuffleThresholds) {
  EXPECT_FALSE(playlistShowsSearch(7));
  EXPECT_TRUE(playlistShowsSearch(8));
  EXPECT_FALSE(playlistShowsShuffle(1));
  EXPECT_TRUE(playlistShowsShuffle(2));
  EXPECT_TRUE(playlistReorderAllowed("", true));
  EXPECT_FALSE(playlistReorderAllowed("a", true));
  EXPECT_FALSE(playlistReorderAllowed("", false));
}

TEST(PlaylistDetailModel, SearchMatchesTitleAndArtistTogetherAndFoldsOnlyWhenTheListChanges) {
  int folds = 0;
  // The fold function is passed in so that its calls can be counted, which makes the index's
  // caching visible.
  PlaylistSearchIndex index([&folds](std::string_view text) {
    ++folds;
    return localization::localeAwareLowerCase(text);
  });
  std::vector<PlaylistItem> entries{detailEntry("1", "A", "B"), detailEntry("2", "Track ۱۲", "X"),
                                    detailEntry("3", "Other", "Band")};

  // The query spans title and artist: "A" and "B" are matched as one text, "a b". The results are
  // positions in the entry list, not ids.
  EXPECT_EQ(index.matching(entries, "en", "a b"), (std::vector<std::size_t>{0}));
  EXPECT_EQ(folds, 4);  // three entries and the query
  // The second entry is written with Persian digits and is still found by 12.
  EXPECT_EQ(index.matching(entries, "en", "12"), (std::vector<std::size_t>{1}));
  EXPECT_EQ(index.matching(entries, "en", "b"), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(folds, 6);  // only the two queries
  // An empty query gives no matches, not the whole list, and folds nothing: the count goes from 6
  // to 10 through the next call alone, with three entries and one query.
  EXPECT_TRUE(index.matching(entries, "en", "").empty());

  index.matching(entries, "fa", "x");
  EXPECT_EQ(folds, 10);  // a new language folds the entries again
  entries.push_back(detailEntry("4", "New"));
  EXPECT_EQ(index.matching(entries, "fa", "new"), (std::vector<std::size_t>{3}));
  // One added entry makes the index fold all four again, plus the query: 10 + 5 = 15.
  EXPECT_EQ(folds, 15);
}

TEST(PlaylistDetailModel, MoveTargetsAndMovedList) {
  const auto entries = detailEntries(4);
  // The target is the position in the finished list, after the entry has been taken out: e0 moved
  // to 2 ends up behind e2.
  EXPECT_EQ(entryIdsOf(movedEntries(entries, 0, 2)), (std::vector<std::string>{"e1", "e2", "e0", "e3"}));
  EXPECT_EQ(entryIdsOf(movedEntries(entries, 3, 0)), (std::vector<std::string>{"e3", "e0", "e1", "e2"}));
  struct Case {
    library::MediaRowMove move;
    std::size_t index;
    std::optional<std::size_t> target;
  };
  // A move that would change nothing or leave the list has no target. With 4 entries, row 0 has
  // neither up nor toTop, and row 3 has no down.
  for (const Case& c : {Case{library::MediaRowMove::up, 2, 1}, Case{library::MediaRowMove::up, 0, std::nullopt},
                        Case{library::MediaRowMove::down, 2, 3}, Case{library::MediaRowMove::down, 3, std::nullopt},
                        Case{library::MediaRowMove::toTop, 3, 0}, Case{library::MediaRowMove::toTop, 0, std::nullopt}}) {
    EXPECT_EQ(playlistMoveTarget(c.move, c.index, 4), c.target) << static_cast<int>(c.move) << " " << c.index;
  }
}

// A controller stand-in whose moves finish when the test says so.
struct HeldMoves {
  struct Call {
    std::string itemId;
    std::int64_t position;
  };
  // The returned function captures this, so a HeldMoves must be declared before the chain that
  // uses it and outlive it. Each call is recorded first and then suspends until the test resolves
  // or rejects its completion; calls[n] and held[n] belong to the same move.
  PlaylistReorderChain::MoveItem moveItem() {
    return [this](std::string itemId, std::int64_t position) -> async::Task<void> {
      calls.push_back({itemId, position});
      auto start = [this](async::Completion<void> done) { held.push_back(std::move(done)); };
      co_await async::fromCallback<void>(start);
    };
  }
  std::vector<Call> calls;
  std::vector<async::Completion<void>> held;
};

TEST(PlaylistDetailModel, QuickDragsKeepTheLastOrderUntilItIsConfirmed) {
  HeldMoves moves;
  int announced = 0;
  std::vector<std::exception_ptr> failures;
  PlaylistReorderChain chain(moves.moveItem(), {.orderChanged = {},
                                                .moved = [&announced] { ++announced; },
                                                .failed = [&failures](std::exception_ptr e) { failures.push_back(e); }});
  const auto entries = detailEntries(4);
  // The new order is there at once, before the move is sent: e1, e2, e0, e3.
  chain.move(entries, 0, 2);  // first to third
  // A copy, because the next move replaces the pending order. The second drag has to start from
  // this order, as the user sees it, and not from the original entries.
  const auto first = *chain.pendingOrder();
  // Takes e3 from the end of e1, e2, e0, e3 and gives e3, e1, e2, e0.
  chain.move(first, 3, 0);  // the last to the top
  const std::vector<std::string> second{"e3", "e1", "e2", "e0"};
  EXPECT_EQ(entryIdsOf(*chain.pendingOrder()), second);

  ASSERT_TRUE(corvanta::test::runUntil([&] { return moves.held.size() == 1; }));
  ASSERT_EQ(moves.calls.size(), 1u);  // the second waits for the first
  EXPECT_EQ(moves.calls[0].itemId, "e0");
  EXPECT_EQ(moves.calls[0].position, 2);

  // A refused move is reported but does not stop the chain: the second move is sent next, with the
  // position it was given when dragged.
  moves.held[0].reject(std::make_exception_ptr(std::runtime_error("refused")));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return moves.held.size() == 2; }));
  EXPECT_EQ(failures.size(), 1u);
  ASSERT_TRUE(chain.pendingOrder());  // a later move is pending: its order stays
  EXPECT_EQ(entryIdsOf(*chain.pendingOrder()), second);
  EXPECT_EQ(moves.calls[1].itemId, "e3");
  EXPECT_EQ(moves.calls[1].position, 0);

  // Confirming the last move clears the pending order. The announcement count is 1, since the
  // refused first move does not count.
  moves.held[1].resolve();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !chain.pendingOrder(); }));
  EXPECT_EQ(announced, 1);
}

TEST(PlaylistDetailModel, AFailedLastMoveDropsTheOptimisticOrder) {
  HeldMoves moves;
  int failed = 0;
  // Only failed is given, so the chain has to work with the other callbacks left at their
  // defaults.
  PlaylistReorderChain chain(moves.moveItem(), {.failed = [&failed](std::exception_ptr) { ++failed; }});
  chain.move(detailEntries(3), 2, 0);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return moves.held.size() == 1; }));
  moves.held[0].reject(std::make_exception_ptr(std::runtime_error("x")));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return failed == 1; }));
  // No later move is waiting, so the failure drops the order. In the test above a pending second
  // move kept it.
  EXPECT_FALSE(chain.pendingOrder());
}

TEST(PlaylistDetailModel, QueueAllPlaysQueuesOrSaysTheKindsDoNotMix) {
  std::vector<PlaylistItem> entries{detailEntry("1", "A", "", false), detailEntry("2", "B"), detailEntry("3", "C")};
  std::vector<std::string> played;
  // Records the started media and the queue length, so "m-2/2" means m-2 was started with a queue
  // of two.
  PlaylistPlay play = [&played](library::MediaItem media, std::vector<library::MediaItem> queue) -> async::Task<void> {
    played.push_back(media.id() + "/" + std::to_string(queue.size()));
    co_return;
  };
  std::vector<bool> nextFlags;
  auto queueing = [&nextFlags](int answer) -> PlaylistQueueAll {
    // The captures of a lambda coroutine live in the lambda object, not in the coroutine frame, so
    // the PlaylistQueueAll must stay alive until its task has ended. A negative answer makes it
    // throw the mixed queue exception instead of returning a count.
    return [&nextFlags, answer](std::vector<library::MediaItem>, bool next) -> async::Task<int> {
      nextFlags.push_back(next);
      if (answer < 0) throw playback::MixedPlaybackQueueException();
      co_return answer;
    };
  };
  const auto& texts = detailEnglish();

  // With nothing playing, the entries are played and the queue callback is not called. Entry 1 is
  // unavailable, so playback starts at m-2 and the queue holds m-2 and m-3.
  auto nothingPlaying = corvanta::test::runTask(queuePlaylistEntries(texts, entries, false, true, play, queueing(9)));
  ASSERT_TRUE(nothingPlaying.value);
  // Two optionals are nested: the outer one says the task returned, the inner one holds a text to
  // show. Here there is none.
  EXPECT_FALSE(*nothingPlaying.value);
  EXPECT_EQ(played, (std::vector<std::string>{"m-2/2"}));
  EXPECT_TRUE(nextFlags.empty());

  struct Case {
    int answer;
    std::string text;
  };
  // The answer is the number of tracks added, and 0 means that all were queued already. For -1 the
  // exception must be turned into a text and must not leave the task.
  for (const Case& c : {Case{2, "2 tracks added to the queue"}, Case{1, "1 track added to the queue"},
                        Case{0, "Everything here is already in the queue"},
                        Case{-1, "Music and videos cannot be added to the same queue."}}) {
    auto shown = corvanta::test::runTask(queuePlaylistEntries(texts, entries, true, false, play, queueing(c.answer)));
    ASSERT_TRUE(shown.value && *shown.value) << c.answer;
    EXPECT_EQ(**shown.value, c.text);
  }
  EXPECT_EQ(nextFlags, (std::vector<bool>{false, false, false, false}));

  auto none = corvanta::test::runTask(
      queuePlaylistEntries(texts, {detailEntry("x", "X", "", false)}, true, true, play, queueing(1)));
  // The single entry is unavailable, so no text is returned even though the callback would have
  // answered 1.
  ASSERT_TRUE(none.value);
  EXPECT_FALSE(*none.value);
}

TEST(PlaylistDetailModel, SendTexts) {
  const auto& texts = detailEnglish();
  // The total adds up all four counts: 1 + 1 + 7 + 1 = 10. If all were sent the total is left out,
  // and if none were sent the text reports a failure without numbers.
  EXPECT_EQ(playlistSendText(texts, {.notAttempted = 1, .refused = 1, .sent = 7, .skipped = 1}), "Tracks sent: 7 of 10");
  EXPECT_EQ(playlistSendText(texts, {.sent = 10}), "Tracks sent: 10");
  EXPECT_EQ(playlistSendText(texts, {.refused = 10}), "No track could be sent to that chat");
  // The number itself is localized too: 10 must appear in Persian digits.
  auto persian = l10n::lookupAppLocalizations("fa");
  EXPECT_NE(playlistSendText(*persian, {.sent = 10}).find("۱۰"), std::string::npos);
}

Playlist menuPlaylist(PlaylistType type, bool owner, std::optional<PartnerStatus> status,
                      PlaylistKind kind = PlaylistKind::audio) {
  return Playlist({.id = "p", .name = "Mix", .kind = kind, .type = type, .partnerStatus = status, .viewerIsOwner = owner});
}

TEST(PlaylistDetailModel, MenuOverPlaylistKindsAndConnectivity) {
  using A = PlaylistMenuAction;
  auto actions = [](const std::vector<PlaylistMenuEntry>& menu) {
    std::vector<A> out;
    for (const auto& entry : menu) out.push_back(entry.action);
    return out;
  };
  const std::vector<A> common{A::share,      A::copyLink,    A::playNext,        A::addToQueue,
                              A::sendToChat, A::keepOffline, A::downloadUpdates};
  // Puts an expected menu together: front, the first two common actions, middle, the other five,
  // then last. For "private" this gives rename, share, copyLink, settings, the run from playNext
  // to downloadUpdates, and deletePlaylist. The comparison includes the order, so moving a menu
  // entry changes this table.
  auto with = [&common](std::vector<A> front, std::vector<A> middle, A last) {
    std::vector<A> out = std::move(front);
    out.insert(out.end(), common.begin(), common.begin() + 2);
    out.insert(out.end(), middle.begin(), middle.end());
    out.insert(out.end(), common.begin() + 2, common.end());
    out.push_back(last);
    return out;
  };
  struct Case {
    const char* name;
    Playlist playlist;
    std::vector<A> expected;
  };
  const std::vector<Case> cases{
      {"private", menuPlaylist(PlaylistType::private_, true, std::nullopt),
       with({A::rename}, {A::settings}, A::deletePlaylist)},
      {"owner pending", menuPlaylist(PlaylistType::partner, true, PartnerStatus::pending),
       with({A::rename}, {}, A::deletePlaylist)},
      {"owner active", menuPlaylist(PlaylistType::partner, true, PartnerStatus::active),
       with({A::rename}, {A::listening}, A::deletePlaylist)},
      {"member active", menuPlaylist(PlaylistType::partner, false, PartnerStatus::active),
       with({}, {A::listening}, A::leavePlaylist)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(actions(playlistDetailMenu(c.playlist, true, false)), c.expected) << c.name;
    // A false second argument removes no entry; it disables all but the three named here.
    for (const auto& entry : playlistDetailMenu(c.playlist, false, false)) {
      const bool always = entry.action == A::playNext || entry.action == A::addToQueue || entry.action == A::downloadUpdates;
      EXPECT_EQ(entry.enabled, always) << c.name << " " << static_cast<int>(entry.action);
    }
  }
  // A true third argument disables keepOffline and leaves the rest enabled.
  for (const auto& entry : playlistDetailMenu(cases[0].playlist, true, true)) {
    EXPECT_EQ(entry.enabled, entry.action != A::keepOffline);
  }
}

TEST(PlaylistDetailModel, RemovalUndoSelectionAndClosingRules) {
  EXPECT_TRUE(playlistRemovalOffersUndo(menuPlaylist(PlaylistType::private_, true, std::nullopt)));
  EXPECT_FALSE(playlistRemovalOffersUndo(menuPlaylist(PlaylistType::partner, true, PartnerStatus::active)));

  std::vector<PlaylistItem> entries{detailEntry("e1", "A"), detailEntry("e2", "B"), detailEntry("e3", "A")};
  // e4 holds e1's media again: the later entry counts.
  entries.push_back(PlaylistItem({.id = "e4", .media = entries[0].media()}));
  // The result follows the order of the media asked for, not that of the playlist, and media
  // without an entry is skipped. e3 has the same title as e1 but its own media id, so it is not
  // picked.
  EXPECT_EQ(playlistEntryIdsFor(entries, {entries[1].media(), entries[0].media(),
                                          library::MediaItem({.id = "absent"})}),
            (std::vector<std::string>{"e2", "e4"}));

  // Takes the entry count before and after: falling from 3 to 2 closes, while an unchanged or
  // unknown count on either side does not.
  EXPECT_TRUE(playlistClosesAfterDelete(3, 2));
  EXPECT_FALSE(playlistClosesAfterDelete(3, 3));  // cancelled
  EXPECT_FALSE(playlistClosesAfterDelete(std::nullopt, 2));
  EXPECT_FALSE(playlistClosesAfterDelete(3, std::nullopt));
}

TEST(PlaylistDetailModel, SharedPlaylistCarriesTheKind) {
  // The shared form carries the kind as text, while playlistMediaKind gives the library's enum for
  // the same playlist.
  EXPECT_EQ(sharedPlaylistOf(menuPlaylist(PlaylistType::partner, true, PartnerStatus::active)).kind, "audio");
  const auto video = sharedPlaylistOf(menuPlaylist(PlaylistType::private_, true, std::nullopt, PlaylistKind::video));
  EXPECT_EQ(video.kind, "video");
  EXPECT_EQ(video.id, "p");
  EXPECT_EQ(video.name, "Mix");
  EXPECT_EQ(playlistMediaKind(menuPlaylist(PlaylistType::private_, true, std::nullopt, PlaylistKind::video)),
            library::MediaKind::video);
}

// The text without its direction marks, to compare with plain English.
std::string withoutIsolates(std::string text) {
  for (const std::string mark : {"\u2068", "\u2069", "\u200E"}) {
    // Erases by byte length, since each mark takes several bytes in UTF-8. The search starts again
    // after each erase and ends because every pass removes one mark.
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.erase(at, mark.size());
  }
  return text;
}

TEST(PlaylistEntryRowView, SubtitleTitleAndControlsFollowTheEntry) {
  const auto& texts = detailEnglish();
  // A fixed time keeps the relative text stable: an entry added at 10:00 and viewed at 12:00 reads
  // "2 hours ago".
  const auto now = library::toTimePoint(time::DateTime::utcFromFields(2026, 5, 1, 12));
  const Playlist partner({.id = "p", .name = "Duo", .type = PlaylistType::partner, .partnerStatus = PartnerStatus::active,
                          .partnerDisplayName = "Sara", .archiveToSaved = true});
  const Playlist mine({.id = "p", .name = "Mine"});
  library::MediaItem song({.id = "m1", .chatId = 5, .title = "Song", .artist = "Band", .sourceTitle = "Music chat",
                           .durationSeconds = 185});

  PlaylistItem added({.id = "e1", .media = song,
                      .reactions = {{"\U0001F525", false}, {"\U0001F525", true}, {"\U0001F44F", false}},
                      .addedByPartner = true, .addedAt = time::DateTime::utcFromFields(2026, 5, 1, 10)});
  auto view = playlistEntryRowView(texts, added, {.summary = partner, .index = 0, .count = 3, .reorderable = true, .now = now});
  // The parts come in a fixed order: who added it, when, artist, length. 185 seconds is 3 minutes
  // and 5 seconds, so 3:05.
  EXPECT_EQ(withoutIsolates(view.line), "Added by Sara · 2 hours ago · Band · 3:05");
  // One emoji per reaction, in the order given and with repeats kept.
  EXPECT_EQ(view.reactions, "\U0001F525\U0001F525\U0001F44F");
  EXPECT_EQ(view.sourceTitle, "Music chat");
  EXPECT_EQ(view.sourceChatId, 5);
  // The playlist archives to Saved Messages and this entry has no copy there, so the row carries a
  // notice. Online, it also offers a retry.
  EXPECT_EQ(view.archiveNotice, "No copy in your Saved Messages");
  EXPECT_TRUE(view.canRetryArchive);
  EXPECT_TRUE(view.playable);
  // Index 0 of 3 can move down but not up; the entry at index 2 below is the reverse.
  EXPECT_FALSE(view.canMoveUp);
  EXPECT_TRUE(view.canMoveDown);
  EXPECT_TRUE(view.showsControls);

  PlaylistItem gone({.id = "e2", .media = library::MediaItem({.id = "m2", .sourceTitle = "Old chat"}),
                     .isAvailable = false, .unavailableReason = PlaylistItemUnavailableReason::messageGone});
  view = playlistEntryRowView(texts, gone, {.summary = mine, .index = 2, .count = 3, .reorderable = true, .now = now});
  // The media has no title, so the general text takes its place while the line gives the exact
  // reason.
  EXPECT_EQ(view.title, "Not available anymore");
  EXPECT_EQ(withoutIsolates(view.line), "The original message is no longer in its chat.");
  EXPECT_FALSE(view.sourceTitle);  // an unavailable entry without a source has none
  EXPECT_FALSE(view.playable);
  EXPECT_FALSE(view.reactions);  // private playlists take no reactions
  EXPECT_TRUE(view.canMoveUp);
  EXPECT_FALSE(view.canMoveDown);

  PlaylistItem plain({.id = "e3", .media = library::MediaItem({.id = "m3", .title = "Quiet", .durationSeconds = 0})});
  view = playlistEntryRowView(texts, plain, {.summary = partner, .offline = true, .selectionActive = true, .now = now});
  // No artist, no time of adding and a length of 0: each part is left out, and 0 is not shown as
  // 0:00.
  EXPECT_EQ(view.line, "");
  // Present but empty, unlike the absent value of a private playlist, so code that shows the row
  // must tell the two apart.
  EXPECT_EQ(view.reactions, "");  // the add icon
  EXPECT_TRUE(view.archiveNotice);
  EXPECT_FALSE(view.canRetryArchive);  // offline: the plain mark
  EXPECT_FALSE(view.reorderable);
  // An active selection hides the row's controls.
  EXPECT_FALSE(view.showsControls);
}

TEST(PlaylistEntryRowView, ReasonTexts) {
  const auto& texts = detailEnglish();
  using R = PlaylistItemUnavailableReason;
  // unknown gives the same general text that an untitled, unavailable entry gets as its title.
  const std::vector<std::pair<R, std::string>> cases{{R::notIndexedYet, "Not scanned yet"},
                                                     {R::sourceRemoved, "This chat is not in any shelf"},
                                                     {R::chatUnreachable, "Corvanta can't read this chat anymore"},
                                                     {R::unknown, "Not available anymore"}};
  for (const auto& [reason, text] : cases) EXPECT_EQ(playlistUnavailableReasonText(texts, reason), text);
}

}  // namespace
}  // namespace corvanta::playlists
