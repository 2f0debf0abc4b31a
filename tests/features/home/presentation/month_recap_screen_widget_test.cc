// The month recap screen as real GTK widgets, fed by a loader the test answers by hand.

#include "features/home/presentation/month_recap_screen.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <stdexcept>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "core/async/shared_result.h"
#include "core/state/provider.h"
#include "core/telegram/telegram_share.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/widget_render.h"

namespace corvanta::home {
namespace {

namespace ts = telegram_sources;
using library::MediaItem;
using library::MonthRecapWithMedia;

// Shows the month recap screen with its loads held open, so a test decides when each one is
// answered and in which order. Opening the screen wires its load and play callbacks to the
// fixture; each load it asks for is appended to loads_, and answer or fail settles one by its
// index and lets the page redraw. The test has to cause a request before it can answer it. Checks
// then read the visible block, labels and buttons, or the plays and share links the fixture
// recorded.
MediaItem recapTrack(const std::string& id, library::MediaKind kind = library::MediaKind::audio,
                     std::string artist = "Ann") {
  return MediaItem({.id = id, .chatId = 3, .title = "Song " + id, .artist = std::move(artist), .kind = kind});
}

// The months run from newest to oldest, so an earlier month is one further along the list: 2026-03
// has no later one and 2026-01 no earlier one. Each track goes in twice, as an indexed entry with
// 2 plays and as the full item, in the same order.
MonthRecapWithMedia recapOf(std::optional<std::string> month, std::int64_t plays, std::vector<MediaItem> tracks = {},
                            std::int64_t librarySeconds = 0) {
  MonthRecapWithMedia out;
  out.recap.month = std::move(month);
  out.recap.months = {"2026-03", "2026-02", "2026-01"};
  out.recap.totalPlays = plays;
  out.recap.librarySeconds = librarySeconds;
  for (const auto& track : tracks)
    out.recap.tracks.push_back(ts::RecapTrack{.media = ts::TelegramIndexedMedia({.id = track.id()}), .plays = 2});
  // Moved only after the loop above has read the ids, because the move leaves the parameter
  // without its tracks.
  out.tracks = std::move(tracks);
  return out;
}

class MonthRecapScreenTest : public ::testing::Test {
 protected:
  // One request of the screen. The answer is shared between the waiting load and the test, so it
  // can still be settled after the screen has moved on to another month.
  struct Load {
    std::optional<std::string> month;
    std::shared_ptr<async::SharedResult<MonthRecapWithMedia>> answer;
  };

  MonthRecapScreenTest() {
    container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        telegram::telegramLinkLauncherProvider.overrideWithValue(telegram::LinkOpener(
            [this](std::string uri) -> async::Task<bool> {
              // The link is recorded instead of opened, and the true below tells the screen that
              // opening it worked.
              links_.push_back(uri);
              co_return true;
            })),
    });
  }
  // Members are destroyed in reverse order, so the vectors declared after window_ would go before
  // it. Closing the window here and draining the loop lets the last callbacks run while those
  // still exist.
  ~MonthRecapScreenTest() override {
    window_.reset();
    corvanta::test::drainMainLoop();
  }

  MonthRecapScreen& open(std::optional<std::string> month = std::nullopt, const std::string& locale = "en") {
    MonthRecapScreenArgs args;
    args.month = std::move(month);
    args.load = [this](std::optional<std::string> wanted) -> async::Task<MonthRecapWithMedia> {
      auto answer = std::make_shared<async::SharedResult<MonthRecapWithMedia>>();
      // Recorded before the wait begins, so loads_ counts the request at once. The wait has its
      // own shared pointer and does not depend on the vector, which may move its entries as it
      // grows.
      loads_.push_back({wanted, answer});
      return async::SharedResult<MonthRecapWithMedia>::wait(answer);
    };
    args.playQueue = [this](MediaItem item, std::vector<MediaItem> items,
                            playback::ShelfPlayOptions options) -> async::Task<void> {
      played_ = item.id();
      // Cleared first, so the queue describes the latest play alone.
      queue_.clear();
      for (const auto& entry : items) queue_.push_back(entry.id());
      playOptions_ = options;
      co_return;
    };
    args.playUnplayed = [this]() -> async::Task<void> {
      ++unplayed_;
      co_return;
    };
    screen_ = Gtk::make_managed<MonthRecapScreen>(*container_, std::move(args));
    // The language and the scope are in place before the window shows the screen, so no text is
    // first drawn in another language.
    scope_.setLocale(locale);
    widgets::provideLocalizationScope(*screen_, scope_);
    // On a second open in one test this destroys the earlier window with its screen, so references
    // from the first call are no longer valid.
    window_ = corvanta::test::showInWindow(*screen_, 500, 700);
    corvanta::test::settle();
    return *screen_;
  }

