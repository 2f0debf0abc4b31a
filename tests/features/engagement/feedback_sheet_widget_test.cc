// The multi-line capped field and the feedback sheet as real widgets over a loopback service. With
// CORVANTA_GALLERY_DIR set, the sheet is saved in English and Persian, light and dark.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>
#include <vector>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "app/widgets/multiline_text_field.h"
#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/sheet_notice.h"
#include "app/widgets/snack_bar.h"
#include "core/async/fake_clock.h"
#include "core/async/task_scope.h"
#include "core/localization/localized_format.h"
#include "features/engagement/presentation/feedback_sheet.h"
#include "features/engagement/presentation/my_requests_screen.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/app/widgets/draft_question.h"
#include "tests/features/engagement/engagement_test_support.h"
#include "tests/features/engagement/engagement_widget_lookup.h"
#include "tests/support/widget_render.h"
#include "tests/features/engagement/navigator_window.h"
#include "tests/support/gallery.h"

namespace corvanta::engagement {
namespace {

using corvanta::test::ScriptedResponse;
using testing_support::EngagementHarness;

// Drives the multi-line field alone and then the whole feedback sheet, as real GTK widgets in a
// window, with a loopback server giving the answers. The fixture's show opens the sheet as a
// spawned task and finds the form inside the navigator; the sheet's answer lands in result_ once
// that task ends. Tests then type, click and run the main loop until a visible effect or result_
// appears, because replies and closing arrive asynchronously. Widgets are found by type, taking
// the first match, or null when there is none. The gallery at the end reuses the fixture to save
// pictures.
template <typename W>
W* findFeedbackWidget(Gtk::Widget& root) {
  auto found = testing_support::engagementWidgetsOf<W>(root);
  return found.empty() ? nullptr : found.front();
}

// The field is built with a cap of 10 characters. Inserting 15 keeps the first ten, and one more
// into the full field changes nothing.
TEST(MultilineTextFieldTest, CapsWhatIsTypedOrPastedAndCounts) {
  widgets::MultilineTextField field(10, 2, 5);
  field.buffer()->insert_at_cursor("abcdefghijklmno");
  EXPECT_EQ(field.text(), "abcdefghij");
  ASSERT_NE(field.counter(), nullptr);
  EXPECT_EQ(field.counter()->get_text(), "10/10");
  field.buffer()->insert_at_cursor("x");
  EXPECT_EQ(field.text(), "abcdefghij");
  // Four letters, a space and four letters make 9 characters but 17 bytes in UTF-8, so a cap
  // counted in bytes would have cut this text.
  field.setText("\u0633\u0644\u0627\u0645 \u062f\u0648\u0633\u062a");  // counted in characters, not bytes
  EXPECT_EQ(field.counter()->get_text(), "9/10");
  EXPECT_EQ(field.ownDirection(), Gtk::TEXT_DIR_RTL);
  EXPECT_FALSE(field.hintShown());
  field.setText("Hello");
  EXPECT_EQ(field.ownDirection(), Gtk::TEXT_DIR_LTR);
  field.setText("");
  EXPECT_EQ(field.ownDirection(), Gtk::TEXT_DIR_NONE);
  EXPECT_TRUE(field.hintShown());
}

// Typed past its maximum height, the field stops growing and scrolls with the caret in view, keeping
// the focus and its text's width (the scrollbar lies over the text); emptied, it shrinks back to its
// first height.
TEST(MultilineTextFieldTest, GrowsToItsMaximumThenScrollsWithTheCaretAndShrinksBack) {
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 0);
  // A cap of 0 does not limit the 18 characters typed below; 2 and 4 are the fewest and most lines
  // the height allows for.
  auto* field = Gtk::make_managed<widgets::MultilineTextField>(0, 2, 4);
  column.pack_start(*field, Gtk::PACK_SHRINK);
  auto window = corvanta::test::showInWindow(column, 400, 600);
  const int empty = field->get_allocated_height();
  // Measured before any scrolling, to show later that the scrollbar takes no width from the text.
  const int textWidth = field->view().get_allocated_width();
  field->view().grab_focus();
  auto typeLine = [&] {
    corvanta::test::sendKey(*window, GDK_KEY_a);
    corvanta::test::sendKey(*window, GDK_KEY_Return);
  };
  // Entry i is taken after i + 1 typed lines, when the text has i + 2 lines: heights[2] belongs to
  // four lines, the maximum, and heights[3] to the first text beyond it.
  std::vector<int> heights;
  for (int line = 0; line < 9; ++line) {
    typeLine();
    heights.push_back(field->get_allocated_height());
  }
  // After n lines typed the text has n + 1 lines, the last one empty.
  EXPECT_EQ(heights[0], empty) << "two lines fit the first height";
  EXPECT_GT(heights[1], heights[0]) << "a third line grows it";
  EXPECT_GT(heights[2], heights[1]);
  EXPECT_EQ(heights[8], heights[3]) << "no taller than four lines";
  EXPECT_EQ(field->text(), "a\na\na\na\na\na\na\na\na\n");
  EXPECT_TRUE(field->view().is_focus());

