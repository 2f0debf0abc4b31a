// What's new, the reaction chips, the release history and the release-note comments as real widgets
// over a loopback service. With CORVANTA_GALLERY_DIR set, the release screens and the update gate are
// saved in English and Persian, light and dark.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>

#include "app/widgets/multiline_text_field.h"
#include "app/widgets/sheet_notice.h"
#include "app/widgets/snack_bar.h"
#include "core/config/build_constants.h"
#include "features/engagement/presentation/comment_thread.h"
#include "features/engagement/presentation/reaction_bar.h"
#include "features/engagement/presentation/release_history_screen.h"
#include "features/engagement/presentation/release_note_comments_screen.h"
#include "features/engagement/presentation/update_gate.h"
#include "features/engagement/presentation/whats_new_sheet.h"
#include "features/library/presentation/library_states.h"
#include "tests/app/widgets/draft_question.h"
#include "tests/features/engagement/release_widget_fixture.h"
#include "tests/core/async/run_task.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::engagement {
namespace {

using corvanta::test::RecordedRequest;
using corvanta::test::ScriptedResponse;

// The newest entry comes first and is the head that start-up shows. The second has no version, no
// reactions and an empty body, so it covers the parts a card leaves out.
constexpr const char* kReleaseList =
    R"({"items":[{"id":"B","title":"Corvanta 1.1","body":"Crossfade between tracks.","category":"release",)"
    R"("version":"1.1.0","published_at":"2026-11-20T10:00:00Z","reactions":{"loved":12,"good":4},"my_reaction":null},)"
    R"({"id":"A","title":"Tray controls","body":"","category":"feature","published_at":"2026-11-01T10:00:00Z"}]})";

// The same content as entry B of the list above, for tests that open a widget directly without
// loading it. Keep the two in step, because the reaction tests count up from these numbers.
Announcement releaseNoteB() {
  Announcement a;
  a.id = "B";
  a.title = "Corvanta 1.1";
  a.body = "Crossfade between tracks.";
  a.version = "1.1.0";
  a.reactionCounts = {{AnnouncementReaction::loved, 12}, {AnnouncementReaction::good, 4}};
  return a;
}

class WhatsNewTest : public testing_support::ReleaseWidgetFixture {
 protected:
  // The preferences always answer that nothing has been seen, so the head of a non-empty list is
  // due to be shown. The status changes just the answer to the PATCH that stores the seen mark.
  void serviceHas(const std::string& list, int preferencesStatus = 200) {
    h_.server.on("GET", h_.at("/announcements"), ScriptedResponse::json(200, list));
    h_.server.on("GET", h_.at("/preferences"), ScriptedResponse::json(200, R"({"whats_new_seen_id":null})"));
    h_.server.onHandler("PATCH", h_.at("/preferences"), [this, preferencesStatus](const RecordedRequest& r) {
      // Whether the sheet was up when the seen mark arrived.
      sheetUpWhenMarked_ = find<WhatsNewSheet>() != nullptr;
      return ScriptedResponse::json(preferencesStatus,
                                    preferencesStatus == 200 ? R"({"whats_new_seen_id":"B"})" : R"({"detail":"x"})");
      (void)r;
    });
    h_.server.on("PUT", h_.at("/announcements/B/reaction"), ScriptedResponse::json(204, ""));
  }
  // The start-up path: it loads the list, marks the head as seen and then opens the sheet.
  // openSheet below skips the first two and shows a given entry.
  void startWhatsNew() {
    done_ = false;
    // The flag is set when the task ends, whether it succeeded or failed, so it says that the flow
    // is over and nothing about how it went.
    async::spawn(tasks_, showWhatsNewIfAny(*page_, host()), [this](async::Outcome<void>) { done_ = true; });
  }
  void openSheet(const Announcement& announcement, bool offerHistory = true) {
    done_ = false;
    async::spawn(tasks_, showWhatsNewSheet(*page_, host(), announcement, offerHistory),
                 [this](async::Outcome<void>) { done_ = true; });
    // This waits for the sheet and not for the end of the task, which goes on until the sheet and
    // whatever it leads to are closed.
    ASSERT_TRUE(corvanta::test::runUntil([this] { return find<WhatsNewSheet>() != nullptr; }));
    corvanta::test::settle();
  }
  std::string chipLabel(ReactionBar& bar, AnnouncementReaction reaction) { return bar.chip(reaction).get_label(); }

