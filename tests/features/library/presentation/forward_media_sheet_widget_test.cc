/*
 * Runs the forward sheet against a scripted HTTP server and checks the chats it offers, the picks
 * it allows, the request it posts and how it tells the outcome. The fixture scripts a chat list
 * and a granted consent; a test that needs another answer scripts the same path again before the
 * sheet asks for it. `open` starts the container, builds the window and waits for the chats, after
 * which a test picks and sends. Some outcomes leave the sheet open with a notice in it. Others
 * close it, and their text is read from the navigator's snack bar, which remains after the sheet
 * is gone.
 */
#include "features/library/presentation/forward_media_sheet.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "core/telegram/share_actions.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "core/localization/text_direction.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/application/library_test_support.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::library::test {
namespace {

// Seven chats, of which the channel with id 3 is not offered. The six left are one more than the
// limit of five, so the limit can be reached and exceeded.
constexpr char kForwardChats[] =
    R"({"items":[{"id":1,"title":"Jazz Club","kind":"group"},{"id":2,"title":"Sara","kind":"private"},)"
    R"({"id":3,"title":"News","kind":"channel"},{"id":4,"title":"Band","kind":"group"},)"
    R"({"id":5,"title":"Family","kind":"group"},{"id":6,"title":"Work","kind":"group"},)"
    R"({"id":7,"title":"Choir","kind":"group"}]})";

// Reports sharing as off; put in place of the real switch by a provider override.
class SharingOff final : public telegram::SharingSwitch {
 public:
  bool sharingDisabled() const override { return true; }
};

class ForwardSheetTest : public LibraryTest {
 protected:
  // Consent is granted by default, so a send goes on to the forward request without asking.
  ForwardSheetTest() {
    server_.on("GET", api("/telegram/chats"), ScriptedResponse::json(200, kForwardChats));
    grantConsent(true);
  }
  ~ForwardSheetTest() override {
    // The sheet works with the base class's container, so the window is taken down here, before
    // the base class is destroyed.
    window_.reset();
    corvanta::test::drainMainLoop();
  }
  // Sets only what the server will answer. Calling it again replaces the earlier answer, which is
  // how a test withdraws the default consent.
  void grantConsent(bool granted) {
    server_.on("GET", api("/account/forward-consent"),
               ScriptedResponse::json(200, std::string(R"({"granted":)") + (granted ? "true" : "false") +
                                               R"(,"current_text_version":1})"));
  }

  // `start()` comes before the first use of `container_`. The wait ends as soon as the chats are
  // no longer loading, whatever state follows, so a test can pick right after this returns.
  void open(int limit = kMediaForwardChatLimit) {
    start();
    scope_.setLocale("en");
    navigator_ = Gtk::make_managed<widgets::Navigator>();
    widgets::provideLocalizationScope(*navigator_, scope_);
    page_ = Gtk::make_managed<Gtk::Box>();
    navigator_->push(*page_, "/");
    window_ = corvanta::test::showInWindow(*navigator_, 800, 900);
    route_ = openForwardSheet(*page_, *container_, limit, mediaForwardSend("m1"), "Song", kUser);
    sheet_ = dynamic_cast<ForwardMediaSheet*>(corvanta::test::findByName(*navigator_, "forward-sheet"));
    ASSERT_NE(sheet_, nullptr);
    ASSERT_TRUE(runUntil([&] { return sheet_->chatsShown() != ForwardMediaSheet::ChatsShown::loading; }));
  }
  // A refusal for single chats is not an HTTP error: the status is 200 and the body lists those
  // chats under "failed".
  void answerForward(const std::string& body) {
    server_.on("POST", api("/telegram/media/m1/forward"), ScriptedResponse::json(200, body));
  }
  // Gives the first label text that is not empty in the current snack bar, and an empty string
  // when none is shown, so tests can poll it until a message appears.
  std::string snackText() {
    Gtk::Widget* view = navigator_->messenger().currentView();
    if (!view) return {};
    for (auto* w : corvanta::test::descendants(*view))
      if (auto* label = dynamic_cast<Gtk::Label*>(w); label && !label->get_text().empty()) return label->get_text();
    return {};
  }

