/*
 * Tests the parts of a chat page that tell how far the chat has been indexed: a polling footer, a
 * line with the time of the last scan, and the header's counts. A scripted server supplies the
 * index status and counts the requests, while the fixture's fake clock decides when a poll or a
 * delay is due. Advancing the clock only makes a timer due; the HTTP exchange still needs the main
 * loop, so a test advances first and then waits for a visible result. A gallery case renders all
 * the parts together in two languages and two themes.
 */
#include "features/library/presentation/chat_index_footer.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <stdexcept>

#include "core/async/awaiters.h"

#include "features/library/presentation/chat_media_header.h"
#include "features/library/presentation/chat_row.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "app/widgets/localizations.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/application/library_test_support.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/support/gallery.h"

namespace corvanta::library::test {
namespace {

// The text in extra is pasted straight after the last value, so it has to bring its own leading
// comma, as in ,"last_indexed_at":"...". The chat id, the count of 10 and the window of 200 are
// the same in each reply.
std::string chatIndexJson(bool indexing, bool complete = false, const std::string& extra = "") {
  return std::string(R"({"chat_id":5,"indexed_count":10,"window":200,"history_complete":)") + (complete ? "true" : "false") +
         R"(,"indexing":)" + (indexing ? "true" : "false") + extra + "}";
}

class ChatIndexPartsTest : public LibraryTest {
 protected:
  static constexpr char kIndexPath[] = "/api/v1/telegram/chats/5/index";
  static constexpr char kOlderPath[] = "/api/v1/telegram/chats/5/index-older";

  // Counts the status reads that reached the server, which is how the tests prove that a poll was
  // sent or was left out.
  size_t indexReads() const { return server_.count("GET", kIndexPath); }
  // Waits for the read the footer has just sent.
  void awaitReads(size_t n) { ASSERT_TRUE(runUntil([&] { return indexReads() >= n; })); corvanta::test::drainMainLoop(); }
  // Moves the clock by the footer's whole polling interval. The read it sets off is still to come
  // when this returns.
  void pollOnce() { clock_.advance(std::chrono::seconds(3)); }

  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(ChatIndexPartsTest, FooterPollsWhileIndexingThenOffersTheButtons) {
  // Three replies for three reads: the first two say indexing and keep the poll going, the third
  // ends it.
  server_.onSequence("GET", kIndexPath,
                     {ScriptedResponse::json(200, chatIndexJson(true)), ScriptedResponse::json(200, chatIndexJson(true)),
                      ScriptedResponse::json(200, chatIndexJson(false))});
  start();
  auto* footer = Gtk::make_managed<ChatIndexFooter>(*container_, kUser, 5);
  window_ = corvanta::test::showInWindow(*footer, 400, 300);
  ASSERT_TRUE(runUntil([&] { return footer->status().has_value(); }));
  auto texts = l10n::lookupAppLocalizations("en");
  EXPECT_NE(corvanta::test::findLabel(*footer, texts->chatIndexWorking()), nullptr);
  EXPECT_TRUE(footer->pollPending());
  EXPECT_EQ(footer->loadOlderButton(), nullptr);
  // Nothing is read again before the 3 s are up.
  clock_.advance(std::chrono::milliseconds(2900));
  corvanta::test::drainMainLoop();
  EXPECT_EQ(indexReads(), 1u);
  // 2900 + 100 ms make up the 3 s, so this last step is what lets the second read go out.
  clock_.advance(std::chrono::milliseconds(100));
  awaitReads(2);
  // The next timer starts only after the second reply has been handled. Advancing the clock
  // earlier would move it past nothing, and the third read would never become due.
  ASSERT_TRUE(runUntil([&] { return footer->pollPending(); }));
  pollOnce();
  ASSERT_TRUE(runUntil([&] { return footer->loadOlderButton() != nullptr; }));
  EXPECT_FALSE(footer->pollPending());
  EXPECT_NE(footer->wholeChatButton(), nullptr);
  EXPECT_NE(corvanta::test::findLabel(*footer, texts->chatIndexWindow(200)), nullptr);
  EXPECT_EQ(corvanta::test::findLabel(*footer, texts->chatIndexWorking()), nullptr);
  // Another full interval after the final status must leave the count at three.
  pollOnce();
  corvanta::test::drainMainLoop();
  EXPECT_EQ(indexReads(), 3u);
}

TEST_F(ChatIndexPartsTest, FooterShowsRefusalsAndKeepsTheStatusOnNetworkFailures) {
  // The three replies stand for three situations: a refusal with no status to fall back on, a good
  // read after the retry, and a connection lost while a status is already shown.
  server_.onSequence("GET", kIndexPath,
                     {ScriptedResponse::json(403, R"({"detail":"no"})"), ScriptedResponse::json(200, chatIndexJson(true)),
                      ScriptedResponse::withMode(ScriptedResponse::Mode::drop)});
  start();
  auto* footer = Gtk::make_managed<ChatIndexFooter>(*container_, kUser, 5);
  window_ = corvanta::test::showInWindow(*footer, 400, 300);
  ASSERT_TRUE(runUntil([&] { return footer->showsError(); }));
  ASSERT_NE(footer->retryButton(), nullptr);
  // The error view offers the only way on, since a refused first read leaves no status; the retry
  // clears the error as soon as a status arrives.
  footer->retryButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return footer->status().has_value(); }));
  EXPECT_FALSE(footer->showsError());
  pollOnce();
  awaitReads(3);
  // The client retries a dropped connection after its own delays before it gives up.
  for (int i = 0; i < 60; ++i) {
    clock_.advance(std::chrono::seconds(1));
    // The condition is never true, so each pass runs the main loop for its full 5 ms. Small steps
    // are needed because a later retry can set its timer only after the attempt before it has
    // failed; one jump of 60 s would reach just the first.
    runUntil([] { return false; }, std::chrono::milliseconds(5));
  }
  // The client's own retries may have added reads, so the count is taken here and compared with
  // itself after one more interval, not with a fixed number.
  const size_t reads = indexReads();
  // The last status stays, still working, and nothing polls any more.
  EXPECT_FALSE(footer->pollPending());
  ASSERT_TRUE(footer->status().has_value());
  EXPECT_TRUE(footer->status()->indexing());
  EXPECT_FALSE(footer->showsError());
  pollOnce();
  corvanta::test::drainMainLoop();
  EXPECT_EQ(indexReads(), reads);
}