  bool done_ = false;
  // Empty until a PATCH arrives, so "no mark was sent" and "the mark came before the sheet" stay
  // different results.
  std::optional<bool> sheetUpWhenMarked_;
};

// The order matters: the mark has to reach the service before the sheet is up, so that a user who
// quits with the sheet open is not shown the same note again.
TEST_F(WhatsNewTest, StartUpMarksTheHeadSeenBeforeTheSheetShowsIt) {
  show();
  serviceHas(kReleaseList);
  startWhatsNew();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return find<WhatsNewSheet>() != nullptr; }));
  corvanta::test::settle();
  // False, and not empty, proves both that the mark was sent and that no sheet existed when it
  // arrived.
  EXPECT_EQ(sheetUpWhenMarked_, false);
  const auto& requests = h_.server.requests();
  auto patch = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.method == "PATCH"; });
  ASSERT_NE(patch, requests.end());
  EXPECT_EQ(patch->body, R"({"whats_new_seen_id":"B"})");

  auto* sheet = find<WhatsNewSheet>();
  EXPECT_EQ(find<Gtk::Label>("whats-new-heading")->get_text(), "What's new");
  EXPECT_EQ(find<Gtk::Label>("whats-new-title")->get_text(), "Corvanta 1.1");
  EXPECT_EQ(find<Gtk::Label>("whats-new-version")->get_direction(), Gtk::TEXT_DIR_LTR);
  EXPECT_NE(sheet->historyButton(), nullptr);
  EXPECT_NE(sheet->commentsButton(), nullptr);
  EXPECT_EQ(chipLabel(sheet->reactions(), AnnouncementReaction::loved), "Loved it · 12");
  // The service sent no count for this reaction, so the chip shows its bare label and not a zero.
  EXPECT_EQ(chipLabel(sheet->reactions(), AnnouncementReaction::problem), "Something's wrong");
  EXPECT_EQ(h_.events->back(), "release_note_opened");

  sheet->gotItButton().clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return done_; }));
  EXPECT_EQ(navigator_->modalCount(), 0);
}

// A refused mark costs the user nothing but a possible repeat, so the sheet still opens. An empty
// list has no head, so there is nothing to mark or show.
TEST_F(WhatsNewTest, AFailedSeenMarkStillShowsTheSheetAndAnEmptyListWritesNothing) {
  show();
  serviceHas(kReleaseList, 500);
  startWhatsNew();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return find<WhatsNewSheet>() != nullptr; }));
  // The 500 answer leads to no second attempt before the sheet appears.
  EXPECT_EQ(h_.server.count("PATCH", h_.at("/preferences")), 1u);
  corvanta::test::sendKey(*window_, GDK_KEY_Escape);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return done_; }));

  // The first half already sent a PATCH; clearing the log lets the count of zero below speak for
  // the second half alone.
  h_.server.clearRequests();
  serviceHas(R"({"items":[]})");
  startWhatsNew();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return done_; }));
  EXPECT_EQ(h_.server.count("PATCH", h_.at("/preferences")), 0u);
  EXPECT_EQ(navigator_->modalCount(), 0);
}

