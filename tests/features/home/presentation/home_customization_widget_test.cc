// The shelf manager as a real GTK page over the real layout and library controllers and a loopback
// service; the shelf editors are the test's.

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <nlohmann/json.hpp>

#include "app/theme/theme_applier.h"
#include "app/widgets/navigator.h"
#include "app/widgets/reorderable_list.h"
#include "app/widgets/snack_bar.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "core/widgets/virtual_list.h"
#include "features/authentication/data/session_store.h"
#include "features/home/application/home_layout_controller.h"
#include "features/home/application/home_layout_requests.h"
#include "features/home/application/home_layout_store.h"
#include "features/home/application/home_store.h"
#include "features/home/presentation/channel_selection_sheet.h"
#include "features/home/presentation/first_run_picker.h"
#include "features/home/presentation/home_customization_screen.h"
#include "features/home/presentation/shelf_customization_rows.h"
#include "features/library/presentation/library_states.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/application/library_test_support.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/support/accessible_reading.h"
#include "tests/support/temp_dir.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::home {
namespace {

using corvanta::test::ScriptedResponse;

// The texts stay in a function static, so the tests can keep using the reference.
const l10n::AppLocalizations& managerTexts() {
  static auto texts = l10n::lookupAppLocalizations("en");
  return *texts;
}

// A coroutine that finishes without waiting, so resolving the signed-in user adds no delay to the
// page's load.
async::Task<std::optional<std::string>> managerUser() { co_return std::optional<std::string>("u1"); }

// Builds the service's answer, with positions taken from the order of the vector. `extra` is raw
// JSON for further members and needs no leading comma.
std::string managerLayout(const std::vector<std::pair<std::string, bool>>& shelves, int maxEnabled = 5,
                          const std::string& extra = "") {
  nlohmann::json body = {{"version", "v1"}, {"max_enabled", maxEnabled}, {"shelves", nlohmann::json::array()}};
  for (std::size_t i = 0; i < shelves.size(); ++i)
    body["shelves"].push_back({{"key", shelves[i].first}, {"enabled", shelves[i].second}, {"position", i}});
  std::string out = body.dump();
  // The last character of the dump is the closing brace, so inserting at size - 1 puts the members
  // inside the object: {"a":1} with "b":2 becomes {"a":1,"b":2}.
  if (!extra.empty()) out.insert(out.size() - 1, "," + extra);
  return out;
}

// Shows the shelf manager over a server that answers layout changes with what it was sent, so a
// change travels from the widget through the controller to the service and back. The editors are
// replaced by callbacks that record their calls in created_ and edits_.
class HomeCustomizationWidgetTest : public library::test::LibraryTest {
 protected:
  // The validators and the current directories are kept outside the fixture, so they are set here
  // and put back in the destructor; otherwise one test's layout state could reach the next.
  HomeCustomizationWidgetTest() {
    forgetHomeLayoutValidators();
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir_.path()));
    // The service keeps what it is sent.
    server_.onHandler("PUT", api("/account/home-layout"), [this](const corvanta::test::RecordedRequest& request) {
      // The answer numbers the shelves by their place in the array and adds the limit, so it is a
      // full layout in the order the client sent.
      auto body = nlohmann::json::parse(request.body);
      for (std::size_t i = 0; i < body["shelves"].size(); ++i) body["shelves"][i]["position"] = i;
      body["max_enabled"] = maxEnabled_;
      return ScriptedResponse::json(200, body.dump());
    });
  }
  // The page goes before the directories are reset, so that nothing it still has pending runs
  // against other directories than the test's.
  ~HomeCustomizationWidgetTest() override {
    window_.reset();
    corvanta::test::drainMainLoop();
    storage::AppDirectories::resetCurrent();
    forgetHomeLayoutValidators();
  }

  // The limit is also stored in the fixture, because the PUT handler reads it when a request
  // comes; the loaded and the saved layout then agree on it.
  void serveLayout(const std::vector<std::pair<std::string, bool>>& shelves, int maxEnabled = 5) {
    maxEnabled_ = maxEnabled;
    server_.on("GET", api("/account/home-layout"), ScriptedResponse::json(200, managerLayout(shelves, maxEnabled)));
  }

  HomeCustomizationScreen& showManager(int width = 800) {
    // The container is made once per test, so later calls show a new page over the same providers
    // and the state they have already loaded. Routes for the first load must be served before the
    // first call.
    if (!container_) {
      std::vector<state::Override> overrides{
          authentication::signedInUserIdResolverProvider.overrideWithValue(storage::UserIdResolver(managerUser)),
          homeLayoutStoreProvider.overrideWithValue(std::make_shared<HomeLayoutStore>(prefs_)),
          homeStoreProvider.overrideWithValue(std::make_shared<HomeStore>(prefs_)),
      };
      for (auto& wired : libraryOverrides()) overrides.push_back(std::move(wired));
      container_ = std::make_unique<state::ProviderContainer>(std::move(overrides));
      // Holds a listener on the library controller from the container's creation on, so it stays
      // in use while one page is gone and the next not yet built.
      subscription_ = container_->listen(library::libraryControllerProvider(kUser), [](const auto&) {});
    }
    // The old page is destroyed and its pending work run before the new one is built. Pointers
    // from an earlier call, screen_ and host_ among them, are dead from here until they are set
    // again below.
    window_.reset();
    corvanta::test::drainMainLoop();
    HomeCustomizationCallbacks callbacks;
    callbacks.createShelf = [this]() -> async::Task<void> {
      // The callbacks finish without suspending, so a test sees the record soon after the click.
      ++created_;
      co_return;
    };
    callbacks.editPersonalShelf = [this](telegram_sources::TelegramSourceGroup group) -> async::Task<void> {
      // The prefixes "group " and "playlists " let a test tell which of the two editors was asked
      // for, not just for which shelf.
      edits_.push_back("group " + group.id());
      co_return;
    };
    callbacks.editPlaylistShelf = [this](std::string key) -> async::Task<void> {
      edits_.push_back("playlists " + key);
      co_return;
    };
    screen_ = Gtk::make_managed<HomeCustomizationScreen>(*container_, kUser, std::move(callbacks));
    host_ = Gtk::make_managed<widgets::OverlayHost>();
    host_->add(*screen_);
    window_ = corvanta::test::showInWindow(*host_, width, 800);
    // The page depends on three separate loads: the library, the layout and the uncertain-audio
    // setting. Waiting for just one would let a test act on a half-filled page.
    corvanta::test::runUntil([&] {
      return hasState() && !container_->read(homeLayoutControllerProvider).isLoading() &&
             container_->read(showUnknownHomeAudioProvider(kUser)).hasValue();
    });
    corvanta::test::settle();
    return *screen_;
  }

  // The row of `key`, scrolled into view first (rows exist only near the view).
  ShelfCustomizationRow* row(const std::string& key) {
    // A shelf's place in the layout is also its index in the list. The result is null for a row
    // that does not exist, and it should be fetched again after a layout change, since the list
    // may have built new rows.
    const auto keys = shownKeys();
    const auto it = std::find(keys.begin(), keys.end(), key);
    if (it != keys.end() && screen_->list()) {
      // Scrolls without animation, so after settling the row is already there to be found by name.
      screen_->list()->scrollToIndex(static_cast<std::size_t>(it - keys.begin()), widgets::ScrollAlign::Nearest, false);
      corvanta::test::settle();
    }
    return dynamic_cast<ShelfCustomizationRow*>(corvanta::test::findByName(*screen_, "home-shelf-row-" + key));
  }
  std::vector<std::string> shownKeys() {
    std::vector<std::string> keys;
    // The order is read from the layout controller, not from the widgets, and the layout must have
    // loaded, since the value is used without a null check.
    for (const auto& shelf : container_->read(homeLayoutControllerProvider).valueOrNull()->shelves) keys.push_back(shelf.key);
    return keys;
  }
  std::string snackText() {
    auto* view = host_->messenger().currentView();
    if (!view) return {};
    // Takes the first label with text in the snack bar; with no snack bar showing the result is
    // empty, which the tests use to mean that nothing was said.
    for (auto* w : corvanta::test::descendants(*view))
      if (auto* label = dynamic_cast<Gtk::Label*>(w); label && !label->get_text().empty()) return label->get_text();
    return {};
  }
  void clearSnack() {
    host_->messenger().hideCurrent();
    // Hiding may take some time. Waiting until no view is left keeps the next check from reading
    // the old message.
    corvanta::test::runUntil([&] { return host_->messenger().currentView() == nullptr; });
  }
  // Drags the row at `from` to just below the row at `below` through the list's reorderer.
  void dragRow(std::size_t from, std::size_t below) {
    // The positions below come from the rows' allocations, so the layout has to be finished first.
    // Both rows must also be near the view, as the list has widgets only for those.
    corvanta::test::settle();
    auto* list = screen_->list();
    ASSERT_NE(list, nullptr);
    auto* source = list->rowForIndex(from);
    auto* target = list->rowForIndex(below);
    ASSERT_TRUE(source && target);
    int x = 0, y = 0, tx = 0, ty = 0;
    source->translate_coordinates(*list, 10, 10, x, y);
    // Both points are turned into the list's coordinates. The target is 2 pixels above the row's
    // lower edge, in its lower half, so the drop lands after that row and not before it.
    target->translate_coordinates(*list, 10, target->get_allocated_height() - 2, tx, ty);
    screen_->reorderer()->startDrag(from, y);
    screen_->reorderer()->moveTo(ty);
    screen_->reorderer()->drop();
    corvanta::test::settle();
  }

  // dir_ has to stay above prefs_: members are initialized in the order of declaration, and prefs_
  // opens a file inside dir_.
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("prefs.json"));
  int maxEnabled_ = 5;
  std::unique_ptr<Gtk::Window> window_;
  widgets::OverlayHost* host_ = nullptr;
  HomeCustomizationScreen* screen_ = nullptr;
  int created_ = 0;
  std::vector<std::string> edits_;
};