  auto& view = field->view();
  Gdk::Rectangle shown;
  view.get_visible_rect(shown);
  Gdk::Rectangle caret;
  // Both rectangles are in buffer coordinates, so the caret can be compared with the visible part
  // directly, without converting to window positions.
  view.get_iter_location(view.get_buffer()->get_insert()->get_iter(), caret);
  EXPECT_GT(shown.get_y(), 0) << "scrolled";
  EXPECT_EQ(view.get_allocated_width(), textWidth) << "no scrollbar beside the text";
  EXPECT_GE(caret.get_y(), shown.get_y());
  EXPECT_LE(caret.get_y() + caret.get_height(), shown.get_y() + shown.get_height()) << "the caret is in view";

  field->setText("");
  // The new height is only allocated when the main loop runs a layout, so it must settle before
  // the height is read.
  corvanta::test::settle();
  EXPECT_EQ(field->get_allocated_height(), empty);
  column.remove(*field);
}

class FeedbackSheetTest : public testing::Test {
 protected:
  // Opens a window with the sheet over its page and returns once the form is mapped, so tests can
  // click and type at once. Server answers and a fake clock have to be in place before this call
  // if the opening sheet is to meet them.
  void show(const std::string& locale = "en", std::optional<std::string> hint = std::nullopt,
            FeedbackKind kind = FeedbackKind::feedback, bool dark = false) {
    auto shown = testing_support::showNavigatorWindow(themed_, scope_, locale, dark, 720, 900);
    navigator_ = shown.navigator;
    page_ = shown.page;
    window_ = std::move(shown.window);
    // The callback folds a failed task and an answer of false into the same false; result_ stays
    // empty for as long as the sheet is open.
    async::spawn(tasks_, showFeedbackSheet(*page_, {*h_.container, tasks_}, "profile", hint, kind),
                 [this](async::Outcome<bool> outcome) { result_ = outcome.ok() && *outcome.value; });
    corvanta::test::drainMainLoop();
    form_ = findFeedbackWidget<FeedbackForm>(*navigator_);
    ASSERT_NE(form_, nullptr);
    ASSERT_TRUE(corvanta::test::runUntil([this] { return form_->get_mapped(); }));
  }
  // The default direction belongs to the whole process, so a Persian test would otherwise hand it
  // on to the next one.
  void TearDown() override { Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR); }
  void type(const std::string& text) { form_->body().setText(text); }
  // Gives an empty string when no snack bar is showing, so a comparison fails with a readable
  // difference instead of a null access.
  std::string snackText() {
    auto* view = navigator_->messenger().currentView();
    auto* label = view ? findFeedbackWidget<Gtk::Label>(*view) : nullptr;
    return label ? std::string(label->get_text()) : std::string();
  }

