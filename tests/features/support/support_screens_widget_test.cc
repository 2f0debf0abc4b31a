// The support conversation, help and the product hub on a real window: a loopback service, the real
// sign-in controller over a scripted sign-in service, the fake clock and the real lifecycle source.

#include <gtest/gtest.h>
#include <atk/atk.h>
#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "app/startup/core_wiring.h"
#include "core/navigation/current_screen.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/draft_pop_scope.h"
#include "app/widgets/expandable_tile.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/multiline_text_field.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar.h"
#include "core/network/network_providers.h"
#include "core/network/soup_http_client.h"
#include "core/platform/app_lifecycle.h"
#include "core/telemetry/telemetry_service.h"
#include "core/widgets/virtual_list.h"
#include "features/authentication/presentation/active_devices_screen.h"
#include "features/directory/application/directory_controller.h"
#include "features/engagement/presentation/diagnostics_summary.h"
#include "features/engagement/presentation/my_requests_screen.h"
#include "features/engagement/presentation/product_hub_screen.h"
#include "features/engagement/presentation/product_target.h"
#include "features/engagement/presentation/release_history_screen.h"
#include "features/engagement/presentation/request_detail_screen.h"
#include "features/engagement/presentation/roadmap_screen.h"
#include "features/engagement/presentation/whats_new_sheet.h"
#include "features/support/data/support_cache_store.h"
#include "features/support/presentation/help_screen.h"
#include "features/support/presentation/support_screen.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/app/widgets/draft_question.h"
#include "tests/core/async/run_task.h"
#include "tests/features/authentication/application/auth_test_support.h"
#include "tests/features/engagement/engagement_widget_lookup.h"
#include "tests/features/engagement/navigator_window.h"
#include "tests/features/engagement/release_test_support.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/features/support/support_test_support.h"
#include "tests/support/real_pointer.h"
#include "tests/support/test_http_server.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::support {
namespace {

using corvanta::test::RecordedRequest;
using corvanta::test::ScriptedResponse;
using engagement::ProductTarget;
using SupportScreenJson = nlohmann::json;

constexpr const char* kSupportConversationPath = "/api/v1/support/conversation";
constexpr const char* kSupportMessagesPath = "/api/v1/support/messages";

// Every message has the same time and no client id, so tests here depend on the order in the list
// and not on times.
SupportScreenJson screenMessage(const std::string& id, const std::string& direction, const std::string& state = "sent") {
  return {{"id", id}, {"client_message_id", nullptr}, {"direction", direction}, {"body", "text of " + id},
          {"state", state}, {"created_at", "2025-12-31T23:00:00Z"}};
}

// A vector becomes a JSON array whatever its length, so no messages gives [] and one message gives
// an array of one.
SupportScreenJson screenConversation(const std::string& status, std::vector<SupportScreenJson> messages = {}) {
  return {{"id", "c1"}, {"status", status}, {"messages", messages}};
}

// Puts real screens in a window over the scripted service. The container is made by the first
// show() and kept until restart(), so one test can open several windows over the same state. The
// service's handlers read the fixture's fields at each request, so a field changed later takes
// effect with the next one.
class SupportScreensTest : public authentication::authtest::AuthControllerFixture {
 protected:
  void SetUp() override {
    store_->session = authentication::authtest::sessionFor("42");
    server_.onHandler("GET", kSupportConversationPath, [this](const RecordedRequest&) {
      // Counted before the status is looked at, so refused reads count as polls as well.
      ++conversationReads_;
      if (conversationStatus_ != 200) return ScriptedResponse::json(conversationStatus_, R"({"detail":"x"})");
      return ScriptedResponse::json(200, conversation_.dump());
    });
    server_.onHandler("POST", kSupportMessagesPath, [this](const RecordedRequest& request) {
      // Recorded before the status is looked at, so posted_ holds refused messages too. The ids
      // follow its size: an accepted post after one refusal becomes "srv-2".
      posted_.push_back(SupportScreenJson::parse(request.body));
      if (postStatus_ != 201) return ScriptedResponse::json(postStatus_, R"({"detail":"busy"})");
      auto body = SupportScreenJson::parse(request.body);
      auto message = screenMessage("srv-" + std::to_string(posted_.size()), "outbound");
      // The echoed client id lets the controller settle its outbox entry, and the echoed body
      // makes the bubble show the text that was written.
      message["client_message_id"] = body.value("client_message_id", SupportScreenJson());
      message["body"] = body.value("body", "");
      if (conversation_.is_null()) conversation_ = screenConversation("open");
      conversation_["messages"].push_back(message);
      return ScriptedResponse::json(201, SupportScreenJson{{"message", message}}.dump());
    });
    // A handler and not a fixed answer, because the Telegram test changes the name between its
    // cases.
    server_.onHandler("GET", "/api/v1/support/telegram", [this](const RecordedRequest&) {
      return ScriptedResponse::json(200, SupportScreenJson{{"username", supportUserName_}}.dump());
    });
    server_.on("GET", "/api/v1/support/telegram-status", ScriptedResponse::json(200, R"({"status":"no_alert"})"));
    server_.on("GET", "/api/v1/directory/official", ScriptedResponse::json(200, R"({"group":null})"));
    // The help tests count queued events, so telemetry is switched on for the whole fixture.
    telemetry_->setAllowed(true);
  }

  void TearDown() override {
    // Widgets read the container, so the window goes first and the main loop runs what its end
    // left behind before the container goes.
    window_.reset();
    corvanta::test::drainMainLoop();
    container_.reset();
    // GTK's default direction belongs to the whole process, so after a right-to-left page it is
    // put back for the next test.
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }

  // A new window over a new registry: the screen goes before the registry it reads.
  void restart() {
    window_.reset();
    corvanta::test::drainMainLoop();
    container_.reset();
  }

  void build() {
    auto overrides = testing_support::supportTestOverrides(
        services_, connectivity_, server_.url("/api/v1"), prefs_,
        {telemetry::telemetryProvider.overrideWithValue(telemetry_),
         telegram::externalLinkLauncherProvider.overrideWithValue(
             std::shared_ptr<telegram::ExternalLinkLauncher>(launcher_))});
    container_ = std::make_unique<state::ProviderContainer>(std::move(overrides));
    corvanta::test::runUntil([this] { return container_->read(authentication::authControllerProvider).hasValue(); });
    // offline_ is looked at here only. A test sets it before the container is built, or calls
    // restart() after changing it.
    if (offline_) container_->controller(network::networkStatusControllerProvider).reportUnreachable(std::nullopt);
  }

  // The window with a navigator whose first page is a plain label.
  void show(const std::string& locale = "en", bool dark = false) {
    // Keeps an existing container, so a window replaced without restart() shows the same loaded
    // state.
    if (!container_) build();
    auto shown = engagement::testing_support::showNavigatorWindow(themed_, scope_, locale, dark, 720, 900);
    navigator_ = shown.navigator;
    page_ = shown.page;
    window_ = std::move(shown.window);
  }

  // Refers to the container, so the host must not be made before build() and must not be used
  // after restart().
  engagement::FeedbackSheetHost host() { return {*container_, tasks_}; }

  SupportScreen& openSupport(std::optional<SupportProblem> problem = std::nullopt,
                             std::optional<engagement::FeedbackDiagnostics> diagnostics = std::nullopt) {
    if (!window_) show();
    // A managed widget belongs to the parent that takes it, so the reference returned below is
    // valid only until the page is popped or the window goes.
    auto* screen = Gtk::make_managed<SupportScreen>(host(), problem, std::move(diagnostics));
    navigator_->push(*screen, "support");
    // Ends as soon as there is something to show: either the load is over, with a value or an
    // error, or an earlier value stands while a reload runs.
    corvanta::test::runUntil([this] {
      const auto& state = container_->read(supportConversationControllerProvider);
      return !state.isLoading() || state.hasValue();
    });
    corvanta::test::drainMainLoop();
    return *screen;
  }