// A tap changes the chips before the service answers. The numbers are traced through a first
// choice, a move, a withdrawal and a refusal.
TEST_F(WhatsNewTest, ReactionsShowAtOnceMoveCountsAndRollBackWhenRefused) {
  show();
  serviceHas(kReleaseList);
  auto* bar = Gtk::make_managed<ReactionBar>(host(), releaseNoteB(), [] {});
  navigator_->push(*bar);
  corvanta::test::settle();
  auto sent = [this] { return h_.server.count("PUT", h_.at("/announcements/B/reaction")); };

  bar->chip(AnnouncementReaction::loved).clicked();
  // Checked straight after the click, before the main loop runs again, so 13 can't come from the
  // service's answer.
  EXPECT_EQ(chipLabel(*bar, AnnouncementReaction::loved), "Loved it · 13");
  EXPECT_TRUE(bar->chip(AnnouncementReaction::loved).get_active());
  EXPECT_TRUE(bar->busy());
  EXPECT_FALSE(bar->chip(AnnouncementReaction::good).get_sensitive());
  bar->choose(AnnouncementReaction::good);  // ignored while the first is sent
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !bar->busy(); }));
  // The choice made while busy was dropped and not queued, so one request went out.
  EXPECT_EQ(sent(), 1u);
  EXPECT_EQ(h_.server.requests().back().body, R"({"reaction":"loved"})");
  EXPECT_EQ(h_.events->back(), "release_note_reacted");

  bar->chip(AnnouncementReaction::good).clicked();  // moves one count from loved to good
  EXPECT_EQ(chipLabel(*bar, AnnouncementReaction::loved), "Loved it · 12");
  EXPECT_EQ(chipLabel(*bar, AnnouncementReaction::good), "Good · 5");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !bar->busy(); }));
  bar->chip(AnnouncementReaction::good).clicked();  // the chosen one again withdraws it
  EXPECT_EQ(chipLabel(*bar, AnnouncementReaction::good), "Good · 4");
  // Withdrawing returns the count from 5 to 4, leaves no reaction of the user's own and sends an
  // explicit null to the service.
  EXPECT_FALSE(bar->entry().myReaction);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !bar->busy(); }));
  EXPECT_EQ(h_.server.requests().back().body, R"({"reaction":null})");
  // The choice, the move and the withdrawal each record one event.
  EXPECT_EQ(std::count(h_.events->begin(), h_.events->end(), "release_note_reacted"), 3);

  // From here the service refuses, so the next tap has to be undone.
  h_.server.on("PUT", h_.at("/announcements/B/reaction"), ScriptedResponse::json(429, R"({"detail":"slow down"})"));
  bar->chip(AnnouncementReaction::loved).clicked();
  EXPECT_EQ(chipLabel(*bar, AnnouncementReaction::loved), "Loved it · 13");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !bar->busy(); }));
  // The count goes from 12 to 13 on the tap and back to 12 on the refusal, and the chip is no
  // longer active.
  EXPECT_EQ(chipLabel(*bar, AnnouncementReaction::loved), "Loved it · 12");
  EXPECT_FALSE(bar->chip(AnnouncementReaction::loved).get_active());
  ASSERT_TRUE(bar->error());
  EXPECT_TRUE(bar->notice().get_visible());
  EXPECT_EQ(bar->notice().get_text(), *bar->error());
  // Still three: the event follows an accepted reaction, so a refused one is not counted.
  EXPECT_EQ(std::count(h_.events->begin(), h_.events->end(), "release_note_reacted"), 3);
}

// Choosing the problem reaction leads from the sheet to a bug report. The reaction must be stored
// all the same, although the bar that sent it goes away with the sheet.
TEST_F(WhatsNewTest, AProblemClosesTheSheetOpensABugReportAndTheReactionIsStillStored) {
  show();
  serviceHas(kReleaseList);
  // The answers the feedback form's requests may need, set before the sheet opens so that the tap
  // can lead straight into the form.
  h_.server.on("GET", h_.at("/feedback"), ScriptedResponse::json(200, R"({"items":[]})"));
  h_.server.on("GET", h_.at("/roadmap/search"), ScriptedResponse::json(200, R"({"items":[]})"));
  h_.server.on("POST", h_.at("/feedback"), ScriptedResponse::json(201, R"({"id":"f1","body":"x"})"));
  openSheet(releaseNoteB());
  find<WhatsNewSheet>()->reactions().chip(AnnouncementReaction::problem).clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return find<FeedbackForm>() != nullptr; }));
  EXPECT_EQ(find<WhatsNewSheet>(), nullptr);
  // The event is recorded after the service accepts the reaction, so waiting for it shows that the
  // request outlived the closed sheet.
  ASSERT_TRUE(corvanta::test::runUntil(
      [this] { return std::count(h_.events->begin(), h_.events->end(), "release_note_reacted") == 1; }));
  EXPECT_EQ(h_.server.count("PUT", h_.at("/announcements/B/reaction")), 1u);

  auto* form = find<FeedbackForm>();
  // The form opens with the bug kind already chosen, so the user has just the text to write.
  EXPECT_TRUE(form->kindChip(FeedbackKind::bug).get_active());
  form->body().setText("It stops after every track");
  form->sendButton().clicked();
  // The task that opened the sheet also covers the form, and ends once the report has been sent.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return done_; }));
  const auto& requests = h_.server.requests();
  auto post = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.method == "POST"; });
  ASSERT_NE(post, requests.end());
  // The context ties the report to a release note, so it can be told apart from feedback sent from
  // elsewhere.
  EXPECT_NE(post->body.find(R"("context":"release_note")"), std::string::npos) << post->body;
}