TEST_F(HomeCustomizationWidgetTest, TheCreateButtonTakesItsFormFromTheWidth) {
  serveLayout({{"recent", true}});
  struct Case {
    int width;
    CreateShelfButtonForm form;
  };
  // One width for each form; 700 and 720 lie on either side of the change to the app bar.
  for (const Case& c : {Case{700, CreateShelfButtonForm::extended}, Case{720, CreateShelfButtonForm::appBar},
                        Case{350, CreateShelfButtonForm::round}}) {
    auto& screen = showManager(c.width);
    EXPECT_EQ(screen.createButtonForm(), c.form) << c.width;
    auto* button = dynamic_cast<Gtk::Button*>(corvanta::test::findByName(screen, "create-shelf-button"));
    ASSERT_EQ(button, screen.createButton()) << c.width;
    EXPECT_TRUE(button->is_visible()) << c.width;
    // The text can be a label inside the button, which may be present but hidden, or the button's
    // own label. Both are looked at, and only the round form may show neither.
    const bool labelled = corvanta::test::findLabel(*button, managerTexts().createSourceGroup()) != nullptr &&
                          corvanta::test::findLabel(*button, managerTexts().createSourceGroup())->is_visible();
    EXPECT_EQ(labelled || button->get_label() == managerTexts().createSourceGroup(), c.form != CreateShelfButtonForm::round)
        << c.width;
    // The list has a threshold of its own: at 700 and 720 it is not compact, at 350 it is.
    EXPECT_EQ(screen.listCompact(), c.width < 640) << c.width;
    button->clicked();
    corvanta::test::settle();
  }
  // The callback count runs across the three pages, so each form of the button has started the
  // creation once.
  EXPECT_EQ(created_, 3);
}