  // An empty name matches widgets of the type whatever their name.
  template <typename W>
  std::vector<W*> all(Gtk::Widget& root, const std::string& name = {}) {
    return engagement::testing_support::engagementWidgetsOf<W>(root, name);
  }
  template <typename W>
  W* find(Gtk::Widget& root, const std::string& name = {}) {
    // Gives the first match, or null when there is none, which tests use to check that a widget is
    // absent.
    auto found = all<W>(root, name);
    return found.empty() ? nullptr : found.front();
  }
  // The visible labels' and painted bubble texts below `root`.
  std::vector<std::string> shownTexts(Gtk::Widget& root) {
    // Message texts are painted by a widget that is no label, so both kinds are collected. Labels
    // come first, which means the result does not follow the order on the screen.
    std::vector<std::string> out;
    // Being visible is not enough: a widget inside a hidden parent is still visible by its own
    // flag, but it is not mapped.
    for (auto* label : all<Gtk::Label>(root))
      if (label->is_visible() && label->get_mapped() && !label->get_text().empty()) out.push_back(label->get_text());
    for (auto* text : all<SupportBubbleText>(root))
      if (text->is_visible() && text->get_mapped() && !text->text().empty()) out.push_back(text->text());
    return out;
  }
  // The pointer moves over `widget`'s middle, in the list's window.
  void pointerOver(widgets::VirtualList& list, Gtk::Widget& widget) {
    const Gtk::Allocation at = widget.get_allocation();
    GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
    // gdk_event_free drops a reference to the event's window, so one is taken here for it.
    motion->motion.window = GDK_WINDOW(g_object_ref(list.get_window()->gobj()));
    motion->motion.x = at.get_x() + at.get_width() / 2.0;
    motion->motion.y = at.get_y() + at.get_height() / 2.0;
    motion->motion.time = GDK_CURRENT_TIME;
    // A new event names no device, so it is given the seat's pointer, which a real motion would
    // carry.
    gdk_event_set_device(motion, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(list.Gtk::Widget::gobj(), motion);
    gdk_event_free(motion);
  }
  bool shows(Gtk::Widget& root, const std::string& text) {
    // Compares whole texts, so a part of a label's text is not found.
    for (const auto& t : shownTexts(root))
      if (t == text) return true;
    return false;
  }
  std::string snackText() {
    // Empty while no bar is up, which lets tests wait for a bar by waiting for text.
    auto* view = navigator_->messenger().currentView();
    auto* label = view ? find<Gtk::Label>(*view) : nullptr;
    return label ? std::string(label->get_text()) : std::string();
  }
  void lifecycle(platform::AppLifecycleState state) {
    container_->controller(platform::appLifecycleProvider).moveTo(state);
    corvanta::test::drainMainLoop();
  }
  void settleNetwork() {
    corvanta::test::drainMainLoop();
    // The condition never holds, so the loop always runs for the full 150 milliseconds. That suits
    // checks that something does not happen, for which there is no event to wait for.
    corvanta::test::runUntil([] { return false; }, std::chrono::milliseconds(150));
  }

  corvanta::test::TestHttpServer server_;
  std::shared_ptr<network::ManualConnectivitySource> connectivity_ =
      std::make_shared<network::ManualConnectivitySource>(std::vector{network::LinkTransport::wifi});
  std::shared_ptr<telemetry::TelemetryService> telemetry_ =
      std::make_shared<telemetry::TelemetryService>(telemetry::TelemetryEnvironment{});
  std::shared_ptr<engagement::testing_support::ReleaseLinkLauncher> launcher_ =
      std::make_shared<engagement::testing_support::ReleaseLinkLauncher>();
  SupportScreenJson conversation_ = nullptr;
  std::string supportUserName_ = "helpdesk";
  // Any other value refuses every read until it is set back, so one field covers both the first
  // load and later polls.
  int conversationStatus_ = 200;
  int postStatus_ = 201;
  int conversationReads_ = 0;
  std::vector<SupportScreenJson> posted_;
  bool offline_ = false;
  std::unique_ptr<state::ProviderContainer> container_;
  async::TaskScope tasks_;
  theme::ThemeApplier themed_;
  l10n::LocalizationScope scope_;
  // Points into the window that show() made, as page_ does, so both are stale between restart()
  // and the next show().
  widgets::Navigator* navigator_ = nullptr;
  Gtk::Label* page_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

// The summary's lines are isolated for bidirectional text.
bool hasSupportLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The screen name "player" is the value that tests look for in the summary's lines, to tell these
// diagnostics from others.
engagement::FeedbackDiagnostics givenDiagnostics() {
  engagement::FeedbackDiagnostics d;
  d.buildNumber = "7";
  d.gitCommit = "abc";
  d.locale = "en-US";
  d.screen = "player";
  d.connection = "online";
  return d;
}

TEST_F(SupportScreensTest, AProblemReportStartsWithItsDraftShowsTheGivenDiagnosticsAndGuardsTheDraft) {
  SupportScreen& screen = openSupport(SupportProblem::playback, givenDiagnostics());
  EXPECT_EQ(screen.composer().text(), "Playback still fails after retrying. Please help.");
  ASSERT_NE(screen.givenSummary(), nullptr);
  EXPECT_TRUE(hasSupportLine(screen.givenSummary()->lines(), "screen: player"));
  // The screen's own draft is no draft of the user's; an edited or a written one is.
  EXPECT_EQ(screen.guard().backAttempt(), widgets::PopDisposition::allow);
  screen.composer().setText("Playback still fails after retrying. Please help. It stops at 0:30.");
  EXPECT_EQ(screen.guard().backAttempt(), widgets::PopDisposition::block);
  // An emptied composer holds nothing to lose, so going back is allowed even though the text
  // differs from the program's draft.
  screen.composer().setText("");
  EXPECT_EQ(screen.guard().backAttempt(), widgets::PopDisposition::allow);

  // Pushed on top of the report: neither its draft nor its diagnostics may carry over into a
  // general conversation.
  SupportScreen& general = openSupport();
  EXPECT_EQ(general.composer().text(), "");
  EXPECT_EQ(general.givenSummary(), nullptr);
}

TEST_F(SupportScreensTest, OnAPersianPageLeavingADraftAsksInPersianWithKeepWritingFocused) {
  // Called before openSupport(), which would otherwise open an English window by itself.
  show("fa");
  SupportScreen& screen = openSupport(SupportProblem::playback, givenDiagnostics());
  // The draft is the page's language's, not the default catalogue's the screen was built under.
  EXPECT_EQ(screen.composer().text(), l10n::lookupAppLocalizations("fa")->supportPlaybackDraft());
  EXPECT_NE(screen.composer().text(), "Playback still fails after retrying. Please help.");
  screen.composer().setText(screen.composer().text() + " ۳۰");
  // False because the draft guard stops the pop and puts its question up instead. The depth of 2
  // at the end, the label and the support screen, shows that nothing was left.
  EXPECT_FALSE(navigator_->maybePop());
  corvanta::test::drainMainLoop();
  corvanta::test::expectDraftQuestionIn(*navigator_, "fa");
  EXPECT_EQ(navigator_->depth(), 2);
}

// A problem report opened with the program's draft and left untouched goes back without a
// question, in the page's language too (its draft was put there again when the language came);
// a general conversation with a word written asks.
TEST_F(SupportScreensTest, BackLeavesAnUntouchedProgramDraftWithoutAskingAndAsksForAWrittenOne) {
  struct Case {
    const char* name;
    const char* locale;
    std::optional<SupportProblem> problem;
    std::optional<std::string> typed;
    bool asks;
  };
  for (const Case& c : {Case{"untouched English report", "en", SupportProblem::playback, std::nullopt, false},
                        Case{"untouched Persian report", "fa", SupportProblem::sync, std::nullopt, false},
                        Case{"edited report", "en", SupportProblem::sync, "Nothing synced since Monday.", true},
                        Case{"written message", "en", std::nullopt, "Hello", true}}) {
    // Drops the previous case's window together with any question still open in it, while the
    // container and its loaded conversation stay.
    window_.reset();
    show(c.locale);
    SupportScreen& screen = openSupport(c.problem, givenDiagnostics());
    if (c.typed) screen.composer().setText(*c.typed);
    // maybePop() asks the guard first, so it returns true exactly in the cases where no question
    // is due; the depth then falls from 2 to 1.
    EXPECT_EQ(navigator_->maybePop(), !c.asks) << c.name;
    corvanta::test::drainMainLoop();
    EXPECT_EQ(corvanta::test::findByName(*navigator_, "draft-discard-dialog") != nullptr, c.asks) << c.name;
    EXPECT_EQ(navigator_->depth(), c.asks ? 2 : 1) << c.name;
  }
}

TEST_F(SupportScreensTest, OfflineDisablesSendingAndKeepsOnlyAProblemReportEditable) {
  // Set before the first openSupport(), which builds the container and reports the network as
  // unreachable.
  offline_ = true;
  struct Case {
    std::optional<SupportProblem> problem;
    bool fieldEditable;
  };
  // Sending is off in both cases. Only the report keeps its field editable, so its text can still
  // be worked on without a connection.
  for (const Case& c : {Case{std::nullopt, false}, Case{SupportProblem::sync, true}}) {
    SupportScreen& screen = openSupport(c.problem);
    EXPECT_FALSE(screen.sendButton().get_sensitive());
    EXPECT_EQ(screen.composer().get_sensitive(), c.fieldEditable);
    EXPECT_TRUE(screen.composerNote().get_visible());
    EXPECT_EQ(screen.composerNote().get_text(), "Needs a connection. This will work again once you are back online.");
  }
}

TEST_F(SupportScreensTest, AClosedConversationAsksForARatingOnlyAfterSupportWrote) {
  struct Case {
    SupportScreenJson conversation;
    bool prompt;
    bool recorded;
  };
  // A conversation that already carries a rating: the prompt must give way to the thanks, although
  // support wrote in it.
  auto rated = screenConversation("closed", {screenMessage("m1", "inbound")});
  rated["satisfaction"] = "satisfied";
  const std::vector<Case> cases = {
      {screenConversation("closed", {screenMessage("m1", "outbound")}), false, false},
      {screenConversation("closed", {screenMessage("m1", "outbound"), screenMessage("m2", "inbound")}), true, false},
      {rated, false, true},
  };
  for (const Case& c : cases) {
    conversation_ = c.conversation;
    // Each case needs a container of its own, so that the screen loads this conversation and does
    // not show the previous one.
    restart();
    SupportScreen& screen = openSupport();
    EXPECT_EQ(shows(screen, "Were you satisfied with the support response?"), c.prompt);
    EXPECT_EQ(find<Gtk::Button>(screen, "support-satisfied") != nullptr, c.prompt);
    EXPECT_EQ(shows(screen, "Feedback recorded. Thank you."), c.recorded);
    EXPECT_TRUE(shows(screen, "This conversation was closed. Start it again to write."));
    ASSERT_NE(find<Gtk::Button>(screen, "support-reopen"), nullptr);
    // The field still exists in the widget tree, so the check is that it is not mapped.
    EXPECT_FALSE(find<widgets::MultilineTextField>(screen)->get_mapped()) << "no text field on a closed conversation";
  }
}

TEST_F(SupportScreensTest, ASendRefusedForCapacityStaysAsANotSentEntryWithAPersistentContactSnackBar) {
  conversation_ = screenConversation("open", {screenMessage("m1", "inbound")});
  postStatus_ = 503;
  SupportScreen& screen = openSupport();
  screen.composer().setText("  My files are gone  ");
  screen.send();
  // Checked with no wait in between: send() empties the composer at once, before the service has
  // refused the message.
  EXPECT_EQ(screen.composer().text(), "") << "the text is not put back";
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(),
            "Support is currently at capacity. Your message wasn’t saved. Keep it and retry, or use the contact page.");
  auto* current = navigator_->messenger().current();
  ASSERT_NE(current, nullptr);
  auto* action = find<Gtk::Button>(*navigator_->messenger().currentView());
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->get_label(), "Contact options");
  // The bar keeps clear of the composer below it.
  Gtk::Widget& area = navigator_->messenger().area();
  auto* composer = find<Gtk::Box>(screen, "support-composer");
  ASSERT_NE(composer, nullptr);
  int areaTop = 0, composerTop = 0, dummy = 0;
  // Coordinates mean nothing before the first layout, so the comparison waits until the bar has
  // its place.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return corvanta::test::snackBarLaidOut(area); }));
  // Both tops are measured from the navigator, which makes them comparable: the bar's top plus its
  // height may reach the composer's top but not pass it.
  area.translate_coordinates(*navigator_, 0, 0, dummy, areaTop);
  composer->translate_coordinates(*navigator_, 0, 0, dummy, composerTop);
  EXPECT_LE(areaTop + area.get_allocated_height(), composerTop);
  // The list lays the new entry out on its next frame, which may come after the snack bar.
  EXPECT_TRUE(corvanta::test::runUntil([&] { return shows(screen.messages(), "Not sent"); }));
  // The entry shows the trimmed text, without the spaces that were typed around it.
  EXPECT_TRUE(shows(screen.messages(), "My files are gone"));
  EXPECT_NE(find<Gtk::Button>(screen.messages(), "support-retry"), nullptr);
  // The refused post was recorded by the service all the same, so its body can be looked at.
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_TRUE(posted_[0].contains("diagnostics")) << "general support sends the live diagnostics";