// Whoever awaits the sheet must not go on while the user is still reading a page opened from it,
// so the task ends when that page is popped.
TEST_F(WhatsNewTest, TheSheetLeadsToTheHistoryAndTheCommentsAndWaitsForThem) {
  show();
  serviceHas(kReleaseList);
  h_.server.on("GET", h_.at("/announcements/B/comments"), ScriptedResponse::json(200, R"({"items":[]})"));
  openSheet(releaseNoteB());
  find<WhatsNewSheet>()->historyButton()->clicked();
  // Depth counts the first page too, so 2 means one page on top of it, found at index 1.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return navigator_->depth() == 2; }));
  EXPECT_NE(dynamic_cast<ReleaseHistoryScreen*>(navigator_->currentPage()), nullptr);
  EXPECT_EQ(navigator_->nameAt(1), "");
  // The sheet has led to the history page, yet its task is still open.
  EXPECT_FALSE(done_);
  navigator_->pop();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return done_; }));

  openSheet(releaseNoteB());
  find<WhatsNewSheet>()->commentsButton()->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return navigator_->depth() == 2; }));
  auto* comments = dynamic_cast<ReleaseNoteCommentsScreen*>(navigator_->currentPage());
  ASSERT_NE(comments, nullptr);
  ASSERT_NE(comments->thread(), nullptr);
  navigator_->pop();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return done_; }));
}

// The draft question has to follow the language of the page, and an unfinished comment must not be
// lost by going back.
TEST_F(WhatsNewTest, OnAPersianPageLeavingAReleaseNoteCommentDraftAsksInPersianWithKeepWritingFocused) {
  show("fa");
  serviceHas(kReleaseList);
  h_.server.on("GET", h_.at("/announcements/B/comments"), ScriptedResponse::json(200, R"({"items":[]})"));
  auto* comments = Gtk::make_managed<ReleaseNoteCommentsScreen>(host(), releaseNoteB());
  navigator_->push(*comments);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return comments->thread() != nullptr; }));
  // Any text in the composer makes a draft, which is what blocks the pop below.
  comments->thread()->composer().setText("نیمه‌کاره");
  // False means that the page stayed; the question appears once the main loop has run.
  EXPECT_FALSE(navigator_->maybePop());
  corvanta::test::drainMainLoop();
  corvanta::test::expectDraftQuestionIn(*navigator_, "fa");
  EXPECT_EQ(navigator_->depth(), 2);
}

TEST_F(WhatsNewTest, TheSheetEndsBelowItsButtons) {
  // A desktop window: the sheet is wide, and every line of it fits on one line.
  show("en", false, 1280, 720);
  serviceHas(kReleaseList);
  openSheet(releaseNoteB());
  WhatsNewSheet* sheet = find<WhatsNewSheet>();
  Gtk::Button& gotIt = sheet->gotItButton();
  int x = 0, y = 0;
  // Maps the button's lower left corner into the sheet, so y is the distance from the sheet's top
  // to the bottom of the button.
  ASSERT_TRUE(gotIt.translate_coordinates(*sheet, 0, gotIt.get_allocated_height(), x, y));
  // The column's bottom margin of 24, and no band of nothing under it.
  EXPECT_LE(sheet->get_allocated_height() - y, 32);
}

// With comments switched off, the entry points go away and a comments screen that is opened anyway
// stays empty.
TEST_F(WhatsNewTest, WithCommentsOffNeitherTheSheetNorTheCardsOfferThemAndTheScreenIsBare) {
  show();
  serviceHas(kReleaseList);
  setCommentsShown(false);
  openSheet(releaseNoteB());
  EXPECT_EQ(find<WhatsNewSheet>()->commentsButton(), nullptr);
  find<WhatsNewSheet>()->gotItButton().clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return done_; }));

  auto* history = Gtk::make_managed<ReleaseHistoryScreen>(host());
  navigator_->push(*history);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return find<ReleaseCard>() != nullptr; }));
  // Both the sheet and the cards leave the button out altogether instead of disabling it, so the
  // pointer is null.
  for (auto* card : testing_support::engagementWidgetsOf<ReleaseCard>(*history)) EXPECT_EQ(card->commentsButton(), nullptr);

  auto* comments = Gtk::make_managed<ReleaseNoteCommentsScreen>(host(), releaseNoteB());
  navigator_->push(*comments);
  corvanta::test::settle();
  EXPECT_EQ(comments->thread(), nullptr);
  EXPECT_TRUE(comments->body().get_children().empty());
  // The open screen follows the setting live: the thread appears without the page being pushed
  // again.
  setCommentsShown(true);
  corvanta::test::settle();
  EXPECT_NE(comments->thread(), nullptr);
}