TEST_F(HomeCustomizationWidgetTest, AtTheLimitTheSwitchStaysOffAndASuccessIsAnnounced) {
  // Two shelves are on and the limit is 2, so there is no room for a third.
  serveLayout({{"recent", true}, {"saved", true}, {"favorites", false}}, 2);
  showManager();
  row("favorites")->visibility().set_active(true);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(), managerTexts().shelfEnabledLimit(2));
  corvanta::test::settle();
  // The row is fetched again, so this reads the switch as it stands after the refusal. That no PUT
  // was sent shows the limit is applied before the service is asked.
  EXPECT_FALSE(row("favorites")->visibility().get_active());
  EXPECT_EQ(count("PUT", "/account/home-layout"), 0u);

  row("saved")->visibility().set_active(false);
  // Waits for the request and the announcement together, because the announcement belongs to a
  // change that went through. One shelf of at most two is left on.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return count("PUT", "/account/home-layout") == 1 && !screen_->announced().empty(); }));
  EXPECT_EQ(screen_->announced(), managerTexts().shelfEnabledCount(1, 2));
}

// Return on a shelf's switch turns it, and the list is built again from the stored layout: the
// keyboard stays on that shelf's switch.
TEST_F(HomeCustomizationWidgetTest, TurningASwitchByKeyboardKeepsTheFocusOnIt) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  serveLayout({{"recent", true}, {"saved", true}, {"favorites", false}});
  showManager();
  ASSERT_TRUE(corvanta::test::holdKeyboard(*window_));
  // "favorites" starts off, so the first Return turns it on and the second turns it off again;
  // both directions rebuild the list.
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    // This reference is good only until the key press changes the layout, which is why the row is
    // looked up again for the comparison below.
    Gtk::Widget& control = row("favorites")->visibility();
    control.grab_focus();
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      corvanta::test::sendKeyEvent(*window_, type, GDK_KEY_Return, corvanta::test::keycodeOf(GDK_KEY_Return), 0);
    // Index 2 is "favorites", whose place does not change when it is switched. Waiting on the
    // stored layout makes sure the rebuild was set off before the focus is examined.
    ASSERT_TRUE(corvanta::test::runUntil([&] {
      const auto* layout = container_->read(homeLayoutControllerProvider).valueOrNull();
      return layout && layout->shelves.size() == 3 && layout->shelves[2].enabled == on;
    }));
    corvanta::test::settle();
    Gtk::Widget* focus = window_->get_focus();
    ASSERT_NE(focus, nullptr) << "nothing has the focus";
    // Compares with the switch that is in the list now, so focus left on a widget of the earlier
    // build does not pass.
    EXPECT_EQ(focus, static_cast<Gtk::Widget*>(&row("favorites")->visibility()))
        << focus->get_name() << " in " << (focus->get_parent() ? std::string(focus->get_parent()->get_name()) : "");
    EXPECT_TRUE(focus->get_is_drawable());
    EXPECT_TRUE(focus->has_visible_focus());
  }
}