  // Nothing takes the contact page: its address shows as selectable text.
  launcher_->opens = false;
  action->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !launcher_->launched.empty(); }));
  // The address is handed to the launcher even though it is set to open nothing, so the attempt
  // itself can be checked.
  EXPECT_NE(launcher_->launched.back().find("/contact"), std::string::npos);
}

TEST_F(SupportScreensTest, TheComposerHasTheKeyboardFirstAndBackOnceAMessageIsSent) {
  conversation_ = screenConversation("open", {screenMessage("m1", "inbound")});
  SupportScreen& screen = openSupport();
  EXPECT_TRUE(screen.composer().view().is_focus()) << "the page opens in the composer, not on Back";
  auto* sendButton = find<Gtk::Button>(screen, "support-send");
  ASSERT_NE(sendButton, nullptr);
  // Typed and sent from the field, or sent with the focused send button.
  for (Gtk::Widget* focused : {static_cast<Gtk::Widget*>(&screen.composer().view()),
                               static_cast<Gtk::Widget*>(sendButton)}) {
    const std::size_t before = posted_.size();
    screen.composer().setText("Still stuck");
    // Decides where the keyboard is at the moment of sending. In both cases it must end up in the
    // composer, also when the button had it.
    focused->grab_focus();
    sendButton->clicked();
    // Holds right after the click. A widget that is not sensitive cannot keep the keyboard, so the
    // screen has to give it back when the field is enabled again.
    ASSERT_FALSE(screen.composer().get_sensitive()) << "the field waits while the message goes";
    // Waits for both: the service has the message, and the composer takes text again.
    ASSERT_TRUE(corvanta::test::runUntil(
        [&] { return posted_.size() == before + 1 && screen.composer().get_sensitive(); }));
    corvanta::test::drainMainLoop();
    EXPECT_TRUE(screen.composer().view().is_focus());
  }
}