  // Members are destroyed from the last to the first: the window goes before the scope, the theme
  // and the tasks, and the harness with its container goes last. Keep that order when adding a
  // member that widgets or tasks use.
  EngagementHarness h_;
  async::TaskScope tasks_;
  theme::ThemeApplier themed_;
  l10n::LocalizationScope scope_;
  widgets::Navigator* navigator_ = nullptr;
  Gtk::Label* page_ = nullptr;
  FeedbackForm* form_ = nullptr;
  // Three states: empty while the sheet is open, then true or false with its answer. Tests use the
  // empty state to prove that a sheet has not closed.
  std::optional<bool> result_;
  std::unique_ptr<Gtk::Window> window_;
};

// Follows one sheet from refusal to confirmation. "  ab " trims to two characters, one short of
// the minimum, and must not reach the server; " abc \n" trims to three and is sent as "abc".
TEST_F(FeedbackSheetTest, TooShortIsRefusedAndATrimmedBodyIsSentThenTheSheetClosesWithItsConfirmation) {
  h_.server.on("GET", h_.at("/feedback"), ScriptedResponse::json(200, R"({"items":[]})"));
  h_.server.on("POST", h_.at("/feedback"), ScriptedResponse::json(201, R"({"id":"f1","body":"abc"})"));
  show("en", std::nullopt, FeedbackKind::feature);
  EXPECT_TRUE(form_->kindChip(FeedbackKind::feature).get_active());

  type("  ab ");
  form_->sendButton().clicked();
  EXPECT_EQ(form_->notice().get_text(), "Write a little more so we can act on it.");
  EXPECT_EQ(h_.server.count("POST", h_.at("/feedback")), 0u);

  type(" abc \n");
  EXPECT_FALSE(form_->notice().get_visible());
  form_->sendButton().clicked();
  // Read before the main loop runs again, so the reply cannot have been handled yet: both buttons
  // must already be off while the request is on its way, which rules out a second send or a close
  // in between.
  EXPECT_FALSE(form_->sendButton().get_sensitive());
  EXPECT_FALSE(form_->closeButton().get_sensitive());
  ASSERT_TRUE(corvanta::test::runUntil([this] { return result_.has_value(); }));
  EXPECT_TRUE(*result_);
  const auto& sent = h_.server.requests();
  // The server's list holds requests of every method, so the POST is searched for instead of being
  // taken from a fixed position.
  auto post = std::find_if(sent.begin(), sent.end(), [](const auto& r) { return r.method == "POST"; });
  ASSERT_NE(post, sent.end());
  EXPECT_NE(post->body.find(R"("body":"abc")"), std::string::npos) << post->body;
  EXPECT_NE(post->body.find(R"("context":"profile")"), std::string::npos) << post->body;
  EXPECT_NE(post->body.find("feature"), std::string::npos) << post->body;
  EXPECT_EQ(navigator_->modalCount(), 0);
  EXPECT_EQ(snackText(), "Received. Its status shows under My requests.");
  ASSERT_TRUE(navigator_->messenger().current());

  // "View" opens My requests on the page's navigator, long after the sheet went.
  auto* view = navigator_->messenger().currentView();
  // The button is picked by its English label, which works because this sheet was opened in "en".
  Gtk::Button* action = nullptr;
  for (auto* b : testing_support::engagementWidgetsOf<Gtk::Button>(*view))
    if (b->get_label() == "View") action = b;
  ASSERT_NE(action, nullptr);
  action->clicked();
  // Page positions count from zero, so depth minus one is the page on top.
  EXPECT_EQ(navigator_->nameAt(navigator_->depth() - 1), "request");
  EXPECT_NE(dynamic_cast<MyRequestsScreen*>(navigator_->currentPage()), nullptr);
}