// The list is named by its heading and its rows, and the uncertain-audio switch, are read with the
// line they show under their names.
TEST_F(HomeCustomizationWidgetTest, TheListAndItsRowsReadAsTheyShow) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  serveLayout({{"recent", true}, {"saved", true}, {"favorites", false}});
  showManager();
  const auto texts = l10n::lookupAppLocalizations("en");
  widgets::VirtualList* list = screen_->list();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(corvanta::test::readingOf(*list), "list '" + texts->manageShelves() + "'");
  ShelfCustomizationRow* favorites = row("favorites");
  ASSERT_NE(favorites, nullptr);
  ASSERT_NE(favorites->subtitleLabel(), nullptr);
  const std::string line = favorites->subtitleLabel()->get_text();
  // A reading is the role, the name in quotes and then the description, here the row's subtitle
  // line.
  EXPECT_EQ(corvanta::test::readingOf(favorites->visibility()),
            "toggle button '" + favorites->values().title + "' " + line);
  // The row a reader is told of as the list's cursor comes to it.
  ASSERT_TRUE(corvanta::test::holdKeyboard(*window_));
  // Starts listening before the cursor moves, otherwise the row told of would be missed.
  corvanta::test::CursorRowsTold told(static_cast<Gtk::Widget&>(*list));
  list->grab_focus();
  list->setCursor(2);
  corvanta::test::settle();
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(corvanta::test::readingOf(told.last()), "list item '" + favorites->values().title + "' " + line);
  told.stop();
  auto* toggle = corvanta::test::findByName(*screen_, "show-unknown-audio-switch");
  ASSERT_NE(toggle, nullptr);
  const std::string uncertain = corvanta::test::readingOf(*toggle);
  // rfind with position 0 tests for a prefix: the reading must begin with the name and
  // description, and whatever follows them is left open.
  EXPECT_EQ(uncertain.rfind("toggle button '" + texts->showUnknownAudioOnHome() + "' " +
                                texts->showUnknownAudioOnHomeDescription(), 0),
            0u)
      << uncertain;
}

TEST_F(HomeCustomizationWidgetTest, OfflineEveryLayoutChangeIsRefusedButUnknownAudioIsStored) {
  serveLayout({{"recent", true}, {"saved", true}, {"favorites", false}});
  showManager();
  // The connection is lost after the page has loaded, so there is a layout on screen to change and
  // to fall back to.
  goOffline();
  corvanta::test::settle();
  const auto before = shownKeys();
  // A switch, a move button and a drag reach the layout by different ways, and each has to be
  // refused. The rows are looked up when a lambda runs, not here, so no pointer outlives a
  // rebuild.
  std::vector<std::function<void()>> changes{
      [&] { row("favorites")->visibility().set_active(true); },
      [&] { row("recent")->downButton().clicked(); },
      [&] { dragRow(0, 2); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    changes[i]();
    ASSERT_TRUE(corvanta::test::runUntil([&] { return !snackText().empty(); })) << i;
    EXPECT_EQ(snackText(), managerTexts().offlineChangeNotSaved()) << i;
    EXPECT_EQ(shownKeys(), before) << i;
    // Without this the next round's wait would end at once on the message of the round before.
    clearSnack();
  }
  EXPECT_FALSE(row("favorites")->visibility().get_active());
  EXPECT_EQ(count("PUT", "/account/home-layout"), 0u);

  auto* toggle = dynamic_cast<Gtk::Switch*>(corvanta::test::findByName(*screen_, "show-unknown-audio-switch"));
  ASSERT_NE(toggle, nullptr);
  // With nothing stored yet, the setting counts as on, so turning it off is a real change.
  EXPECT_TRUE(toggle->get_active());
  toggle->set_active(false);
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    const auto* value = container_->read(showUnknownHomeAudioProvider(kUser)).valueOrNull();
    return value && !*value;
  }));
  // The setting is kept on the device under a key that ends in the user id, which is why it works
  // without a connection and shows no message.
  EXPECT_EQ(prefs_->getBool(std::string(HomeStore::kUnknownAudioPrefix) + kUser), false);
  EXPECT_EQ(snackText(), "");
}