TEST_F(SupportScreensTest, ALongConversationOpensAtItsNewestMessageWithRowsAsTallAsTheirText) {
  std::vector<SupportScreenJson> messages;
  for (int i = 0; i < 120; ++i) {
    auto m = screenMessage("m" + std::to_string(i), i % 2 == 1 ? "outbound" : "inbound");
    // Rows 3, 7 and so on up to 115 and 119 are long, 40 times 27 characters or 1080 in all. The
    // last row is thus a long outbound message and the one before it a short inbound one.
    if (i % 4 == 3) {
      std::string body;
      for (int w = 0; w < 40; ++w) body += "the folder stopped syncing ";
      m["body"] = body;
    }
    messages.push_back(m);
  }
  conversation_ = screenConversation("open", messages);
  SupportScreen& screen = openSupport();
  corvanta::test::settle();
  widgets::VirtualList& list = screen.messages();
  // The list makes rows only near the part in view. The newest index, 119, must be among them and
  // index 0 must not.
  const auto bound = list.boundIndices();
  ASSERT_FALSE(bound.empty());
  EXPECT_EQ(bound.back(), 119u);
  EXPECT_GT(bound.front(), 0u) << "only the rows near the end exist";
  EXPECT_TRUE(shows(list, "text of m118"));

  Gtk::Widget* tall = list.rowForIndex(119);
  Gtk::Widget* brief = list.rowForIndex(118);
  ASSERT_NE(tall, nullptr);
  ASSERT_NE(brief, nullptr);
  EXPECT_GT(tall->get_allocated_height(), 3 * brief->get_allocated_height()) << "the long message wraps";
  // The row's position is relative to the list, so the newest message may end at most 24 pixels
  // above the list's lower edge and never below it.
  const auto bottom = tall->get_allocation().get_y() + tall->get_allocated_height();
  EXPECT_LE(bottom, list.get_allocated_height());
  EXPECT_GE(bottom, list.get_allocated_height() - 24) << "the newest message ends the view";
  // The user's bubble sits at the end of the list's width and is at most 420 wide; support's at its start.
  auto* bubble = find<Gtk::Box>(*tall, "support-bubble-user");
  ASSERT_NE(bubble, nullptr);
  EXPECT_LE(bubble->get_allocated_width(), 420);
  // The right edge of the user's bubble meets the right edge of the list, so a width capped at 420
  // leaves the free space on its left.
  EXPECT_EQ(bubble->get_allocation().get_x() + bubble->get_allocated_width(), list.get_allocated_width());
  auto* answer = find<Gtk::Box>(*list.rowForIndex(118), "support-bubble-support");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->get_allocation().get_x(), 0);
  EXPECT_LT(answer->get_allocated_width(), 420);

  // The introduction heads the list once its top comes near the view; the rows in view stay put.
  const std::string intro = "Our support team replies here. This conversation is not sent to Telegram.";
  EXPECT_EQ(list.header(), nullptr) << "the top is far from the newest message";
  list.scrollToIndex(2, widgets::ScrollAlign::Start, false);
  corvanta::test::settle();
  ASSERT_NE(list.header(), nullptr);
  EXPECT_TRUE(shows(*list.header(), intro));
  ASSERT_NE(list.rowForIndex(2), nullptr);
  // Scrolling to row 2 again puts it exactly at the top, so the difference between the two
  // positions is how far the row was off after the introduction appeared. It must be less than the
  // introduction's height.
  const int stayed = list.rowForIndex(2)->get_allocation().get_y();
  list.scrollToIndex(2, widgets::ScrollAlign::Start, false);
  corvanta::test::settle();
  EXPECT_LT(std::abs(stayed - list.rowForIndex(2)->get_allocation().get_y()), list.header()->get_allocated_height())
      << "the rows in view did not move down by the introduction's height";
  list.scrollToIndex(0, widgets::ScrollAlign::Start, false);
  corvanta::test::settle();
  // At the very top the first message begins below the introduction and is not covered by it.
  EXPECT_GE(list.rowForIndex(0)->get_allocation().get_y(), list.header()->get_allocated_height());
  list.scrollToIndex(119, widgets::ScrollAlign::End, false);
  corvanta::test::settle();

  // Under the pointer a message becomes selectable text in a bubble of the same size.
  tall = list.rowForIndex(119);
  ASSERT_NE(tall, nullptr);
  ASSERT_EQ(find<Gtk::Label>(*tall, "support-bubble-body"), nullptr) << "the message is painted";
  const Gtk::Allocation painted = tall->get_allocation();
  pointerOver(list, *tall);
  corvanta::test::settle();
  // The row widget itself stays; only its painted text is exchanged for a label, so its place and
  // size can be compared with those before.
  ASSERT_EQ(list.rowForIndex(119), tall);
  auto* body = find<Gtk::Label>(*tall, "support-bubble-body");
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->get_selectable());
  EXPECT_EQ(find<SupportBubbleText>(*tall, "support-bubble-body"), nullptr);
  EXPECT_EQ(tall->get_allocated_width(), painted.get_width());
  EXPECT_EQ(tall->get_allocated_height(), painted.get_height());
  EXPECT_EQ(tall->get_allocation().get_x(), painted.get_x());

  // Narrower than the cap, the long message wraps at the width it gets, every line of it shown, and
  // a painted one as tall as a label lays it out.
  const int wideHeight = tall->get_allocated_height();
  // 360 is less than the bubble's cap of 420, so the width of the window now decides where the
  // text wraps.
  window_->resize(360, 900);
  corvanta::test::settle();
  // Asked for again, because the list may have bound other row widgets while it was laid out anew.
  tall = list.rowForIndex(119);
  ASSERT_NE(tall, nullptr);
  EXPECT_LT(tall->get_allocated_width(), 400);
  EXPECT_GT(tall->get_allocated_height(), wideHeight);
  body = find<Gtk::Label>(*tall, "support-bubble-body");
  ASSERT_NE(body, nullptr);
  // Row 115 holds the same long text as row 119 but is still painted. Equal heights show that
  // painting and the label wrap the text alike.
  Gtk::Widget* paintedTall = list.rowForIndex(115);
  ASSERT_NE(paintedTall, nullptr);
  ASSERT_NE(find<SupportBubbleText>(*paintedTall, "support-bubble-body"), nullptr);
  EXPECT_EQ(paintedTall->get_allocated_height(), tall->get_allocated_height()) << "the same text, the same height";
  int textWidth = 0, textHeight = 0;
  // The text layout's own size must fit into the label's space; a larger height would mean that
  // the last lines are cut.
  body->get_layout()->get_pixel_size(textWidth, textHeight);
  EXPECT_LE(textWidth, body->get_allocated_width());
  EXPECT_LE(textHeight, body->get_allocated_height()) << "no line is cut off";
}

TEST_F(SupportScreensTest, ARestyledBubbleIsMeasuredAgainAndAsBeforeOnceTheStyleGoes) {
  conversation_ = screenConversation("open", {screenMessage("m1", "inbound"), screenMessage("m2", "outbound")});
  SupportScreen& screen = openSupport();
  corvanta::test::settle();
  // Index 1 is the outbound message, so the row holds the user's bubble that the last restyle
  // below changes.
  Gtk::Widget* row = screen.messages().rowForIndex(1);
  ASSERT_NE(row, nullptr);
  // The bubbles keep what they measured while their style stays the same: a change of font or of
  // their edges must still reach their sizes.
  struct Size {
    int width = 0, height = 0;
  };
  // Asks for the natural width first and then for the height at that width, as height-for-width
  // layout does. A name that is found nowhere gives 0 by 0, which the check on the height catches.
  auto sizeOf = [&](const std::string& name) {
    Gtk::Widget* widget = find<SupportBubbleText>(*row, name);
    if (!widget) widget = find<Gtk::Box>(*row, name);
    Size size;
    if (!widget) return size;
    int minimum = 0, natural = 0;
    widget->get_preferred_width(minimum, size.width);
    widget->get_preferred_height_for_width(size.width, minimum, natural);
    size.height = natural;
    return size;
  };
  struct Restyle {
    const char* name;
    const char* css;
  };
  // Larger type, wider padding and a thicker border each change the size in another way, so a
  // remembered size has to depend on all of them.
  for (const Restyle& restyle : {Restyle{"support-bubble-body", "#support-bubble-body { font-size: 40px; }"},
                                 Restyle{"support-bubble-body", "#support-bubble-body { padding: 30px; }"},
                                 Restyle{"support-bubble-line", "#support-bubble-line { font-size: 40px; }"},
                                 Restyle{"support-bubble-user", "#support-bubble-user { border: 30px solid; }"}}) {
    SCOPED_TRACE(restyle.css);
    const Size before = sizeOf(restyle.name);
    ASSERT_GT(before.height, 0);
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(restyle.css);
    auto display = Gdk::Screen::get_default();
    // The added priority puts these rules above the program's own styles, so the restyle surely
    // takes effect.
    Gtk::StyleContext::add_provider_for_screen(display, provider, GTK_STYLE_PROVIDER_PRIORITY_USER + 10);
    corvanta::test::settle();
    const Size restyled = sizeOf(restyle.name);
    EXPECT_GT(restyled.width, before.width);
    EXPECT_GT(restyled.height, before.height);
    Gtk::StyleContext::remove_provider_for_screen(display, provider);
    corvanta::test::settle();
    // Back to the first size exactly: what was measured under the removed style must not be used
    // any further.
    const Size after = sizeOf(restyle.name);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
  }
}