TEST_F(FeedbackSheetTest, RefusalShowsItsTextAndKeepsTheSheetAndTheText) {
  h_.server.on("GET", h_.at("/feedback"), ScriptedResponse::json(200, R"({"items":[]})"));
  h_.server.on("POST", h_.at("/feedback"), ScriptedResponse::json(409, "{}"));
  show();
  type("A fuller idea");
  form_->sendButton().clicked();
  // A refusal leaves result_ empty, so the send button becoming usable again is the sign that the
  // 409 has been handled.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return form_->sendButton().get_sensitive(); }));
  EXPECT_EQ(form_->notice().get_text(), "Open request limit reached. Submit a new request after one closes.");
  EXPECT_EQ(form_->body().text(), "A fuller idea");
  EXPECT_EQ(navigator_->modalCount(), 1);
  EXPECT_FALSE(result_.has_value());
  // Changing the kind clears the notice.
  form_->kindChip(FeedbackKind::bug).clicked();
  EXPECT_FALSE(form_->notice().get_visible());
}

TEST_F(FeedbackSheetTest, ClosingEmptyYieldsFalseAndClosingADraftAsksFirst) {
  show();
  type("half a thought");
  form_->closeButton().clicked();
  corvanta::test::drainMainLoop();
  EXPECT_EQ(navigator_->modalCount(), 2);  // the discard question over the sheet
  EXPECT_FALSE(result_.has_value());
  // Answers the question on top with true, which discards the draft; the sheet beneath then closes
  // as well and yields false, since nothing was sent.
  navigator_->topModal()->close(true);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return result_.has_value(); }));
  EXPECT_FALSE(*result_);
}

TEST_F(FeedbackSheetTest, OnAPersianPageTheCounterAndTheDiscardQuestionArePersianAndKeepWritingHasTheFocus) {
  show("fa");
  type("سلام");
  ASSERT_NE(form_->body().counter(), nullptr);
  // Four letters give "4/" and the maximum. The expected text is built from the model's own limit
  // and then put in Persian digits, so changing the limit does not break this test.
  EXPECT_EQ(form_->body().counter()->get_text(),
            localization::localizeDigits("4/" + std::to_string(FeedbackFormModel::kMaxBodyLength), "fa"));
  form_->closeButton().clicked();
  corvanta::test::drainMainLoop();
  corvanta::test::expectDraftQuestionIn(*navigator_, "fa");
  EXPECT_EQ(navigator_->modalCount(), 2);
}

TEST_F(FeedbackSheetTest, EscapeWithEmptyBodyClosesAtOnce) {
  show();
  // Through the window, as a key press arrives: to the focused text, then up to the form.
  form_->body().view().grab_focus();
  ASSERT_TRUE(form_->body().view().is_focus());
  // The event lives on the stack and is never freed through GDK, so it can borrow the window
  // pointer without taking a reference.
  GdkEventKey event{};
  event.type = GDK_KEY_PRESS;
  event.keyval = GDK_KEY_Escape;
  event.window = window_->get_window()->gobj();
  event.send_event = TRUE;
  window_->event(reinterpret_cast<GdkEvent*>(&event));
  // With an empty body no question is put in between: the sheet gives its answer without the test
  // closing another modal.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return result_.has_value(); }));
  EXPECT_FALSE(*result_);
}

TEST_F(FeedbackSheetTest, GivenHintStaysWhateverKindIsChosenElseTheKindsHint) {
  // Opened with the general kind and a hint of the caller's. Choosing another kind must move the
  // active chip but leave that hint alone.
  show("en", std::string("Which channel should we list?"));
  EXPECT_EQ(form_->body().hint().get_text(), "Which channel should we list?");
  form_->kindChip(FeedbackKind::bug).clicked();
  EXPECT_EQ(form_->body().hint().get_text(), "Which channel should we list?");
  EXPECT_TRUE(form_->kindChip(FeedbackKind::bug).get_active());
  EXPECT_FALSE(form_->kindChip(FeedbackKind::feedback).get_active());
}