TEST_F(HomeCustomizationWidgetTest, PersonalAndPlaylistShelvesOfferTheirEditors) {
  // Three groups with different outcomes: "c1" has three chats, "pl" holds playlists, and "tf" was
  // imported from Telegram.
  server_.on("GET", api("/telegram/source-groups"),
             ScriptedResponse::json(200, R"({"items":[{"id":"c1","name":"Mine","chat_ids":[1,2,3],"source":"custom"},)"
                                         R"({"id":"pl","name":"Lists","chat_ids":[],"content":"playlists","source":"custom"},)"
                                         R"({"id":"tf","name":"Imported","chat_ids":[4],"source":"telegram_imported"}]})"));
  serveLayout({{"playlist_merge", true}, {"custom:gone", true}, {"custom:tf", true}, {"custom:c1", true},
               {"custom:pl", false}, {"long_plays", false}});
  showManager();
  // The groups come from the library, not from the layout, so the rows can be right only after
  // both have arrived.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return published() && published()->sourceGroups().size() == 3; }));
  corvanta::test::settle();

  struct Case {
    std::string key;
    std::optional<std::string> subtitle;
    bool edit;
  };
  // "custom:tf" has a group, but an imported one, and so gets the same row as "custom:gone", which
  // has none. The playlist counts are 0 because the served layout names no playlists.
  const std::vector<Case> cases{
      {"playlist_merge", managerTexts().shelfPlaylistCount(0), true},
      {"custom:gone", std::nullopt, false},
      {"custom:tf", std::nullopt, false},
      {"custom:c1", managerTexts().folderChatCount(3), true},
      {"custom:pl", managerTexts().shelfPlaylistCount(0), true},
  };
  for (const auto& c : cases) {
    auto* r = row(c.key);
    ASSERT_NE(r, nullptr) << c.key;
    EXPECT_EQ(r->values().subtitle, c.subtitle) << c.key;
    EXPECT_EQ(r->editButton() != nullptr, c.edit) << c.key;
  }
  EXPECT_EQ(row("custom:gone")->values().title, managerTexts().shelfPersonal());
  EXPECT_EQ(row("custom:tf")->values().title, managerTexts().shelfPersonal());
  // The note about hiding is one part of a longer subtitle, so it is searched for and not compared
  // whole.
  EXPECT_NE(row("long_plays")->values().subtitle->find(managerTexts().shelfHidesWhenEmpty()), std::string::npos);
  // The first row cannot go up, the last cannot go down.
  EXPECT_FALSE(row("playlist_merge")->upButton().get_sensitive());
  EXPECT_TRUE(row("playlist_merge")->downButton().get_sensitive());
  EXPECT_FALSE(row("long_plays")->downButton().get_sensitive());

  // The playlist shelves pass their key to the editor while "custom:c1" passes its group, so the
  // recorded entries differ in form as well as in order.
  row("playlist_merge")->editButton()->clicked();
  row("custom:c1")->editButton()->clicked();
  row("custom:pl")->editButton()->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return edits_.size() == 3; }));
  EXPECT_EQ(edits_, (std::vector<std::string>{"playlists playlist_merge", "group c1", "playlists custom:pl"}));
}

TEST_F(HomeCustomizationWidgetTest, ADragReordersAndIsAnnounced) {
  serveLayout({{"recent", true}, {"saved", true}, {"favorites", false}});
  showManager();
  // Taking row 0 to below row 2 turns recent, saved, favorites into saved, favorites, recent.
  dragRow(0, 2);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !screen_->announced().empty(); }));
  EXPECT_EQ(screen_->announced(), managerTexts().reorderDone());
  EXPECT_EQ(shownKeys(), (std::vector<std::string>{"saved", "favorites", "recent"}));
  const auto puts = requestsTo("PUT", "/account/home-layout");
  // The whole drag makes one request, sent on the drop and not for the rows passed on the way.
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_LT(puts[0].body.find("\"saved\""), puts[0].body.find("\"recent\""));
  // The rows follow the new order.
  EXPECT_FALSE(row("saved")->upButton().get_sensitive());
  EXPECT_FALSE(row("recent")->downButton().get_sensitive());
}