TEST_F(SupportScreensTest, PollingRunsEveryTwentySecondsOnlyWhileTheApplicationIsInFront) {
  conversation_ = screenConversation("open", {screenMessage("m1", "inbound")});
  SupportScreen& screen = openSupport();
  corvanta::test::settle();  // the list binds its rows when it is first laid out
  // Compared below to show which rows a refresh makes: none for an unchanged conversation and one
  // for a single new message.
  const int made = screen.rowsMade();
  int reads = conversationReads_;
  // Moves the fake clock by one polling period, so no real time is spent waiting for it.
  advance(std::chrono::seconds(20));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return conversationReads_ > reads; }));
  settleNetwork();
  EXPECT_EQ(screen.rowsMade(), made) << "an unchanged conversation makes no row";

  lifecycle(platform::AppLifecycleState::paused);
  EXPECT_FALSE(screen.polling());
  reads = conversationReads_;
  // Three periods pass without a read; the network is then given time, so a late request would
  // still be counted.
  advance(std::chrono::seconds(60));
  settleNetwork();
  EXPECT_EQ(conversationReads_, reads);

  // Added while polling is stopped. The clock does not move after the return to the front, so the
  // message can only come from the refresh at that moment.
  conversation_["messages"].push_back(screenMessage("m2", "inbound"));
  lifecycle(platform::AppLifecycleState::resumed);
  EXPECT_TRUE(screen.polling());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return shows(screen.messages(), "text of m2"); }))
      << "a return to the front refreshes at once";
  EXPECT_EQ(screen.rowsMade(), made + 1) << "only the new message's row is made";

  // Popping the page has to end its timer too: three more periods bring no read.
  navigator_->pop();
  corvanta::test::drainMainLoop();
  reads = conversationReads_;
  advance(std::chrono::seconds(60));
  settleNetwork();
  EXPECT_EQ(conversationReads_, reads) << "no poll after the screen went";
}

TEST_F(SupportScreensTest, TheTelegramRouteNeedsAUserNameThatPassesTheCheck) {
  struct Case {
    std::string name;
    bool shown;
  };
  // One name passes; a space, a length of two, and characters such as a dot, a slash and a
  // question mark are each refused.
  for (const Case& c : {Case{"helpdesk", true}, Case{"help desk", false}, Case{"ab", false},
                        Case{"evil.example/x?", false}}) {
    supportUserName_ = c.name;
    restart();
    SupportScreen& screen = openSupport();
    // The wait is not asserted: for a good name it ends early, for the others it runs the full 300
    // milliseconds, after which the button must still be hidden.
    corvanta::test::runUntil([&] { return screen.telegramButton().get_visible(); }, std::chrono::milliseconds(300));
    EXPECT_EQ(screen.telegramButton().get_visible(), c.shown) << c.name;
    EXPECT_EQ(find<Gtk::Button>(screen, "support-route-telegram") != nullptr, c.shown) << c.name;
  }
}

TEST_F(SupportScreensTest, TheStatusLineAndTheSyncNoticeFollowTheConversation) {
  struct Case {
    SupportScreenJson conversation;
    std::string line;
    bool signInButton;
    bool resolvable;  // waiting for the user
  };
  auto target = screenConversation("waiting_support", {screenMessage("m1", "outbound")});
  target["target_hours"] = 24;
  auto expired = screenConversation("waiting_user", {screenMessage("m1", "inbound")});
  // The read succeeds here and the conversation itself reports the expired session, so the
  // messages stay and the notice appears beside them.
  expired["sync_error"] = "session_expired";
  const std::vector<Case> cases = {
      {target, "Waiting for support Our approximate response target is 24 hours; this is not guaranteed.", false, false},
      {screenConversation("waiting_support", {screenMessage("m1", "outbound")}), "Waiting for support", false, false},
      {expired, "Waiting for your reply", true, true},
  };
  for (const Case& c : cases) {
    conversation_ = c.conversation;
    restart();
    SupportScreen& screen = openSupport();
    auto* line = find<Gtk::Label>(screen, "support-status-line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->get_text(), c.line);
    EXPECT_EQ(find<Gtk::Button>(screen, "support-sign-in-again") != nullptr, c.signInButton);
    auto* resolve = find<Gtk::Button>(screen, "support-resolve");
    // The button may be missing or merely hidden when support has the next move, and this
    // expression takes both as not shown.
    EXPECT_EQ(resolve && resolve->is_visible() && shows(*resolve, "This is solved"), c.resolvable) << c.line;
  }
}

// The status line keeps its sizes between requests: they stay those of a note label with its text and
// style after the text changes, a restyle and the restyle's end.
TEST_F(SupportScreensTest, TheStatusLineAsksForTheSizesOfANoteLabelWithItsTextAndStyle) {
  conversation_ = screenConversation("waiting_support", {screenMessage("m1", "outbound")});
  SupportScreen& screen = openSupport();
  auto* line = find<Gtk::Label>(screen, "support-status-line");
  ASSERT_NE(line, nullptr);
  auto* twin = widgets::noteLabel(line->get_text());
  // The same name makes the same style rules apply to both labels; without it the restyle below
  // would reach only one of them.
  twin->set_name("support-status-line");
  auto* parent = dynamic_cast<Gtk::Box*>(line->get_parent());
  ASSERT_NE(parent, nullptr);
  // Placed in the same parent, so it inherits the same style and any difference in size comes from
  // the label itself.
  parent->pack_end(*twin, Gtk::PACK_SHRINK);
  twin->show();
  corvanta::test::drainMainLoop();
  // Compares minimum and natural sizes in three ways: the width, the height, and the height when
  // only 60 pixels are given, where the text has to wrap.
  auto sameSizes = [&](const std::string& when) {
    int lineMin = 0, lineNat = 0, twinMin = 0, twinNat = 0;
    line->get_preferred_width(lineMin, lineNat);
    twin->get_preferred_width(twinMin, twinNat);
    EXPECT_EQ(std::make_pair(lineMin, lineNat), std::make_pair(twinMin, twinNat)) << "width " << when;
    line->get_preferred_height(lineMin, lineNat);
    twin->get_preferred_height(twinMin, twinNat);
    EXPECT_EQ(std::make_pair(lineMin, lineNat), std::make_pair(twinMin, twinNat)) << "height " << when;
    line->get_preferred_height_for_width(60, lineMin, lineNat);
    twin->get_preferred_height_for_width(60, twinMin, twinNat);
    EXPECT_EQ(std::make_pair(lineMin, lineNat), std::make_pair(twinMin, twinNat)) << "height at 60 " << when;
  };
  sameSizes("at opening");

  conversation_ = screenConversation("waiting_user", {screenMessage("m1", "inbound")});
  screen.refresh();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return line->get_text() == "Waiting for your reply"; }));
  // The twin does not follow the conversation, so its text is set by hand before the two are
  // compared again.
  twin->set_text(line->get_text());
  corvanta::test::drainMainLoop();
  sameSizes("after the text changed");

  auto css = Gtk::CssProvider::create();
  // Font size, padding and letter spacing each change the size asked for, so sizes kept from
  // before would show up as a difference.
  css->load_from_data("#support-status-line { font-size: 23px; padding: 0 5px; letter-spacing: 2px; }");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css, GTK_STYLE_PROVIDER_PRIORITY_USER + 1);
  settleNetwork();  // a restyle reaches the widgets on the next frame
  sameSizes("restyled");
  Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), css);
  settleNetwork();
  sameSizes("after the restyle");
}

TEST_F(SupportScreensTest, AnExpiredSessionAtLoadShowsTheSignInNotice) {
  // Every read is refused, so there is no conversation to show and the notice takes the place of
  // the messages in the stage.
  conversationStatus_ = 401;
  SupportScreen& screen = openSupport();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return find<Gtk::Button>(screen.stage(), "support-sign-in-again"); }));
  EXPECT_TRUE(shows(screen.stage(), "Your sign-in has run out. Sign in again to keep this conversation going."));
}