TEST_F(WhatsNewTest, HistoryListsCardsWhoseTapOpensTheSheetWithoutHistory) {
  show();
  serviceHas(kReleaseList);
  auto* history = Gtk::make_managed<ReleaseHistoryScreen>(host());
  navigator_->push(*history);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return find<ReleaseCard>() != nullptr; }));
  auto cards = testing_support::engagementWidgetsOf<ReleaseCard>(*history);
  // The cards keep the service's order, so index 0 is entry B and index 1 the entry without
  // version or body.
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(findIn<Gtk::Label>(*cards[0], "release-card-title")->get_text(), "Corvanta 1.1");
  EXPECT_EQ(findIn<Gtk::Label>(*cards[0], "release-card-category")->get_text(), "Release");
  EXPECT_EQ(findIn<Gtk::Label>(*cards[0], "release-card-version")->get_text(), "1.1.0");
  // Missing parts get no label at all, so a card has no empty line where they would be.
  EXPECT_EQ(findIn<Gtk::Label>(*cards[1], "release-card-version"), nullptr);
  EXPECT_EQ(findIn<Gtk::Label>(*cards[1], "release-card-body"), nullptr);
  EXPECT_NE(cards[0]->commentsButton(), nullptr);

  cards[0]->open();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return find<WhatsNewSheet>() != nullptr; }));
  // The sheet was opened from the history, so it offers no button that would lead back to the same
  // list.
  EXPECT_EQ(find<WhatsNewSheet>()->historyButton(), nullptr);
}

TEST_F(WhatsNewTest, HistoryShowsItsErrorAndEmptyBlocks) {
  show();
  serviceHas(kReleaseList);
  // Replaces the list set by serviceHas, so the first load of the screen fails.
  h_.server.on("GET", h_.at("/announcements"), ScriptedResponse::json(500, "{}"));
  auto* history = Gtk::make_managed<ReleaseHistoryScreen>(host());
  navigator_->push(*history);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return findIn<library::ChatsErrorState>(history->body()) != nullptr; }));

  // The new answer has to be in place before the retry button is pressed, since the press loads
  // the list again.
  h_.server.on("GET", h_.at("/announcements"), ScriptedResponse::json(200, R"({"items":[]})"));
  auto* error = findIn<library::ChatsErrorState>(history->body());
  ASSERT_NE(error->block()->actionButton(), nullptr);
  error->block()->actionButton()->clicked();
  // Both halves are needed: the error block must be gone and the empty block there, or the wait
  // could end in the middle of the change.
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    return !findIn<library::ChatsErrorState>(history->body()) && findIn<library::ChatsEmptyState>(history->body());
  }));
  auto* empty = findIn<library::ChatsEmptyState>(history->body());
  EXPECT_EQ(empty->content().text, "Nothing has been published yet.");
  ASSERT_NE(empty->actionButton(), nullptr);
  // An empty history still gives the user something to do: its button opens the feedback form.
  empty->actionButton()->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return find<FeedbackForm>() != nullptr; }));
}

// ---- gallery ----

class ReleaseGallery : public testing_support::ReleaseWidgetFixture,
                       public testing::WithParamInterface<std::tuple<std::string, bool, int>> {};