  void answer(std::size_t index, MonthRecapWithMedia recap) {
    async::Outcome<MonthRecapWithMedia> outcome;
    outcome.value = std::move(recap);
    // An index that has not been requested yet makes at() throw, which fails the test at the wrong
    // step rather than later.
    loads_.at(index).answer->settle(std::move(outcome));
    corvanta::test::settle();
  }
  void fail(std::size_t index) {
    loads_.at(index).answer->fail(std::make_exception_ptr(std::runtime_error("down")));
    corvanta::test::settle();
  }

  std::unique_ptr<state::ProviderContainer> container_;
  l10n::LocalizationScope scope_;
  std::unique_ptr<Gtk::Window> window_;
  MonthRecapScreen* screen_ = nullptr;
  std::vector<Load> loads_;
  std::vector<std::string> links_;
  std::string played_;
  std::vector<std::string> queue_;
  // Both flags start as true, the opposite of what the play test expects, so a false there must
  // have come from a play.
  playback::ShelfPlayOptions playOptions_{.openPlayer = true, .windowed = true};
  int unplayed_ = 0;
};

TEST_F(MonthRecapScreenTest, StepsBetweenMonthsKeepingTheShownOneAndIgnoringReplacedLoads) {
  auto& screen = open("2026-03");
  ASSERT_EQ(loads_.size(), 1u);
  EXPECT_EQ(loads_[0].month, "2026-03");
  EXPECT_EQ(screen.shownBlock(), "loading");

  answer(0, recapOf("2026-03", 12, {recapTrack("a")}));
  ASSERT_EQ(screen.shownBlock(), "recap");
  ASSERT_NE(screen.laterButton(), nullptr);
  EXPECT_FALSE(screen.laterButton()->get_sensitive()) << "the newest month has no later one";
  EXPECT_TRUE(corvanta::test::findLabel(screen, "March 2026"));
  EXPECT_TRUE(corvanta::test::findLabel(screen, "12 plays"));

  screen.earlierButton()->clicked();
  ASSERT_EQ(loads_.size(), 2u);
  EXPECT_EQ(loads_[1].month, "2026-02");
  EXPECT_EQ(screen.shownBlock(), "recap") << "a later load keeps what is shown";
  // Replaces the February load while it is still waiting. Index 1 is now February and index 2
  // January, and both are answered in that order to show that only the latest request counts.
  screen.open("2026-01");
  answer(1, recapOf("2026-02", 5));
  EXPECT_TRUE(corvanta::test::findLabel(screen, "March 2026")) << "a replaced load's answer is not shown";
  answer(2, recapOf("2026-01", 1));
  EXPECT_TRUE(corvanta::test::findLabel(screen, "January 2026"));
  EXPECT_TRUE(corvanta::test::findLabel(screen, "1 play"));
  EXPECT_FALSE(screen.earlierButton()->get_sensitive()) << "the oldest month has no earlier one";
  EXPECT_TRUE(screen.laterButton()->get_sensitive());
}