// Opening "What is sent with this" leaves the window's smallest height as it was: the page scrolls
// the lines inside the window rather than making the window grow past the screen.
TEST_F(SupportScreensTest, OpeningWhatIsSentWithThisDoesNotRaiseTheWindowsSmallestHeight) {
  struct Case {
    const char* name;
    std::optional<SupportProblem> problem;
  };
  for (const Case& c : {Case{"problem report", SupportProblem::playback}, Case{"general", std::nullopt}}) {
    SupportScreen& screen = openSupport(c.problem, givenDiagnostics());
    corvanta::test::settle();
    engagement::DiagnosticsSummary* summary = nullptr;
    // Earlier screens stay on the navigator below the current one, so only a mapped summary is
    // taken.
    for (auto* found : all<engagement::DiagnosticsSummary>(screen))
      if (found->get_mapped()) summary = found;
    if (!summary) {
      // The general screen's live summary shows only once diagnostics are known.
      EXPECT_FALSE(c.problem) << c.name;
      // Only the general screen may end up here; the check above fails for a report without a
      // summary.
      continue;
    }
    int before = 0, natural = 0;
    window_->get_preferred_height(before, natural);
    // The minimum height is asked for before and after opening: the added lines may scroll within
    // the page but may not make the window need more room.
    summary->expander().set_expanded(true);
    corvanta::test::settle();
    ASSERT_FALSE(summary->lines().empty()) << c.name;
    int after = 0;
    window_->get_preferred_height(after, natural);
    EXPECT_EQ(after, before) << c.name;
    summary->expander().set_expanded(false);
    corvanta::test::settle();
  }
}

TEST_F(SupportScreensTest, AConversationWhoseMessagesAllFailedShowsTheEmptyState) {
  // A failed message in the conversation is not shown, so for the screen this conversation is as
  // good as empty.
  conversation_ = screenConversation("open", {screenMessage("m1", "outbound", "failed")});
  SupportScreen& screen = openSupport();
  EXPECT_TRUE(shows(screen, "What can we help with?"));
  EXPECT_FALSE(shows(screen.messages(), "text of m1"));

  // The help route opens help through the product targets.
  auto* help = find<Gtk::Button>(screen, "support-route-help");
  ASSERT_NE(help, nullptr);
  help->clicked();
  // Three pages are stacked: the label, the support screen and help. nameAt() counts from 0, so
  // help is at 2.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return navigator_->depth() == 3; }));
  EXPECT_NE(dynamic_cast<HelpScreen*>(navigator_->currentPage()), nullptr);
  EXPECT_EQ(navigator_->nameAt(2), "help");
}

TEST_F(SupportScreensTest, SigningOutWhileOpenClearsTheComposerAndDropsTheGivenDiagnostics) {
  conversation_ = screenConversation("open", {screenMessage("m1", "inbound")});
  SupportScreen& screen = openSupport(SupportProblem::sync, givenDiagnostics());
  ASSERT_FALSE(screen.composer().text().empty());
  // Runs in the background while the screen stays open, so the screen has to react to the account
  // going away.
  async::spawn(tasks_, container_->controller(authentication::authControllerProvider).signOut());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !screen.diagnosticsApply(); }));
  EXPECT_EQ(screen.composer().text(), "");
  EXPECT_EQ(screen.givenSummary(), nullptr);
}

TEST_F(SupportScreensTest, HelpReportsItsOpeningAndEachTopicOncePerScreen) {
  show();
  const std::size_t before = telemetry_->queuedCount();
  auto* help = Gtk::make_managed<HelpScreen>(*container_);
  navigator_->push(*help);
  corvanta::test::drainMainLoop();
  EXPECT_EQ(telemetry_->queuedCount(), before + 1) << "help_opened";
  // Three presses open, close and open the tile again: it ends open, so its answer can be read
  // below, and the topic is counted once in spite of two openings.
  for (int press = 0; press < 3; ++press) help->tile(HelpTopic::limits).row().clicked();
  EXPECT_EQ(telemetry_->queuedCount(), before + 2) << "help_topic once";
  EXPECT_TRUE(shows(help->tile(HelpTopic::limits), "• 1,000 tracks in one playlist"));
  EXPECT_TRUE(shows(help->tile(HelpTopic::limits), "• 20 chats in one shelf"));

  auto* again = Gtk::make_managed<HelpScreen>(*container_);
  navigator_->push(*again);
  corvanta::test::drainMainLoop();
  again->tile(HelpTopic::limits).row().clicked();
  // Two events came from the first screen and two more from this one, its opening and its topic.
  // What has been reported is remembered by screen, not for the whole run.
  EXPECT_EQ(telemetry_->queuedCount(), before + 4) << "a new screen reports its opening and the topic again";

  again->devicesButton().clicked();
  corvanta::test::drainMainLoop();
  EXPECT_NE(dynamic_cast<authentication::ActiveDevicesScreen*>(navigator_->currentPage()), nullptr);
  // Returns to the second help screen, whose privacy button is pressed next.
  navigator_->pop();
  again->privacyButton().clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !launcher_->launched.empty(); }));
  EXPECT_NE(launcher_->launched.back().find("/privacy"), std::string::npos);
}

// A question's row spans its tile, its chevron at the end side, and the answer starts where the
// question does, in both directions.
TEST_F(SupportScreensTest, AHelpQuestionSpansItsTileWithItsChevronAtTheEndAndItsAnswerUnderIt) {
  for (const std::string locale : {"en", "fa"}) {
    SCOPED_TRACE(locale);
    // The container is renewed with the window, so nothing carries over from the first language to
    // the second.
    restart();
    show(locale);
    auto* help = Gtk::make_managed<HelpScreen>(*container_);
    navigator_->push(*help);
    widgets::ExpandableTile& tile = help->tile(HelpTopic::devices);
    tile.setExpanded(true, false);
    corvanta::test::settle();
    Gtk::Widget* chevron = nullptr;
    for (auto* w : corvanta::test::descendants(tile.row()))
      if (dynamic_cast<Gtk::Image*>(w)) chevron = w;
    ASSERT_NE(chevron, nullptr);
    Gtk::Label* answer = find<Gtk::Label>(tile, "help-answer");
    ASSERT_NE(answer, nullptr);
    // Each widget's left and right edges in the tile.
    auto edges = [&](Gtk::Widget& w) {
      int x = 0, y = 0;
      // Positions are taken relative to the tile, so they hold wherever the page puts it.
      w.translate_coordinates(tile, 0, 0, x, y);
      return std::pair{x, x + w.get_allocated_width()};
    };
    const int width = tile.get_allocated_width();
    EXPECT_EQ(tile.row().get_allocated_width(), width);
    const auto [titleLeft, titleRight] = edges(tile.title());
    const auto [chevronLeft, chevronRight] = edges(*chevron);
    const auto [answerLeft, answerRight] = edges(*answer);
    // The inset is 16 pixels on either side. In a tile 600 wide, the English title starts at 16
    // and the chevron ends at 584; in Persian the title ends at 584 and the chevron starts at 16.
    if (locale == "en") {
      EXPECT_EQ(titleLeft, 16);
      EXPECT_EQ(chevronRight, width - 16);
      EXPECT_EQ(answerLeft, titleLeft);
    } else {
      EXPECT_EQ(titleRight, width - 16);
      EXPECT_EQ(chevronLeft, 16);
      EXPECT_EQ(answerRight, titleRight);
    }
    EXPECT_TRUE(help->devicesButton().get_mapped());
  }
}