GALLERY_P(ReleaseGallery, Shot) {
  const char* dir = corvanta::test::galleryDir();
  const auto& [locale, dark, which] = GetParam();
  const bool fa = locale == "fa";
  // The Persian list is translated and has a reaction already chosen, so its shots show an active
  // chip; the English one reuses the test list, where none is chosen.
  const std::string list =
      fa ? R"({"items":[{"id":"B","title":"کروانتا ۱٫۱","body":"گذر نرم میان آهنگ‌ها و شروع سریع‌تر با کتابخانه‌های بزرگ.","category":"release",)"
           R"("version":"1.1.0","published_at":"2026-11-20T10:00:00Z","reactions":{"loved":12,"good":4},"my_reaction":"loved"},)"
           R"({"id":"A","title":"کنترل از سینی سیستم","body":"پخش، توقف و رد کردن از منوی سینی.","category":"feature","published_at":"2026-11-01T10:00:00Z"}]})"
         : kReleaseList;
  h_.server.on("GET", h_.at("/announcements"), ScriptedResponse::json(200, list));
  h_.server.on("GET", h_.at("/announcements/B/comments"),
               ScriptedResponse::json(200, R"({"items":[{"id":"c1","author":"Corvanta","body":"Thanks for trying it.","from_team":true,"created_at":"2026-11-21T10:00:00Z"},)"
                                           R"({"id":"c2","author":"Sara","body":"Crossfade is lovely.","is_mine":true,"created_at":"2026-11-22T10:00:00Z"}]})"));
  const std::string newest = std::string(config::BuildConstants::clientVersion()) + ".1";
  // Screen 0 adds a minimum supported version equal to the offered one, which turns the update
  // into the forced dialog. Without it the same release appears as the sheet, as in screen 1.
  h_.server.on("GET", h_.at("/releases/latest"),
               ScriptedResponse::json(200, R"({"version":")" + newest + R"(","title":")" +
                                               std::string(fa ? "شروع سریع‌تر" : "Faster start") + R"(","body":")" +
                                               std::string(fa ? "کتابخانه‌های بزرگ در یک لحظه باز می‌شوند." : "Large libraries open at once.") +
                                               R"(","download_url":"https://example.org/download")" +
                                               (which == 0 ? R"(,"min_supported_version":")" + newest + '"' : std::string()) + "}"));
  show(locale, dark, 720, 900);
  // Loading through the provider gives the sheet and the comments screen an entry parsed from the
  // answer above, in the right language.
  auto announcements = corvanta::test::runTask(state::futureOf(h_.container.get(), &announcementsProvider));
  ASSERT_TRUE(announcements.ok());
  const Announcement head = announcements.value->front();
  std::string what;
  switch (which) {
    case 0:
    case 1:
      what = which == 0 ? "update_dialog" : "update_sheet";
      // The task is left running: the gate waits until it is closed, and the picture needs it
      // open.
      async::spawn(tasks_, showUpdateGateIfAny(*page_, *h_.container));
      ASSERT_TRUE(corvanta::test::runUntil([this] { return navigator_->modalCount() > 0; }));
      break;
    case 2:
      what = "whats_new";
      async::spawn(tasks_, showWhatsNewSheet(*page_, host(), head));
      ASSERT_TRUE(corvanta::test::runUntil([this] { return navigator_->modalCount() > 0; }));
      break;
    case 3:
      what = "release_history";
      navigator_->push(*Gtk::make_managed<ReleaseHistoryScreen>(host()));
      ASSERT_TRUE(corvanta::test::runUntil([this] { return find<ReleaseCard>() != nullptr; }));
      break;
    default:
      what = "release_comments";
      navigator_->push(*Gtk::make_managed<ReleaseNoteCommentsScreen>(host(), head));
      ASSERT_TRUE(corvanta::test::runUntil([this] { return find<CommentThread>() != nullptr; }));
      break;
  }
  corvanta::test::showAtDesktopSize(*window_);
  // The new size needs a fresh layout, so the window settles before it is drawn.
  corvanta::test::settle();
  // Screen, locale and theme make each name unique, as in update_dialog_fa_dark.png, so no shot
  // overwrites another from the same run.
  corvanta::test::renderWidget(*window_)->save(std::string(dir) + "/" + what + "_" + locale + (dark ? "_dark" : "_light") + ".png", "png");
}

// Two locales, two themes and five screens make 20 pictures. Range leaves out its upper end, so
// the numbers run from 0 to 4 and the default case is 4; a new screen needs both a case and a
// higher end.
GALLERY_INSTANTIATE_P(Screens, ReleaseGallery,
                         testing::Combine(testing::Values("en", "fa"), testing::Bool(), testing::Range(0, 5)));

}  // namespace
}  // namespace corvanta::engagement