TEST_F(ChatIndexPartsTest, FailedRequestForOlderMessagesShowsUntilTheNextRefresh) {
  server_.onSequence("GET", kIndexPath,
                     {ScriptedResponse::json(200, chatIndexJson(false)), ScriptedResponse::json(200, chatIndexJson(false, true))});
  // The first request for older messages fails and the second is accepted; the footer's two
  // buttons use them up in this order.
  server_.onSequence("POST", kOlderPath,
                     {ScriptedResponse::json(500, R"({"detail":"down"})"), ScriptedResponse::json(202, R"({"status":"queued"})")});
  start();
  auto* footer = Gtk::make_managed<ChatIndexFooter>(*container_, kUser, 5);
  window_ = corvanta::test::showInWindow(*footer, 400, 300);
  ASSERT_TRUE(runUntil([&] { return footer->loadOlderButton() != nullptr; }));
  footer->loadOlderButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return footer->failed(); }));
  auto texts = l10n::lookupAppLocalizations("en");
  ASSERT_NE(corvanta::test::findByName(*footer, "chat-index-failed"), nullptr);
  // A failed request leaves the last status untouched and starts no poll, as nothing was queued on
  // the server.
  EXPECT_FALSE(footer->status()->indexing());
  EXPECT_FALSE(footer->pollPending());
  footer->wholeChatButton()->clicked();
  // The failure flag drops with the click itself, before the server has answered.
  EXPECT_FALSE(footer->failed());
  // The accepted request starts the poll by itself: the last status read still says that nothing
  // is being indexed.
  ASSERT_TRUE(runUntil([&] { return footer->pollPending(); }));
  // No status read has followed yet, so the last request on record is the POST, and its query
  // tells this button from the one for older messages.
  EXPECT_NE(server_.requests().back().query.find("whole_chat=true"), std::string::npos);
  pollOnce();
  ASSERT_TRUE(runUntil([&] { return footer->status()->historyComplete(); }));
  EXPECT_EQ(corvanta::test::findByName(*footer, "chat-index-failed"), nullptr);
  EXPECT_NE(corvanta::test::findLabel(*footer, texts->chatIndexComplete()), nullptr);
  EXPECT_EQ(footer->loadOlderButton(), nullptr);
}