TEST_F(MonthRecapScreenTest, RetryAfterAFailedSwitchAsksForTheDefaultMonth) {
  auto& screen = open();
  fail(0);
  EXPECT_EQ(screen.shownBlock(), "error");
  screen.retry();
  EXPECT_EQ(screen.shownBlock(), "error") << "the error stays until the answer";
  ASSERT_EQ(loads_.size(), 2u);
  // No month was named when the screen opened, so the retry leaves the choice open again.
  EXPECT_EQ(loads_[1].month, std::nullopt);
  answer(1, recapOf("2026-03", 4));
  EXPECT_EQ(screen.shownBlock(), "recap");
}

TEST_F(MonthRecapScreenTest, EmptyLibraryOnlyAndMalformedMonths) {
  auto& screen = open();
  // With neither plays nor library seconds there is nothing to show, unlike the next case, where
  // one library second is enough for the recap.
  answer(0, recapOf("2026-03", 0));
  EXPECT_EQ(screen.shownBlock(), "empty");

  // Library seconds without plays: the card and the empty texts, no month row or share.
  screen.retry();
  auto library = recapOf("2026-03", 0, {}, 1);
  // Hours are rounded up: 7201 / 3600 is just over 2 and reads as 3 hours, and the single library
  // second reads as 1 hour.
  library.recap.playedSeconds = 7201;
  library.recap.unplayedTracks = 4;
  answer(1, library);
  ASSERT_EQ(screen.shownBlock(), "recap");
  ASSERT_NE(screen.libraryCard(), nullptr);
  EXPECT_TRUE(corvanta::test::findLabel(screen, "1 hour of music and video"));
  EXPECT_TRUE(corvanta::test::findLabel(screen, "3 hours of it played"));
  EXPECT_TRUE(corvanta::test::findLabel(screen, "4 tracks you have never played"));
  EXPECT_TRUE(corvanta::test::findLabel(screen, "Nothing counted yet"));
  EXPECT_EQ(screen.earlierButton(), nullptr);
  EXPECT_EQ(screen.shareButton(), nullptr);
  ASSERT_NE(screen.playSomethingNew(), nullptr);
  screen.playSomethingNew()->clicked();
  corvanta::test::settle();
  EXPECT_EQ(unplayed_, 1);

  // Plays without library seconds: no library card. A month the service wrote oddly is shown as it
  // came, and stepping still works by position.
  screen.retry();
  auto odd = recapOf("March", 3);
  odd.recap.months = {"March", "Feb"};
  answer(2, odd);
  EXPECT_EQ(screen.libraryCard(), nullptr);
  EXPECT_TRUE(corvanta::test::findLabel(screen, "March"));
  screen.earlierButton()->clicked();
  // The fourth load, after the opening and two retries. The shown month is at position 0 of the
  // odd list, so one step earlier is position 1, with no date to work out.
  EXPECT_EQ(loads_.back().month, "Feb");
}