TEST_F(HomeCustomizationWidgetTest, AnEmptyLayoutOffersToCreateAShelf) {
  // An empty layout is a successful load, so the list exists with no rows and the empty block
  // offers the way on.
  serveLayout({});
  auto& screen = showManager();
  EXPECT_EQ(screen.list()->model()->count(), 0u);
  auto* block = corvanta::test::findByName(screen, "home-customization-empty");
  ASSERT_NE(block, nullptr);
  EXPECT_NE(corvanta::test::findLabel(*block, managerTexts().manageShelves()), nullptr);
  // The button is searched for inside the block, because the page has a create button of its own
  // with the same text.
  auto* action = corvanta::test::findButton(*block, managerTexts().createSourceGroup());
  ASSERT_NE(action, nullptr);
  action->clicked();
  corvanta::test::settle();
  EXPECT_EQ(created_, 1);
}

TEST_F(HomeCustomizationWidgetTest, OpensOnTheRootNavigatorAsCustomizeHome) {
  serveLayout({{"recent", true}});
  // Called for the container and the loaded layout; the page it shows is not the one under test.
  showManager();
  auto* navigator = Gtk::make_managed<widgets::Navigator>();
  auto* first = Gtk::make_managed<Gtk::Box>();
  navigator->push(*first);
  // Assigning window_ destroys the window showManager made, so screen_ and host_ may not be used
  // after this line.
  window_ = corvanta::test::showInWindow(*navigator, 800, 700);
  int closed = 0;
  auto* screen = openHomeCustomization(*first, *container_, kUser, {}, [&] { ++closed; });
  ASSERT_NE(screen, nullptr);
  corvanta::test::settle();
  // The navigator holds the first page and the manager on top of it; nameAt counts from zero, so 1
  // is the manager.
  ASSERT_EQ(navigator->depth(), 2);
  EXPECT_EQ(navigator->nameAt(1), "customize_home");
  navigator->pop();
  // The callback may come after pop() has returned, so it is waited for; the check that follows
  // then reports the actual count.
  corvanta::test::runUntil([&] { return closed == 1; });
  EXPECT_EQ(closed, 1);
}

// Escape and Alt+Left go back from the page as its Back button does, with the keyboard on the
// list of shelves or on nothing (as when the page has just come in).
TEST_F(HomeCustomizationWidgetTest, EscapeAndAltLeftGoBack) {
  serveLayout({{"recent", true}, {"favorites", false}});
  showManager();
  struct Case {
    const char* name;
    guint key, modifiers;
    bool onTheList;
  };
  // Both keys are tried with the focus left where opening the page put it and with the focus on
  // the list, which handles keys itself and must let these two through.
  for (const Case& c : {Case{"Escape", GDK_KEY_Escape, 0, false}, Case{"Alt+Left", GDK_KEY_Left, GDK_MOD1_MASK, false},
                        Case{"Escape on the list", GDK_KEY_Escape, 0, true},
                        Case{"Alt+Left on the list", GDK_KEY_Left, GDK_MOD1_MASK, true}}) {
    SCOPED_TRACE(c.name);
    // Each case gets a new navigator and window but shares the container, so the page opens over a
    // layout that is already loaded.
    auto* navigator = Gtk::make_managed<widgets::Navigator>();
    auto* first = Gtk::make_managed<Gtk::Button>("Customize home");
    navigator->push(*first);
    window_ = corvanta::test::showInWindow(*navigator, 800, 700);
    // The keyboard starts on the page underneath, as when the user opens the manager from a button
    // there.
    first->grab_focus();
    int closed = 0;
    auto* screen = openHomeCustomization(*first, *container_, kUser, {}, [&] { ++closed; });
    ASSERT_NE(screen, nullptr);
    // Waits for both rows, so that the list has something to put its cursor on when it takes the
    // focus.
    ASSERT_TRUE(corvanta::test::runUntil([&] { return screen->list() && screen->list()->model()->count() == 2; }));
    corvanta::test::settle();
    if (c.onTheList) screen->list()->grab_focus();
    corvanta::test::sendKey(*window_, c.key, c.modifiers);
    ASSERT_TRUE(corvanta::test::runUntil([&] { return closed == 1; }));
    EXPECT_EQ(navigator->depth(), 1);
  }
}