TEST_F(ChatIndexPartsTest, FooterWithoutAChatIdIsAGapAndDestructionStopsThePoll) {
  // A status with chat id 0 gives the footer nothing to offer, yet its indexing flag still keeps
  // the poll alive. The second reply is there for a read that must not happen.
  server_.onSequence("GET", kIndexPath,
                     {ScriptedResponse::json(200, R"({"chat_id":0,"indexing":true})"), ScriptedResponse::json(200, "{}")});
  start();
  auto* footer = Gtk::make_managed<ChatIndexFooter>(*container_, kUser, 5);
  window_ = corvanta::test::showInWindow(*footer, 400, 300);
  ASSERT_TRUE(runUntil([&] { return footer->status().has_value(); }));
  EXPECT_EQ(footer->loadOlderButton(), nullptr);
  EXPECT_EQ(footer->get_children().size(), 1u);
  EXPECT_TRUE(footer->pollPending());
  // Destroys the footer along with its window while a poll is pending, so footer must not be used
  // below. The interval that follows would show a timer that outlived the widget as a second read.
  window_.reset();
  corvanta::test::drainMainLoop();
  pollOnce();
  corvanta::test::drainMainLoop();
  EXPECT_EQ(indexReads(), 1u);
}

TEST_F(ChatIndexPartsTest, CheckNowStaysDisabledUntilTheRescanAndReadHaveFinished) {
  server_.onSequence("GET", kIndexPath,
                     {ScriptedResponse::json(200, chatIndexJson(false, true, R"(,"last_indexed_at":"2025-12-31T22:00:00Z")")),
                      ScriptedResponse::json(200, chatIndexJson(false, true, R"(,"last_indexed_at":"2025-12-31T23:30:00Z")"))});
  start();
  bool fail = true;
  int checks = 0;
  // The delay runs on the fake clock, so a check stays open until the test advances one second.
  // The flag fail is read after the delay and decides how the check ends, not how it starts.
  auto* line = Gtk::make_managed<ChatFreshnessLine>(*container_, kUser, 5, [&]() -> async::Task<void> {
    ++checks;
    co_await async::delay(std::chrono::seconds(1));
    if (fail) throw std::runtime_error("scan refused");
  });
  window_ = corvanta::test::showInWindow(*line, 400, 100);
  ASSERT_TRUE(runUntil([&] { return line->checkNowButton() != nullptr; }));
  auto texts = l10n::lookupAppLocalizations("en");
  // The fake clock stands at midnight: the last scan was two hours before.
  EXPECT_EQ(line->updatedLabel()->get_text(), texts->chatIndexUpdated(texts->hoursAgo(2, "2")));

  std::vector<std::exception_ptr> reported;
  // A check started by a click has no caller to receive its exception, so the error arrives at
  // this handler, where the test can see it.
  auto previousHandler = async::setUnhandledErrorHandler([&](std::exception_ptr e) { reported.push_back(e); });
  line->checkNowButton()->clicked();
  EXPECT_FALSE(line->checkNowButton()->get_sensitive());
  clock_.advance(std::chrono::seconds(1));
  ASSERT_TRUE(runUntil([&] { return !reported.empty(); }));
  EXPECT_FALSE(line->checking());
  EXPECT_TRUE(line->checkNowButton()->get_sensitive());
  // A refused check ends without reading the index again, and the old time stays on the line.
  EXPECT_EQ(indexReads(), 1u);

  fail = false;
  line->checkNowButton()->clicked();
  clock_.advance(std::chrono::seconds(1));
  ASSERT_TRUE(runUntil([&] { return indexReads() == 2; }));
  // The server has counted the read, but its reply is not handled yet. The line still counts as
  // checking here, so the button cannot start a second scan in between.
  EXPECT_TRUE(line->checking());
  ASSERT_TRUE(runUntil([&] { return !line->checking(); }));
  EXPECT_TRUE(line->checkNowButton()->get_sensitive());
  // The two checks have moved the clock to two seconds past midnight. From 23:30 that makes 30
  // minutes and 2 seconds, shown as 30 minutes.
  EXPECT_EQ(line->updatedLabel()->get_text(), texts->chatIndexUpdated(texts->minutesAgo(30, "30")));
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(reported.size(), 1u);
  // The handler writes into a vector of this test, so the previous one is put back before that
  // vector goes away.
  async::setUnhandledErrorHandler(previousHandler);
}