class HelpRealPointerTest : public SupportScreensTest {
 protected:
  void SetUp() override {
    // Skipping leaves SetUp at once, so there is neither a container nor a window. googletest
    // still runs TearDown, which copes because resetting an empty pointer does nothing.
    if (!corvanta::test::realPointerAvailable()) GTEST_SKIP() << "runs on a display of its own";
    SupportScreensTest::SetUp();
  }
  static bool expandedForAssistiveTechnology(widgets::ExpandableTile& tile) {
    // The returned state set is a new reference, so it has to be released here.
    AtkStateSet* states = atk_object_ref_state_set(gtk_widget_get_accessible(GTK_WIDGET(tile.row().gobj())));
    const bool expandable = atk_state_set_contains_state(states, ATK_STATE_EXPANDABLE);
    const bool expanded = atk_state_set_contains_state(states, ATK_STATE_EXPANDED);
    g_object_unref(states);
    // Checked at each call, since a row has to be announced as expandable whether it is open or
    // closed.
    EXPECT_TRUE(expandable);
    return expanded;
  }
  // A key typed on the keyboard: the window's key bindings know keys by their hardware code.
  void type(guint keyval) {
    // A press and its release, as from a real keyboard, because some actions come only with the
    // release.
    for (GdkEventType event : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      corvanta::test::sendKeyEvent(*window_, event, keyval, corvanta::test::keycodeOf(keyval));
    corvanta::test::settle();
  }
};

// A question opens under a press of the mouse, and Space and Enter close and open it from the
// keyboard; its topic is reported the first time only. Tab goes from question to question, over
// an open answer too.
TEST_F(HelpRealPointerTest, AQuestionOpensUnderThePointerAndTheKeysAndTabGoesFromQuestionToQuestion) {
  show();
  auto* help = Gtk::make_managed<HelpScreen>(*container_);
  navigator_->push(*help);
  corvanta::test::settle();
  // Taken after the page has reported its own opening, so any increase from here on comes from
  // topics.
  const std::size_t opened = telemetry_->queuedCount();
  widgets::ExpandableTile& limits = help->tile(HelpTopic::limits);
  EXPECT_FALSE(shows(*help, "• 20 chats in one shelf"));
  EXPECT_FALSE(expandedForAssistiveTechnology(limits));

  ASSERT_TRUE(corvanta::test::clickWithPointer(limits.row()));
  EXPECT_TRUE(corvanta::test::runUntil([&] { return shows(*help, "• 20 chats in one shelf"); }));
  EXPECT_TRUE(shows(*help, "Yes. One account can hold:"));
  EXPECT_TRUE(expandedForAssistiveTechnology(limits));
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(limits.row().gobj()))),
               "Is there a limit to what I can add?");
  EXPECT_EQ(telemetry_->queuedCount(), opened + 1);

  ASSERT_TRUE(corvanta::test::holdKeyboard(*window_));
  // The click has to leave the keyboard on the row, or the keys typed below would go elsewhere.
  ASSERT_TRUE(limits.row().has_focus());
  type(GDK_KEY_space);
  EXPECT_TRUE(corvanta::test::runUntil([&] { return !shows(*help, "• 20 chats in one shelf"); }));
  EXPECT_FALSE(expandedForAssistiveTechnology(limits));
  type(GDK_KEY_Return);
  EXPECT_TRUE(corvanta::test::runUntil([&] { return shows(*help, "• 20 chats in one shelf"); }));
  // The tile was opened twice and closed once since the count was taken, yet only the first
  // opening was reported.
  EXPECT_EQ(telemetry_->queuedCount(), opened + 1) << "help_topic once";

  // An open answer is no stop of its own.
  help->tile(kHelpTopics[0]).row().grab_focus();
  // Moves the focus as Tab does, once for each question. The tile opened above is still open, so a
  // stop inside its answer would break the sequence.
  for (std::size_t i = 1; i < std::size(kHelpTopics); ++i) {
    window_->child_focus(Gtk::DIR_TAB_FORWARD);
    EXPECT_EQ(window_->get_focus(), &help->tile(kHelpTopics[i]).row()) << helpTopicId(kHelpTopics[i]);
  }
}

// ---- the product targets ----

class ProductTargetTest : public SupportScreensTest {
 protected:
  void SetUp() override {
    SupportScreensTest::SetUp();
    server_.on("GET", "/api/v1/engagement/feedback", ScriptedResponse::json(200, R"({"items":[]})"));
    server_.on("GET", "/api/v1/engagement/roadmap",
               ScriptedResponse::json(200, R"({"items":[{"id":"r1","title":"Lyrics","status":"planned"}]})"));
    server_.on("GET", "/api/v1/engagement/announcements",
               ScriptedResponse::json(200, R"({"items":[{"id":"B","title":"Corvanta 1.1","body":"x",)"
                                           R"("category":"release","published_at":"2026-11-20T10:00:00Z"}]})"));
    server_.on("GET", "/api/v1/engagement/preferences", ScriptedResponse::json(200, "{}"));
  }

  // Starts openTarget from the first page; true once it has ended.
  std::shared_ptr<bool> open(ProductTarget target, engagement::ProductTargetOptions options = {}) {
    // Shared with the task, which may still be running when the caller has dropped its copy, as in
    // the announcement test.
    auto ended = std::make_shared<bool>(false);
    // The lambda captures nothing and takes all it needs as parameters. Those are copied into the
    // coroutine's frame, while captures would be gone with the temporary lambda once this
    // statement ends.
    async::spawn(tasks_, [](Gtk::Widget* context, engagement::FeedbackSheetHost host, ProductTarget target,
                    engagement::ProductTargetOptions options, std::shared_ptr<bool> ended) -> async::Task<void> {
      // Goes on only after the opened page has been left, so the flag tells whether the target is
      // still open.
      co_await engagement::openTarget(*context, host, target, std::move(options));
      *ended = true;
    }(page_, host(), target, std::move(options), ended));
    return ended;
  }
  std::string currentScreen() { return container_->read(navigation::currentScreenProvider); }
};

TEST_F(ProductTargetTest, EachTargetPushesItsPageUnderItsNameAndGivesTheCurrentScreenBack) {
  struct Case {
    ProductTarget target;
    std::optional<std::string> id;
    std::string name;
    std::function<bool(Gtk::Widget*)> isPage;
  };
  // The same target leads to different pages by its id: "r1" opens the request's own page, while
  // "gone" falls back to the roadmap. An unknown release note falls back to the history in the
  // same way.
  const std::vector<Case> cases = {
      {ProductTarget::request, std::nullopt, "request",
       [](Gtk::Widget* w) { return dynamic_cast<engagement::MyRequestsScreen*>(w) != nullptr; }},
      {ProductTarget::roadmap, std::nullopt, "roadmap",
       [](Gtk::Widget* w) { return dynamic_cast<engagement::RoadmapScreen*>(w) != nullptr; }},
      {ProductTarget::roadmap, "r1", "roadmap",
       [](Gtk::Widget* w) { return dynamic_cast<engagement::RequestDetailScreen*>(w) != nullptr; }},
      {ProductTarget::roadmap, "gone", "roadmap",
       [](Gtk::Widget* w) { return dynamic_cast<engagement::RoadmapScreen*>(w) != nullptr; }},
      {ProductTarget::releaseNote, "gone", "release_note",
       [](Gtk::Widget* w) { return dynamic_cast<engagement::ReleaseHistoryScreen*>(w) != nullptr; }},
      {ProductTarget::support, std::nullopt, "support",
       [](Gtk::Widget* w) { return dynamic_cast<SupportScreen*>(w) != nullptr; }},
      {ProductTarget::help, std::nullopt, "help",
       [](Gtk::Widget* w) { return dynamic_cast<HelpScreen*>(w) != nullptr; }},
      {ProductTarget::productHub, std::nullopt, "product_hub",
       [](Gtk::Widget* w) { return dynamic_cast<engagement::ProductHubScreen*>(w) != nullptr; }},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.id.value_or("-"));
    // Sets a known name first, so that the name given back after the pop can be told from the
    // target's own.
    container_->controller(navigation::currentScreenProvider).show("home");
    engagement::ProductTargetOptions options;
    options.id = c.id;
    auto ended = open(c.target, options);
    ASSERT_TRUE(corvanta::test::runUntil([&] { return navigator_->depth() == 2; }));
    EXPECT_TRUE(c.isPage(navigator_->currentPage()));
    EXPECT_EQ(navigator_->nameAt(1), c.name);
    EXPECT_EQ(currentScreen(), c.name);
    // While the page is open the call has not returned; it ends only after the pop below.
    EXPECT_FALSE(*ended);
    navigator_->pop();
    ASSERT_TRUE(corvanta::test::runUntil([&] { return *ended; }));
    EXPECT_EQ(currentScreen(), "home");
  }
}