// The "Show uncertain audio on Home" switch draws the theme's ring while the keyboard is on it, in
// light and in dark with higher contrast.
TEST_F(HomeCustomizationWidgetTest, TheUnknownAudioSwitchShowsItsFocusRing) {
  // Takes the keyboard, which another program's window on a shared display can take away.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  serveLayout({{"recent", true}});
  // Counts the pixels within 12 of the colour in each channel, which lets slightly blended edge
  // pixels count too.
  const auto accentPixels = [](const Glib::RefPtr<Gdk::Pixbuf>& picture, theme::Argb colour) {
    // The colour is packed as 0xAARRGGBB: 0xFF3366CC gives red 0x33, green 0x66 and blue 0xCC.
    const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    int count = 0;
    for (int y = 0; y < picture->get_height(); ++y)
      for (int x = 0; x < picture->get_width(); ++x) {
        // Rows are found through the rowstride, since a pixbuf may pad them beyond width times
        // channels.
        const guint8* p = picture->get_pixels() + y * picture->get_rowstride() + x * picture->get_n_channels();
        if (std::abs(p[0] - r) < 12 && std::abs(p[1] - g) < 12 && std::abs(p[2] - b) < 12) ++count;
      }
    return count;
  };
  struct Case {
    const char* name;
    const theme::CorvantaTheme& theme;
  };
  for (const Case& c : {Case{"light", theme::CorvantaTheme::lightFor("en")},
                        Case{"dark, higher contrast", theme::CorvantaTheme::darkFor("en", true)}}) {
    SCOPED_TRACE(c.name);
    theme::ThemeApplier applier;
    applier.apply(c.theme);
    // Built after the theme is applied, so the page is drawn with that theme from its first frame.
    auto& screen = showManager();
    host_->get_style_context()->add_class("corvanta-root");
    corvanta::test::settle();
    ASSERT_TRUE(corvanta::test::holdKeyboard(*window_));
    Gtk::Widget* toggle = corvanta::test::findByName(screen, "show-unknown-audio-switch");
    Gtk::Widget* panel = corvanta::test::findByName(screen, "show-unknown-audio-panel");
    ASSERT_TRUE(toggle && panel);
    // The panel may show the accent colour without any focus, for instance in a switch that is on,
    // so only the increase is measured.
    const int before = accentPixels(corvanta::test::renderWidget(*panel), c.theme.tokens.accent);
    // Focus is moved with real Tab presses, as GTK shows a focus ring for keyboard use. The bound
    // of 20 ends the loop if the switch cannot be reached.
    for (int tab = 0; tab < 20 && window_->get_focus() != toggle; ++tab) {
      for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
        corvanta::test::sendKeyEvent(*window_, type, GDK_KEY_Tab, corvanta::test::keycodeOf(GDK_KEY_Tab));
      corvanta::test::settle();
    }
    ASSERT_EQ(window_->get_focus(), toggle) << "Tab does not reach the switch";
    // A ring two pixels wide round the switch: more accent pixels than the switch is wide.
    const int after = accentPixels(corvanta::test::renderWidget(*panel), c.theme.tokens.accent);
    // For a switch 50 pixels wide, the top and bottom of such a ring alone are about 200 pixels,
    // well over the 100 required, so blended corners do not fail the check.
    EXPECT_GT(after - before, 2 * toggle->get_allocated_width());
  }
}

TEST_F(HomeCustomizationWidgetTest, ThePickerStartsFromTheLayoutsDiscoveryChatsAndClosesItsPage) {
  // serveLayout is bypassed here to add the discovery chats, so the limit for the PUT handler is
  // set by hand.
  maxEnabled_ = 5;
  server_.on("GET", api("/account/home-layout"),
             ScriptedResponse::json(200, managerLayout({{"recent", true}}, 5, R"("discovery_chat_ids":[5,9])")));
  // Loads the layout first, because the picker takes its starting selection from it when it opens.
  showManager();
  auto* navigator = Gtk::make_managed<widgets::Navigator>();
  auto* first = Gtk::make_managed<Gtk::Box>();
  navigator->push(*first);
  window_ = corvanta::test::showInWindow(*navigator, 500, 800);
  int done = 0;
  // No suggestions are passed, so the ids 5 and 9 can only come from the layout's discovery chats.
  auto* picker = openFirstRunPicker(*first, *container_, kUser, {}, [&] { ++done; });
  ASSERT_NE(picker, nullptr);
  corvanta::test::settle();
  EXPECT_EQ(picker->selection().ids(), (std::vector<std::int64_t>{5, 9}));
  ASSERT_EQ(navigator->depth(), 2);
  // Dismissing both reports the end and takes the page off the navigator, so the caller does not
  // have to pop it.
  picker->dismissButton().clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return navigator->depth() == 1; }));
  EXPECT_EQ(done, 1);
}