TEST_F(ChatIndexPartsTest, HeaderCountsFollowTheLanguageOfTheWindowItJoins) {
  start();
  l10n::LocalizationScope scope;
  scope.setLocale("fa");
  auto* root = Gtk::make_managed<Gtk::Box>();
  widgets::provideLocalizationScope(*root, scope);
  // Built before it has a parent, as the chat page builds it.
  auto* header = Gtk::make_managed<ChatMediaHeader>(*container_, kUser, telegram_sources::TelegramChatSummary({.id = 5, .mediaCount = 6}));
  root->pack_start(*header);
  window_ = corvanta::test::showInWindow(*root, 400, 200);
  ASSERT_NE(header->countsLabel(), nullptr);
  EXPECT_EQ(header->countsLabel()->get_text(), l10n::lookupAppLocalizations("fa")->chatTrackCount(6));
  // Guards the check above: if both languages gave the same text, it would pass without the header
  // following its window.
  EXPECT_NE(header->countsLabel()->get_text(), l10n::lookupAppLocalizations("en")->chatTrackCount(6));
  window_.reset();  // before the scope it listens to
}

// The chat page's parts (header with its freshness line, a row of the own chat and one of a
// channel, the footer offering older messages) in English and Persian, light and dark; with
// CORVANTA_GALLERY_DIR set the pictures are saved there.
GALLERY_F(ChatIndexPartsTest, GalleryOfTheChatPageParts) {
  // One standing reply instead of a sequence, because the footer and the freshness line read the
  // same path in each of the four pictures.
  server_.on("GET", kIndexPath,
             ScriptedResponse::json(200, chatIndexJson(false, false, R"(,"last_indexed_at":"2025-12-31T22:00:00Z")")));
  start();
  for (const char* language : {"en", "fa"}) {
    for (widgets::ThemeMode mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      // Chat titles as Telegram gives them to a user of the language.
      const bool fa = std::string(language) == "fa";
      const std::string channel = fa ? "موسیقی کلاسیک ایرانی" : "Classic Persian Music";
      const std::string own = fa ? "پیام‌های ذخیره‌شده" : "Saved Messages";
      // Both are set while the root builds its page and belong to that root, so they are valid
      // only within this pass of the loop.
      ChatIndexFooter* footer = nullptr;
      ChatFreshnessLine* freshness = nullptr;
      gallery::LibraryGalleryRoot root(
          language, mode,
          [&]() -> Gtk::Widget* {
            auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
            freshness = Gtk::make_managed<ChatFreshnessLine>(*container_, kUser, 5,
                                                             []() -> async::Task<void> { co_return; });
            page->pack_start(*Gtk::make_managed<ChatMediaHeader>(
                *container_, kUser,
                telegram_sources::TelegramChatSummary(
                    {.id = 5, .title = channel, .kind = telegram_sources::TelegramChatKind::channel,
                     .mediaCount = 6, .playCount = 3}),
                freshness), false, false);
            for (bool ownChat : {true, false}) {
              auto* row = Gtk::make_managed<ChatRow>(*container_);
              ChatRowInputs inputs{telegram_sources::TelegramChatSummary(
                                       {.id = ownChat ? 1 : 5, .title = ownChat ? own : channel,
                                        .kind = ownChat ? telegram_sources::TelegramChatKind::private_
                                                    : telegram_sources::TelegramChatKind::channel,
                                        .mediaCount = ownChat ? 4 : 6}),
                                   kUser, ownChat};
              inputs.open = [] {};
              inputs.play = [] {};
              inputs.actions = [] {};
              row->bind(inputs);
              page->pack_start(*row, false, false);
            }
            footer = Gtk::make_managed<ChatIndexFooter>(*container_, kUser, 5);
            page->pack_start(*footer, false, false);
            return page;
          },
          480, 640);
      // The button for older messages and the one for checking now appear only after each part has
      // its status, so the picture is not taken of a half-loaded page.
      ASSERT_TRUE(runUntil([&] { return footer && footer->loadOlderButton() && freshness->checkNowButton(); }));
      EXPECT_TRUE(root.capture("chat-page-parts"));
    }
  }
}

// Without media there is no line at all, even with 4 plays; with 3 media and no plays the count
// stands alone; with both, a middle dot joins them.
TEST(ChatMediaHeaderCounts, CountsLineFollowsMediaAndPlays) {
  auto texts = l10n::lookupAppLocalizations("en");
  EXPECT_FALSE(chatHeaderCounts(*texts, 0, 4));
  EXPECT_EQ(chatHeaderCounts(*texts, 3, 0), texts->chatTrackCount(3));
  EXPECT_EQ(chatHeaderCounts(*texts, 3, 1), texts->chatTrackCount(3) + " · " + texts->chatPlayCount(1));
}

}  // namespace
}  // namespace corvanta::library::test