TEST_F(ProductTargetTest, AKnownAnnouncementOpensItsSheetWithoutChangingTheCurrentScreen) {
  show();
  engagement::ProductTargetOptions options;
  options.id = "B";
  open(ProductTarget::releaseNote, options);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return find<engagement::WhatsNewSheet>(*navigator_) != nullptr; }));
  // The sheet lies over the first page and is no page itself, so the depth stays 1 and the current
  // screen keeps its name.
  EXPECT_EQ(navigator_->depth(), 1);
  EXPECT_EQ(currentScreen(), "home");
}

TEST_F(ProductTargetTest, ASupportProblemGetsFreshDiagnosticsNamedAfterItsScreen) {
  struct Case {
    support::SupportProblem problem;
    std::string screen;
  };
  show();
  // Here no diagnostics are handed in: opening the target makes them and names the screen after
  // the problem, "player" for playback and "library" for sync.
  for (const Case& c : {Case{SupportProblem::playback, "player"}, Case{SupportProblem::sync, "library"}}) {
    engagement::ProductTargetOptions options;
    options.problem = c.problem;
    options.rootNavigator = true;
    auto ended = open(ProductTarget::support, options);
    ASSERT_TRUE(corvanta::test::runUntil([&] { return navigator_->depth() == 2; }));
    auto* screen = dynamic_cast<SupportScreen*>(navigator_->currentPage());
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->givenSummary(), nullptr);
    EXPECT_TRUE(hasSupportLine(screen->givenSummary()->lines(), "screen: " + c.screen));
    screen->composer().setText("");
    navigator_->pop();
    ASSERT_TRUE(corvanta::test::runUntil([&] { return *ended; }));
  }
}

TEST_F(ProductTargetTest, TheHubShowsTheCommunityOnlyWithOfficialPlacesAndTheDoorCardOpensIt) {
  show();
  auto* hub = Gtk::make_managed<engagement::ProductHubScreen>(host());
  navigator_->push(*hub);
  // The community part is missing both before the answer and after an empty one, so the check
  // waits until the answer has had time to arrive.
  settleNetwork();
  EXPECT_EQ(hub->community(), nullptr);
  navigator_->pop();

  server_.on("GET", "/api/v1/directory/official",
             ScriptedResponse::json(200, R"({"group":"corvanta","channel":{"id":"c","username":"news"}})"));
  // The first hub has already loaded the empty answer, and the provider would go on giving it
  // without this.
  container_->invalidate(directory::officialPlacesProvider);
  auto* card = Gtk::make_managed<engagement::IdeasDoorCard>(host());
  // The card takes the place of the first page, so the depth is 1 and the hub it opens makes it 2.
  navigator_->replaceFirst(*card);
  corvanta::test::drainMainLoop();
  card->row().clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return navigator_->depth() == 2; }));
  auto* opened = dynamic_cast<engagement::ProductHubScreen*>(navigator_->currentPage());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(navigator_->nameAt(1), "product_hub");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return opened->community() != nullptr; }));
  EXPECT_TRUE(shows(*opened, "Community"));
}

// Pictures of the screens for review, in both languages and themes; only with CORVANTA_GALLERY_DIR.
GALLERY_F(ProductTargetTest, Gallery) {
  const char* dir = corvanta::test::galleryDir();
  auto closed = screenConversation("closed", {screenMessage("m1", "outbound"), screenMessage("m2", "inbound")});
  // A long message in each direction, one of them right to left.
  auto longAnswer = screenMessage("m3", "inbound");
  longAnswer["body"] =
      "سلام، فهرست پخش شما دوباره همگام شد. اگر پوشه‌ای هنوز خالی است، برنامه را ببندید و دوباره باز کنید؛ "
      "اگر مشکل ماند، همین‌جا بنویسید تا بررسی کنیم.";
  auto longQuestion = screenMessage("m4", "outbound");
  longQuestion["body"] =
      "The playlist stopped syncing after I added a folder with a few hundred videos, and the newest ones never show up.";
  auto chat = screenConversation("waiting_support",
                                 {screenMessage("m1", "outbound"), screenMessage("m2", "inbound"), longAnswer, longQuestion});
  chat["target_hours"] = 24;
  for (const std::string locale : {"en", "fa"}) {
    for (const bool dark : {false, true}) {
      // With this a name such as "support_empty" becomes "support_empty_fa_dark.png". Each of the
      // four passes saves nine pictures, 36 in all, and the suffix keeps them apart.
      const std::string suffix = "_" + locale + (dark ? "_dark" : "_light") + ".png";
      auto draw = [&](Gtk::Widget& page, const std::string& name) {
        navigator_->push(page);
        settleNetwork();
        corvanta::test::renderWidget(*window_)->save(std::string(dir) + "/" + name + suffix, "png");
      };
      struct State {
        std::string name;
        SupportScreenJson conversation;
        int postStatus;
        bool offline;
        std::optional<SupportProblem> problem;
      };
      // The chat state answers its post with 503, so its picture includes a message that was not
      // sent.
      for (const State& state : {State{"support_empty", nullptr, 201, false, std::nullopt},
                                 State{"support_chat", chat, 503, false, std::nullopt},
                                 State{"support_closed", closed, 201, false, std::nullopt},
                                 State{"support_offline_problem", nullptr, 201, true, SupportProblem::playback}}) {
        // Set before restart() and show(), because the new container looks at offline_ when it is
        // built and loads the conversation when the screen opens.
        conversation_ = state.conversation;
        postStatus_ = state.postStatus;
        offline_ = state.offline;
        restart();
        // Each picture starts from its own conversation: the message that failed to send in an
        // earlier one stays in the stored outbox and would show in every picture after it.
        ASSERT_TRUE(corvanta::test::runTask(SupportCacheStore(prefs_).eraseExcept({})).ok());
        show(locale, dark);
        corvanta::test::showAtDesktopSize(*window_);
        auto* screen = Gtk::make_managed<SupportScreen>(host(), state.problem, givenDiagnostics());
        navigator_->push(*screen);
        settleNetwork();
        if (state.name == "support_chat") {
          screen->composer().setText("Is this fixed?");
          screen->send();
          // On its way: laid out and drawn before the service answers.
          gtk_container_check_resize(GTK_CONTAINER(window_->gobj()));
          corvanta::test::renderWidget(*window_)->save(std::string(dir) + "/support_sending" + suffix, "png");
          // Lets the 503 arrive, so the picture after this one shows the failed entry and no
          // longer the message on its way.
          settleNetwork();
        }
        corvanta::test::renderWidget(*window_)->save(std::string(dir) + "/" + state.name + suffix, "png");
        if (state.name == "support_empty") {
          // A draft longer than the composer's four lines scrolls inside it.
          screen->composer().setText(
              "The playlist stopped syncing after I added a folder with a few hundred videos. The newest ones never "
              "show up, the older ones play, and signing out and in again changed nothing. It started last week, "
              "after the update; the folder is shared from my phone, and the phone shows every video in it. Could "
              "you look at my account? I can send the folder's name and a screenshot of the library.");
          settleNetwork();
          corvanta::test::renderWidget(*window_)->save(std::string(dir) + "/support_long_draft" + suffix, "png");
        }
        screen->composer().setText("");
      }
      conversationStatus_ = 401;
      // The last state above ran offline, and without this the expired session would never be
      // asked about.
      offline_ = false;
      restart();
      ASSERT_TRUE(corvanta::test::runTask(SupportCacheStore(prefs_).eraseExcept({})).ok());
      show(locale, dark);
      corvanta::test::showAtDesktopSize(*window_);
      draw(*Gtk::make_managed<SupportScreen>(host()), "support_expired");
      // Set back before the next pass, whose reads would otherwise be refused as well.
      conversationStatus_ = 200;
      auto* help = Gtk::make_managed<HelpScreen>(*container_);
      help->tile(HelpTopic::limits).setExpanded(true, false);
      draw(*help, "help");
      draw(*Gtk::make_managed<engagement::ProductHubScreen>(host()), "product_hub");
    }
  }
}

}  // namespace
}  // namespace corvanta::support