// The manager, the picker and the channel sheet in English and Persian, light and dark. With
// CORVANTA_GALLERY_DIR set the pictures are saved there.
class ChatAndShelfGalleryTest : public HomeCustomizationWidgetTest {
 protected:
  // Serves one set of data for the three pictures, so the manager, the picker and the sheet show
  // the same chats. The titles mix scripts to show both writing directions within one list.
  void gallery(const std::string& language, widgets::ThemeMode mode) {
    const bool fa = language == "fa";
    std::string chats = R"({"items":[)";
    const char* titles[] = {"Jazz Lounge", "موسیقی سنتی", "أغاني عربية", "Live Sessions", "Podcast Club", "Night Radio"};
    // The ids run from -100 to -105. The first two chats are selected but only the second
    // directly, and the fifth is a group, so the sheet has different kinds of row to show.
    for (int i = 0; i < 6; ++i)
      chats += std::string(i ? "," : "") + R"({"id":)" + std::to_string(-100 - i) + R"(,"title":")" + titles[i] +
               R"(","kind":")" + (i == 4 ? "group" : "channel") + R"(","selected":)" + (i < 2 ? "true" : "false") +
               R"(,"directly_selected":)" + (i == 1 ? "true" : "false") + "}";
    chats += "]}";
    server_.on("GET", api("/telegram/chats"), ScriptedResponse::json(200, chats));
    server_.on("GET", api("/telegram/sources"),
               ScriptedResponse::json(200, R"({"items":[{"id":-100,"title":"Jazz Lounge","kind":"channel","selected":true},)"
                                           R"({"id":-101,"title":"موسیقی سنتی","kind":"channel","selected":true,"directly_selected":true}]})"));
    // The folder syncs and holds -100 and -102, so in the sheet these channels come from a folder
    // while -101 is followed directly.
    server_.on("GET", api("/telegram/source-groups"),
               ScriptedResponse::json(200, std::string(R"({"items":[{"id":"c1","name":")") + (fa ? "موسیقی من" : "My music") +
                                               R"(","chat_ids":[-100,-102],"source":"custom","syncs":true}]})"));
    // "custom:c1" matches the folder served above and "custom:gone" matches none, so both kinds of
    // personal row are in the picture.
    serveLayout({{"recent", true}, {"playlist_merge", true}, {"custom:c1", true}, {"favorites", false},
                 {"long_plays", false}, {"custom:gone", false}});
    // Called to build the container and wait for its data. Its window is then dropped, because the
    // pictures are taken in roots of their own over the same container.
    showManager();
    window_.reset();
    corvanta::test::drainMainLoop();
    {
      // The block's scope ends this root before the next one is built, so two never exist at once.
      library::gallery::LibraryGalleryRoot root(
          language, mode,
          [&]() -> Gtk::Widget* { return Gtk::make_managed<HomeCustomizationScreen>(*container_, kUser, HomeCustomizationCallbacks{}); },
          corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
      // The condition is never true, so this simply runs the main loop for 300 ms to let the page
      // load and come to rest before the picture.
      corvanta::test::runUntil([] { return false; }, std::chrono::milliseconds(300));
      EXPECT_TRUE(root.capture("home-shelf-manager"));
    }
    {
      library::gallery::LibraryGalleryRoot root(
          language, mode,
          [&]() -> Gtk::Widget* {
            // Chat -101 is ticked from the start and -103 is suggested with 12 items, so the
            // picture has both a ticked row and a row with a count.
            return Gtk::make_managed<FirstRunPicker>(
                *container_, kUser, std::vector<std::int64_t>{-101},
                std::vector<telegram_sources::TelegramChatSummary>{
                    telegram_sources::TelegramChatSummary({.id = -103, .title = "Live Sessions", .mediaCount = 12})},
                [] {});
          },
          corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
      corvanta::test::runUntil([] { return false; }, std::chrono::milliseconds(300));
      EXPECT_TRUE(root.capture("home-first-run-picker"));
    }
    {
      library::gallery::LibraryGalleryRoot root(
          language, mode, [&]() -> Gtk::Widget* { return Gtk::make_managed<Gtk::Box>(); }, corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
      // The sheet opens over a page, here an empty box, and it is the overlay and not the page
      // that the picture is for.
      ASSERT_NE(showChannelSelectionSheet(root.home(), *container_, kUser), nullptr);
      corvanta::test::runUntil([] { return false; }, std::chrono::milliseconds(500));
      EXPECT_TRUE(root.capture("home-channel-sheet"));
    }
  }
};

GALLERY_F(ChatAndShelfGalleryTest, EnglishLight) { gallery("en", widgets::ThemeMode::light); }
GALLERY_F(ChatAndShelfGalleryTest, EnglishDark) { gallery("en", widgets::ThemeMode::dark); }
// Persian is written from right to left, so these two show the same pages in the other direction.
GALLERY_F(ChatAndShelfGalleryTest, PersianLight) { gallery("fa", widgets::ThemeMode::light); }
GALLERY_F(ChatAndShelfGalleryTest, PersianDark) { gallery("fa", widgets::ThemeMode::dark); }

}  // namespace
}  // namespace corvanta::home