  // Expected messages are looked up here and not written out, so a change of wording does not
  // break the tests.
  std::unique_ptr<l10n::AppLocalizations> texts_ = l10n::lookupAppLocalizations("en");
  l10n::LocalizationScope scope_;
  widgets::Navigator* navigator_ = nullptr;
  Gtk::Box* page_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
  std::shared_ptr<widgets::ModalRoute> route_;
  ForwardMediaSheet* sheet_ = nullptr;
};

TEST_F(ForwardSheetTest, ListsChatsWithoutChannelsAndKeepsTheLimit) {
  open();
  EXPECT_EQ(sheet_->visibleChatIds(), (std::vector<std::int64_t>{1, 2, 4, 5, 6, 7}));
  // Picked in the order 7, 1, 2, 4, 5, but the ticked chats keep the list's own order: 1, 2, 4, 5,
  // 7, and then the unticked 6.
  for (std::int64_t id : {7, 1, 2, 4, 5}) sheet_->pick(id, true);
  EXPECT_EQ(sheet_->visibleChatIds(), (std::vector<std::int64_t>{1, 2, 4, 5, 7, 6})) << "ticked first";
  // The sixth pick is refused: five stay selected and the notice names the limit. Unpicking a chat
  // clears it again.
  sheet_->pick(6, true);
  EXPECT_EQ(sheet_->selected().size(), 5u);
  EXPECT_EQ(sheet_->notice(), texts_->forwardChatLimit(5));
  sheet_->pick(2, false);
  EXPECT_EQ(sheet_->notice(), "");

  auto* search = dynamic_cast<Gtk::Entry*>(corvanta::test::findByName(*sheet_, "forward-search"));
  // The search text is trimmed and case is ignored. Chats 4, 5 and 7 are still ticked, but being
  // ticked does not keep them in view.
  search->set_text("  JAZZ ");
  EXPECT_EQ(sheet_->visibleChatIds(), (std::vector<std::int64_t>{1}));
  search->set_text("nobody");
  EXPECT_EQ(sheet_->chatsShown(), ForwardMediaSheet::ChatsShown::empty);
}

// The note is the program's text field: the theme's rounded outline and fill in the dark theme as in
// the light one (a bare text view in a frame read as a label in the dark).
TEST_F(ForwardSheetTest, TheNoteHasTheThemesOutlineInBothThemes) {
  open();
  // The navigator stands here without the app's root view, so the test adds this class itself
  // before any style is read.
  navigator_->get_style_context()->add_class("corvanta-root");
  auto* view = corvanta::test::findByName(*sheet_, "forward-note");
  ASSERT_NE(view, nullptr);
  // The outline and fill belong to the widget around the text view, so the parent is measured and
  // not the view.
  Gtk::Widget* frame = view->get_parent();
  ASSERT_NE(frame, nullptr);
  theme::ThemeApplier applier;
  for (const theme::CorvantaTheme* t : {&theme::CorvantaTheme::darkFor("en"), &theme::CorvantaTheme::lightFor("en")}) {
    applier.apply(*t, nullptr);
    // The new theme has to reach the widgets before their style is read.
    corvanta::test::settle();
    GtkStyleContext* style = frame->get_style_context()->gobj();
    const GtkStateFlags state = gtk_style_context_get_state(style);
    GtkBorder border{};
    gtk_style_context_get_border(style, state, &border);
    int radius = 0;
    // The style call below allocates both colours, so they are freed at the end of each round.
    GdkRGBA* colour = nullptr;
    GdkRGBA* fill = nullptr;
    gtk_style_context_get(style, state, "border-radius", &radius, "border-top-color", &colour, "background-color", &fill,
                          nullptr);
    // Takes one byte of a packed colour and scales it to the 0 to 1 range of GdkRGBA; shift 16 is
    // red, 8 green and 0 blue. For 0xFF336699, shift 16 gives 0x33, which is 51 / 255 = 0.2.
    const auto channel = [](theme::Argb c, int shift) { return ((c >> shift) & 0xFF) / 255.0; };
    const std::string which = t->brightness == theme::Brightness::dark ? "dark" : "light";
    EXPECT_EQ(border.top, 1) << which;
    EXPECT_EQ(border.left, 1) << which;
    EXPECT_EQ(radius, 16) << which;
    // A tolerance of 0.01 is about two and a half steps of a colour byte, enough for rounding but
    // not for another colour.
    EXPECT_NEAR(colour->red, channel(t->tokens.textMuted, 16), 0.01) << which;
    EXPECT_NEAR(colour->blue, channel(t->tokens.textMuted, 0), 0.01) << which;
    EXPECT_NEAR(fill->red, channel(t->textFieldFill(), 16), 0.01) << which;
    EXPECT_NEAR(fill->green, channel(t->textFieldFill(), 8), 0.01) << which;
    gdk_rgba_free(colour);
    gdk_rgba_free(fill);
  }
}

TEST_F(ForwardSheetTest, ASingleChoiceReplacesThePick) {
  // With a limit of one, a second pick takes the place of the first and is not refused, so no
  // limit notice appears.
  open(1);
  sheet_->pick(1, true);
  sheet_->pick(2, true);
  EXPECT_EQ(sheet_->selected(), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(sheet_->notice(), "");
}

TEST_F(ForwardSheetTest, OneRefusalKeepsTheSheetOpenWithItsReason) {
  // The server delivers to chats 1 and 4 and refuses chat 2.
  answerForward(R"({"delivered_chat_ids":[1,4],"failed":[{"chat_id":2,"reason":"protected"}]})");
  open();
  for (std::int64_t id : {1, 2, 4}) sheet_->pick(id, true);
  auto* note = dynamic_cast<Gtk::TextView*>(corvanta::test::findByName(*sheet_, "forward-note"));
  note->get_buffer()->set_text("  listen \n");
  sheet_->send();
  // The answer arrives through the main loop, so the notice is awaited before the rest is checked.
  ASSERT_TRUE(runUntil([&] { return sheet_->notice() == texts_->forwardRefusedSome(); }));
  EXPECT_TRUE(route_->isOpen());
  EXPECT_FALSE(sheet_->sending());
  // The delivered chats are unticked and only the refused one stays selected.
  EXPECT_EQ(sheet_->selected(), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(sheet_->refusalShown(2), texts_->forwardRefusedProtected());
  EXPECT_EQ(sheet_->refusalShown(1), "");
  auto sent = requestsTo("POST", "/telegram/media/m1/forward");
  ASSERT_EQ(sent.size(), 1u);
  // The whole body is compared as text, so the order of the keys and of the ids counts. The note
  // is sent without its outer spaces and line break.
  EXPECT_EQ(sent[0].body, R"({"chat_ids":[1,2,4],"message":"listen"})");
  // A pick clears the notice and keeps the reasons.
  sheet_->pick(5, true);
  EXPECT_EQ(sheet_->notice(), "");
  EXPECT_EQ(sheet_->refusalShown(2), texts_->forwardRefusedProtected());
}

TEST_F(ForwardSheetTest, AllRefusedClosesWithTheFirstReason) {
  answerForward(R"({"delivered_chat_ids":[],"failed":[{"chat_id":1,"reason":"protected"},{"chat_id":2,"reason":"message_gone"}]})");
  open();
  // Chat 2 is picked first, though the server lists chat 1 first. The message shown is the one for
  // chat 2, "message_gone".
  sheet_->pick(2, true);
  sheet_->pick(1, true);
  sheet_->send();
  ASSERT_TRUE(runUntil([&] { return !route_->isOpen(); }));
  // The snack bar is awaited on its own, as its text need not be there at the moment the route
  // closes.
  ASSERT_TRUE(runUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(), texts_->forwardRefusedGone());
}

TEST_F(ForwardSheetTest, DecliningConsentSendsNothing) {
  grantConsent(false);
  open();
  sheet_->pick(1, true);
  sheet_->send();
  Gtk::Widget* dialog = nullptr;
  // The assignment inside the condition keeps the dialog once it is found. It has to be awaited
  // because consent is first read from the server.
  ASSERT_TRUE(runUntil([&] { return (dialog = corvanta::test::findByName(*navigator_, "forward-consent-dialog")); }));
  dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*dialog, "confirm-no"))->clicked();
  corvanta::test::settle();
  EXPECT_TRUE(route_->isOpen());
  EXPECT_EQ(sheet_->notice(), "");
  // Declining posts neither the forward nor a consent, and the sheet stays open without a notice.
  EXPECT_EQ(count("POST", "/telegram/media/m1/forward"), 0u);
  EXPECT_EQ(count("POST", "/account/forward-consent"), 0u);
}

TEST_F(ForwardSheetTest, AConsentThatCannotBeReadIsTold) {
  // Replaces the granted answer from the constructor. A consent that cannot be read counts neither
  // as given nor as declined: the sheet tells it and nothing is forwarded.
  server_.on("GET", api("/account/forward-consent"), ScriptedResponse::json(500, "{}"));
  open();
  sheet_->pick(1, true);
  sheet_->send();
  ASSERT_TRUE(runUntil([&] { return !sheet_->notice().empty(); }));
  EXPECT_EQ(sheet_->notice(), texts_->forwardConsentUnavailable());
  EXPECT_EQ(count("POST", "/telegram/media/m1/forward"), 0u);
}

TEST_F(ForwardSheetTest, A409ClosesWithConsentRequired) {
  // Consent reads as granted here, but the server refuses the forward itself, and its 409 decides.
  server_.on("POST", api("/telegram/media/m1/forward"), ScriptedResponse::json(409, R"({"detail":"consent"})"));
  open();
  sheet_->pick(1, true);
  sheet_->send();
  ASSERT_TRUE(runUntil([&] { return !route_->isOpen(); }));
  ASSERT_TRUE(runUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(), texts_->forwardConsentRequired());
}

TEST_F(ForwardSheetTest, NothingOpensWhileSharingIsOff) {
  // The container is built by hand in place of `start()`, because the override has to be there
  // when it is created.
  container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      telegram::sharingSwitchProvider.overrideWithValue(std::shared_ptr<telegram::SharingSwitch>(std::make_shared<SharingOff>()))});
  navigator_ = Gtk::make_managed<widgets::Navigator>();
  widgets::provideLocalizationScope(*navigator_, scope_);
  page_ = Gtk::make_managed<Gtk::Box>();
  navigator_->push(*page_, "/");
  window_ = corvanta::test::showInWindow(*navigator_, 800, 900);
  // No route is returned and no sheet is built; the snack bar alone tells why.
  EXPECT_EQ(openForwardSheet(*page_, *container_, 5, mediaForwardSend("m1"), "Song", kUser), nullptr);
  EXPECT_EQ(corvanta::test::findByName(*navigator_, "forward-sheet"), nullptr);
  EXPECT_EQ(snackText(), texts_->featureSwitchedOff());
}