// The library card's content keeps room inside the card's own edge in either direction: the card's
// surface is drawn where its allocation starts, the texts and the button 16 further in.
TEST_F(MonthRecapScreenTest, TheLibraryCardsContentKeepsRoomInsideItsEdge) {
  theme::ThemeApplier applier;
  for (const std::string locale : {"en", "fa"}) {
    SCOPED_TRACE(locale);
    // The default direction is shared by the whole process, so it is set before the screen is
    // built and put back to left-to-right after the loop.
    Gtk::Widget::set_default_direction(locale == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    applier.apply(theme::CorvantaTheme::lightFor(locale));
    // Numbering starts again for each language, so index 0 is this pass's load.
    loads_.clear();
    auto& screen = open(std::nullopt, locale);
    auto recap = recapOf("2026-03", 0, {}, 3600);
    recap.recap.unplayedTracks = 4;
    answer(0, recap);
    Gtk::Widget* card = screen.libraryCard();
    ASSERT_NE(card, nullptr);
    const auto picture = corvanta::test::renderWidget(*card);
    ASSERT_TRUE(picture);
    // The card's drawn edges along its middle row: its first and last painted columns.
    const int n = picture->get_n_channels(), y = picture->get_height() / 2;
    int first = -1, last = -1;
    for (int x = 0; x < picture->get_width(); ++x) {
      // Byte 3 of a pixel is its alpha, and zero means nothing was painted there. The first
      // painted column is kept once, while the last moves along to the right edge.
      if (picture->get_pixels()[y * picture->get_rowstride() + x * n + 3] == 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    ASSERT_GE(first, 0);
    for (Gtk::Widget* part : {static_cast<Gtk::Widget*>(screen.playSomethingNew()),
                              corvanta::test::findByName(*card, "month-recap-library-hours")}) {
      ASSERT_NE(part, nullptr);
      int x = 0, top = 0;
      // Positions are taken relative to the card, the same origin as the picture's columns, so
      // they can be compared with the edges found above.
      part->translate_coordinates(*card, 0, 0, x, top);
      // The limit of 12 leaves some slack below the intended 16: an edge at column 0 and a text at
      // 16 give 16, while a text at 8 would fail.
      EXPECT_GE(x - first, 12) << part->get_name();
      EXPECT_GE(last - (x + part->get_allocated_width()), 12) << part->get_name();
      EXPECT_GE(top, 12) << part->get_name();
    }
    // Closed before the next pass changes the direction and the theme, so the old screen does not
    // react to them.
    window_.reset();
    corvanta::test::drainMainLoop();
  }
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

TEST_F(MonthRecapScreenTest, ATrackPlaysWithinTheTracksOfItsKindAndShareOpensTheLink) {
  auto& screen = open();
  answer(0, recapOf("2026-02", 9,
                    {recapTrack("a1"), recapTrack("v1", library::MediaKind::video), recapTrack("a2", library::MediaKind::audio, ""),
                     recapTrack("v2", library::MediaKind::video)}));
  ASSERT_EQ(screen.trackRows().size(), 4u);
  // Row 2 is a2, an audio track. The queue keeps a1 and a2 in their order and leaves out the
  // videos v1 and v2 that stood between and after them.
  screen.trackRows()[2]->clicked();
  corvanta::test::settle();
  EXPECT_EQ(played_, "a2");
  EXPECT_EQ(queue_, (std::vector<std::string>{"a1", "a2"}));
  EXPECT_FALSE(playOptions_.openPlayer);
  EXPECT_FALSE(playOptions_.windowed);
  EXPECT_FALSE(playOptions_.sourceLabel.has_value());

  screen.shareButton()->clicked();
  corvanta::test::settle();
  ASSERT_EQ(links_.size(), 1u);
  EXPECT_NE(links_[0].find("share/url?"), std::string::npos) << links_[0];
  EXPECT_NE(links_[0].find("February%202026"), std::string::npos) << links_[0];
  // The text is percent-encoded as UTF-8: %20 is a space and %E2%80%94 the long dash, so this is
  // the first track's title, the dash and its artist.
  EXPECT_NE(links_[0].find("Song%20a1%20%E2%80%94%20Ann"), std::string::npos) << links_[0];
}

TEST_F(MonthRecapScreenTest, RanksAreWrittenInTheDigitsOfThePagesLanguage) {
  for (const auto& [locale, ranks] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"en", {"1", "2", "3"}}, {"fa", {"\u06f1", "\u06f2", "\u06f3"}}}) {
    loads_.clear();
    auto& screen = open(std::nullopt, locale);
    answer(0, recapOf("2026-02", 9, {recapTrack("a1"), recapTrack("a2"), recapTrack("a3")}));
    std::vector<std::string> shown;
    // The rank labels are found by their style class, and the tree is walked in order, so the list
    // follows the rows from first to last.
    for (Gtk::Widget* w : corvanta::test::descendants(screen))
      if (w->get_style_context()->has_class("recap-rank")) shown.push_back(dynamic_cast<Gtk::Label*>(w)->get_text());
    EXPECT_EQ(shown, ranks) << locale;
  }
}

}  // namespace
}  // namespace corvanta::home