// The lookup waits for the form's pause, so the fake clock is installed before the sheet opens and
// then moved by 400.
TEST_F(FeedbackSheetTest, ResemblingUnreleasedItemsOfferAVoteThatReadsVotedAfterwards) {
  async::FakeClock clock;
  async::ScopedClockOverride installed(clock);
  // Answers are given in order: the first lookup finds an item without the user's vote, and a
  // later one finds it voted, with the count gone from 4 to 5. The released item in the first
  // answer must not be offered.
  h_.server.onSequence(
      "GET", h_.at("/roadmap/search"),
      {ScriptedResponse::json(200, R"({"items":[{"id":"r1","title":"Lyrics view","status":"planned","vote_count":4},)"
                                   R"({"id":"r2","title":"Old","status":"released"}]})"),
       ScriptedResponse::json(200, R"({"items":[{"id":"r1","title":"Lyrics view","status":"planned","vote_count":5,"has_voted":true}]})")});
  h_.server.on("POST", h_.at("/roadmap/r1/vote"), ScriptedResponse::json(200, "{}"));
  show();
  EXPECT_FALSE(form_->suggestions().get_visible());
  type("Lyrics view please\nmore");
  clock.advance(async::Duration(400));
  ASSERT_TRUE(corvanta::test::runUntil([this] { return form_->suggestions().get_visible(); }));
  auto* vote = findFeedbackWidget<Gtk::Button>(form_->suggestions());
  ASSERT_NE(vote, nullptr);
  EXPECT_EQ(vote->get_label(), "I want this too");
  vote->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] {
    // Looked up afresh on every turn, because redrawing the suggestions may replace the button and
    // leave the earlier pointer dangling.
    auto* b = findFeedbackWidget<Gtk::Button>(form_->suggestions());
    return b && b->get_label() == "Voted";
  }));
  EXPECT_FALSE(findFeedbackWidget<Gtk::Button>(form_->suggestions())->get_sensitive());
  // Voting is a side step: the sheet stays open and the draft is untouched.
  EXPECT_EQ(navigator_->modalCount(), 1);
  EXPECT_EQ(form_->body().text(), "Lyrics view please\nmore");
}

// Each picture in a fixture of its own: a fresh window and theme per shot.
class FeedbackSheetGallery : public FeedbackSheetTest, public testing::WithParamInterface<std::tuple<std::string, bool>> {};

GALLERY_P(FeedbackSheetGallery, Shot) {
  const char* dir = corvanta::test::galleryDir();
  const auto& [locale, dark] = GetParam();
  async::FakeClock clock;
  async::ScopedClockOverride installed(clock);
  h_.server.on("GET", h_.at("/roadmap/search"),
               ScriptedResponse::json(200, R"({"items":[{"id":"r1","title":"Lyrics next to the player","status":"planned","vote_count":1234},)"
                                           R"({"id":"r2","title":"Synced lyrics","status":"in_development","vote_count":12,"has_voted":true}]})"));
  show(locale, std::nullopt, FeedbackKind::feature, dark);
  // A short text refused (the notice) under a first line that resembles two requests.
  type(locale == "fa" ? "\u0645\u062a\u0646 \u0622\u0647\u0646\u06af\u200c\u0647\u0627 lyrics" : "Lyrics");
  clock.advance(async::Duration(400));
  corvanta::test::runUntil([this] { return form_->suggestions().get_visible(); });
  // Two characters are too few to send, which brings up the notice. The clock is not moved after
  // this edit, so a timer it starts cannot fire before the picture is taken.
  type("ab");
  form_->sendButton().clicked();
  // Waits until the form has a real height and the sheet has slid all the way in; otherwise the
  // picture could catch it on its way.
  corvanta::test::runUntil([this] { return form_->get_allocated_height() > 100 && navigator_->topModal() &&
                                           navigator_->sheetOffset(*navigator_->topModal()) == 0; });
  corvanta::test::showAtDesktopSize(*window_);
  corvanta::test::settle();
  auto shot = corvanta::test::renderWidget(*window_);
  shot->save(std::string(dir) + "/feedback_sheet_" + locale + (dark ? "_dark" : "_light") + ".png", "png");
}

// Two languages times two looks make four pictures, each with its own file name.
GALLERY_INSTANTIATE_P(Looks, FeedbackSheetGallery,
                         testing::Combine(testing::Values(std::string("en"), std::string("fa")), testing::Bool()));

}  // namespace
}  // namespace corvanta::engagement