// Renders the sheet with a refusal and the limit notice, in English and Persian, light and dark;
// with CORVANTA_GALLERY_DIR set the pictures are saved there for a person to look at.
GALLERY_F(ForwardSheetTest, GalleryWithRefusals) {
  answerForward(R"({"delivered_chat_ids":[1],"failed":[{"chat_id":2,"reason":"protected"}]})");
  // Started once: the four rounds share the container and the server's answers, while each round
  // has its own root and sheet.
  start();
  for (const char* language : {"en", "fa"}) {
    for (widgets::ThemeMode mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      gallery::LibraryGalleryRoot root(language, mode, [] { return Gtk::make_managed<Gtk::Box>(); }, corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
      // A limit of two lets a few picks reach it.
      auto route = openForwardSheet(root.home(), *container_, 2, mediaForwardSend("m1"),
                                    localization::bidiIsolateJoin({"Morgh-e Sahar", "Shajarian"}, " — "), kUser);
      auto* sheet = dynamic_cast<ForwardMediaSheet*>(corvanta::test::findByName(root.root(), "forward-sheet"));
      ASSERT_NE(sheet, nullptr);
      ASSERT_TRUE(runUntil([&] { return sheet->chatsShown() == ForwardMediaSheet::ChatsShown::list; }));
      sheet->pick(1, true);
      sheet->pick(2, true);
      sheet->send();
      ASSERT_TRUE(runUntil([&] { return !sheet->notice().empty(); }));
      // Chat 1 was delivered and chat 2 refused, so only 2 is still ticked. Chat 4 fills the limit
      // of two and clears the refusal notice, and chat 5 is refused, which brings up the limit
      // notice. The reason for chat 2 stays, so the picture shows both.
      sheet->pick(4, true);
      sheet->pick(5, true);  // over the limit: the notice
      EXPECT_TRUE(root.capture("forward-sheet"));
      route->close();
    }
  }
}

}  // namespace
}  // namespace corvanta::library::test
