// Arranging Home as real GTK widgets: the customisation rows and their header, the shelf sheet of
// a long press and the playlist shelf picker, the last two over a loopback layout service.

#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>

#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/tween.h"
#include "core/storage/app_directories.h"
#include "core/widgets/virtual_list.h"
#include "features/home/presentation/playlist_shelf_picker.h"
#include "features/home/presentation/shelf_customization_rows.h"
#include "features/home/presentation/shelf_management_sheet.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/home/application/home_layout_fixture.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/support/gallery.h"

namespace corvanta::home {
namespace {

// The lookup runs on the first call and the result is kept for the rest of the run, so the
// returned reference stays valid. The language is fixed to "en", so comparisons hold only while
// the widgets under test show English.
const l10n::AppLocalizations& arrangingTexts() {
  static auto texts = l10n::lookupAppLocalizations("en");
  return *texts;
}

// Only the key and the enabled flag are set. Every other field keeps its default, so a test that
// needs more than these two must fill it in on the returned copy.
HomeShelf arrangedShelf(const std::string& key, bool enabled = true) {
  HomeShelf shelf;
  shelf.key = key;
  shelf.enabled = enabled;
  return shelf;
}

// A key with its hardware code, as key bindings (a button's activation) look keys up by code.
void pressBoundKey(Gtk::Window& window, guint keyval) {
  const guint16 code = corvanta::test::keycodeOf(keyval);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) corvanta::test::sendKeyEvent(window, type, keyval, code);
  corvanta::test::settle();
}

// Puts one widget or several into a plain vertical page and records what their callbacks report.
// The window owns the page, and the page owns what show() adds, so tests hold plain references
// that end when a widget is removed or the fixture goes.
class ShelfRowsTest : public ::testing::Test {
 protected:
  ShelfRowsTest() {
    page_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    window_ = corvanta::test::showInWindow(*page_, 800, 700);
  }
  ~ShelfRowsTest() override {
    // The window goes first, because the rows' callbacks capture this fixture. Draining the loop
    // afterwards lets pending work finish while the recording members still exist, since members
    // are destroyed only after this body.
    window_.reset();
    corvanta::test::drainMainLoop();
  }
  // Packs the widget at its natural height and returns it typed. The window is already on screen
  // when this runs, so show_all() is needed for the new child, and settling gives it the size and
  // position that clicks, focus and coordinate checks rely on.
  template <typename W>
  W& show(W* widget) {
    page_->pack_start(*widget, false, false);
    page_->show_all();
    corvanta::test::settle();
    return *widget;
  }
  // Builds a "favorites" row whose callbacks write into the fixture. The key matters beyond the
  // title: the row's switch is found by the name "home-shelf-favorites-switch". Calls add up, so a
  // test showing several rows must remove or clear what it doesn't want to carry over.
  ShelfCustomizationRow& row(bool first, bool last, bool editable = false, bool compact = false) {
    ShelfCustomizationRow::Values values;
    values.index = 0;
    values.title = "Favorites";
    values.subtitle = "Your liked tracks";
    values.shelf = arrangedShelf("favorites");
    values.compact = compact;
    values.first = first;
    values.last = last;
    values.onVisibility = [this](bool on) { visibility_.push_back(on); };
    values.onMove = [this](bool up) { moves_.push_back(up); };
    // Left unset, onEdit leaves the row without an edit button, and editButton() is then null.
    if (editable) values.onEdit = [this] { ++edits_; };
    return show(Gtk::make_managed<ShelfCustomizationRow>(std::move(values)));
  }

  Gtk::Box* page_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
  // Holds the state reported by each switch change, oldest first.
  std::vector<bool> visibility_;
  // Holds one entry for each requested move, oldest first: true is up, false is down.
  std::vector<bool> moves_;
  int edits_ = 0;
};

TEST_F(ShelfRowsTest, CapacityNoteAndBarFollowTheMaximum) {
  struct Case {
    std::int64_t enabled, maximum;
    bool limitText;
    double fraction;
  };
  // The limit text starts once the enabled count reaches the maximum. 2 of 5 gives 0.4 and the
  // general explanation, and 5 of 5 gives 1.0 and the limit. 7 of 5 is held at 1.0 instead of 1.4.
  // 0 of 0 counts as full, yet its bar is at 0.0, so the division by zero must not reach the bar.
  for (const Case& c : {Case{2, 5, false, 0.4}, Case{5, 5, true, 1.0}, Case{7, 5, true, 1.0}, Case{0, 0, true, 0.0}}) {
    auto& header = show(Gtk::make_managed<ShelfListHeader>(c.enabled, c.maximum, true, [](bool) {}));
    EXPECT_EQ(header.capacityNote().get_text(),
              c.limitText ? arrangingTexts().shelfEnabledLimit(c.maximum) : arrangingTexts().shelfCapacityExplanation())
        << c.enabled << "/" << c.maximum;
    EXPECT_DOUBLE_EQ(header.summary().fraction(), c.fraction);
    EXPECT_EQ(header.summary().text().get_text(), arrangingTexts().shelfEnabledCount(c.enabled, c.maximum));
    // The count must also be the accessible name of the summary, so that a screen reader gets the
    // same words as the visible label.
    EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(header.summary().gobj()))),
                 arrangingTexts().shelfEnabledCount(c.enabled, c.maximum).c_str());
    page_->remove(header);
  }
}

TEST_F(ShelfRowsTest, ACountChangeCrossFadesTheTextAndMovesTheBar) {
  // Animation time moves only through advance() here, so the half-way point is exact and doesn't
  // depend on the machine's speed.
  widgets::ManualFrames frames;
  auto settings = Gtk::Settings::get_default();
  // This setting belongs to the whole process, so its value is kept here and put back at the end
  // for the tests that follow.
  const bool animations = settings->property_gtk_enable_animations();
  auto& summary = show(Gtk::make_managed<ShelfListHeader>(2, 10, true, [](bool) {})).summary();
  const std::string before = summary.text().get_text();
  // Reduced motion: the new count and the bar's place at once.
  settings->property_gtk_enable_animations() = false;
  summary.update(4, 10);
  EXPECT_DOUBLE_EQ(summary.bar().get_fraction(), 0.4);
  EXPECT_FALSE(summary.outgoingText().get_visible());
  settings->property_gtk_enable_animations() = true;
  // Back to 2 of 10, now animated and run to its end, so the next change starts from a resting bar
  // at 0.2 with the same text as in "before".
  summary.update(2, 10);
  frames.advance(std::chrono::milliseconds(0));
  frames.advance(std::chrono::milliseconds(220));
  // The bar now goes from 0.2 to 0.6. A linear movement would stand at 0.4 after half the time,
  // which is why the check below asks for more than 0.4.
  summary.update(6, 10);
  // text() carries the new count from the start of the fade, while outgoingText() holds the old
  // one until it has faded away.
  EXPECT_EQ(summary.text().get_text(), arrangingTexts().shelfEnabledCount(6, 10));
  EXPECT_EQ(summary.outgoingText().get_text(), before);
  frames.advance(std::chrono::milliseconds(0));
  frames.advance(std::chrono::milliseconds(110));
  // Half-way the bar has moved more than half the way (ease-out), and both texts are partly seen.
  const double mid = summary.bar().get_fraction();
  EXPECT_GT(mid, 0.4);
  EXPECT_LT(mid, 0.6);
  EXPECT_TRUE(summary.outgoingText().get_visible());
  for (double opacity : {summary.outgoingText().get_opacity(), summary.text().get_opacity()}) {
    EXPECT_GT(opacity, 0.0);
    EXPECT_LT(opacity, 1.0);
  }
  // The second 110 ms complete the 220 ms. The old label is then hidden, the new one is fully
  // opaque, and no animation may be left asking for frames.
  frames.advance(std::chrono::milliseconds(110));
  EXPECT_DOUBLE_EQ(summary.bar().get_fraction(), 0.6);
  EXPECT_FALSE(summary.outgoingText().get_visible());
  EXPECT_DOUBLE_EQ(summary.text().get_opacity(), 1.0);
  EXPECT_EQ(frames.active(), 0);
  // The checks above are all EXPECT, which carry on after a failure. An ASSERT would return early
  // and leave the changed setting to later tests.
  settings->property_gtk_enable_animations() = animations;
}

TEST_F(ShelfRowsTest, TheUnknownAudioPanelTogglesFromAnywhereOnIt) {
  std::vector<bool> values;
  auto& header = show(Gtk::make_managed<ShelfListHeader>(3, 5, true, [&](bool v) { values.push_back(v); }));
  auto& panel = header.unknownAudio();
  // Looking the switch up by name must give the same widget as the accessor, so either way of
  // reaching it can be used in tests.
  EXPECT_EQ(corvanta::test::findByName(header, "show-unknown-audio-switch"), &panel.toggle());
  EXPECT_FALSE(panel.stacked());
  // A click on the title, away from the switch.
  Gtk::Widget* title = corvanta::test::findByName(panel, "show-unknown-audio-title");
  ASSERT_NE(title, nullptr);
  corvanta::test::clickAt(*title, 4, 4);
  corvanta::test::settle();
  panel.toggle().set_active(true);
  corvanta::test::settle();
  // The panel starts on. The click on the title turns it off and reports false, then
  // set_active(true) reports true, so each change is reported exactly once whichever way it was
  // made.
  EXPECT_EQ(values, (std::vector<bool>{false, true}));
}

TEST_F(ShelfRowsTest, MoveButtonsAndAccessibleActionsOfFirstLastAndOnlyRows) {
  struct Case {
    const char* name;
    bool first, last;
    std::vector<bool> actions;  // the direction of each accessible action, in order
  };
  // A row offers an accessible action only for a move it can make, so an index has no fixed
  // meaning. Index 0 is "Move up" in a middle or last row but "Move down" in the first, and a row
  // on its own has no actions.
  const std::vector<Case> cases{{"middle", false, false, {true, false}},
                                {"first", true, false, {false}},
                                {"last", false, true, {true}},
                                {"only", true, true, {}}};
  for (const auto& c : cases) {
    // The cases share moves_, so the directions of the previous row must go before this row's
    // actions are run.
    moves_.clear();
    auto& r = row(c.first, c.last);
    EXPECT_EQ(r.upButton().get_sensitive(), !c.first) << c.name;
    EXPECT_EQ(r.downButton().get_sensitive(), !c.last) << c.name;
    AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(r.gobj()));
    // This has to stop the test, as the ATK_ACTION casts below need an object that implements the
    // interface.
    ASSERT_TRUE(ATK_IS_ACTION(accessible)) << c.name;
    ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(accessible)), static_cast<int>(c.actions.size())) << c.name;
    for (std::size_t i = 0; i < c.actions.size(); ++i) {
      EXPECT_STREQ(atk_action_get_name(ATK_ACTION(accessible), static_cast<int>(i)),
                   c.actions[i] ? "Move up" : "Move down");
      EXPECT_TRUE(atk_action_do_action(ATK_ACTION(accessible), static_cast<int>(i)));
    }
    // Each action was run once in index order, so the recorded moves must equal the expected list.
    // For the only row nothing ran and both are empty.
    EXPECT_EQ(moves_, c.actions) << c.name;
    EXPECT_EQ(r.editButton(), nullptr);
    page_->remove(r);
  }
}

TEST_F(ShelfRowsTest, KeyboardMovesEditAndVisibility) {
  auto& r = row(false, false, /*editable=*/true);
  ASSERT_NE(r.editButton(), nullptr);
  EXPECT_EQ(r.editButton()->get_tooltip_text(), arrangingTexts().startPickSuggestions());
  EXPECT_EQ(r.dragHandle().get_tooltip_text(), arrangingTexts().reorderHandle());
  // Focus decides which control gets the key, so each press is preceded by its own grab_focus().
  // Return and space are both used, as either must activate a button.
  r.upButton().grab_focus();
  pressBoundKey(*window_, GDK_KEY_Return);
  r.downButton().grab_focus();
  pressBoundKey(*window_, GDK_KEY_space);
  r.editButton()->grab_focus();
  pressBoundKey(*window_, GDK_KEY_Return);
  auto* toggle = dynamic_cast<Gtk::Switch*>(corvanta::test::findByName(r, "home-shelf-favorites-switch"));
  ASSERT_NE(toggle, nullptr);
  // The switch has to start on for the single false in visibility_ to prove that space turned it
  // off.
  EXPECT_TRUE(toggle->get_active());
  toggle->grab_focus();
  pressBoundKey(*window_, GDK_KEY_space);
  // A button activated from the keyboard clicks once its pressed look has shown.
  corvanta::test::runUntil([&] { return moves_.size() == 2 && edits_ == 1; });
  EXPECT_EQ(moves_, (std::vector<bool>{true, false}));
  EXPECT_EQ(edits_, 1);
  EXPECT_EQ(visibility_, (std::vector<bool>{false}));
}

TEST_F(ShelfRowsTest, CompactRowsPutTheControlsOnASecondLine) {
  // At normal text size the width decides: 600 is compact and 640 is not. At 900 the width is
  // ample, so there the text scale alone makes the difference.
  EXPECT_TRUE(shelfRowsCompact(600, 1.0));
  EXPECT_FALSE(shelfRowsCompact(640, 1.0));
  EXPECT_TRUE(shelfRowsCompact(900, 1.4));   // 16 px text at 22.4 px
  EXPECT_FALSE(shelfRowsCompact(900, 1.3));  // 20.8 px
  // Both rows are on the page together and have the same widget names inside, so the lookups below
  // search within one row and not the whole page.
  auto& wide = row(false, false, false, false);
  auto& compact = row(false, false, false, true);
  EXPECT_EQ(wide.subtitleLabel()->get_lines(), 2);
  EXPECT_EQ(compact.subtitleLabel()->get_lines(), 3);
  // Wide: the controls share the line of the switch; compact: they stand below it.
  auto* wideControls = corvanta::test::findByName(wide, "shelf-row-controls");
  auto* compactControls = corvanta::test::findByName(compact, "shelf-row-controls");
  // Sharing a parent with the switch is what puts the controls on its line. The compact row has to
  // give them a different parent.
  EXPECT_EQ(wideControls->get_parent(), wide.visibility().get_parent());
  EXPECT_NE(compactControls->get_parent(), compact.visibility().get_parent());
  int x = 0, y = 0;
  // Turns the top left corner of the controls into the switch's coordinates, so a positive y means
  // they start lower than the top of the switch.
  compactControls->translate_coordinates(compact.visibility(), 0, 0, x, y);
  EXPECT_GT(y, 0);
}

// ---- over the layout service ----

std::string arrangingPlaylistWire(const std::string& id, const std::string& kind) {
  // For "a1" and "audio" this gives {"id":"a1","name":"List a1","kind":"audio"}. The values go in
  // unescaped, so they mustn't contain quotes or backslashes.
  return R"({"id":")" + id + R"(","name":"List )" + id + R"(","kind":")" + kind + R"("})";
}

// Runs the widgets against a scripted layout and playlist service. A test first loads the layout
// with loaded(), then calls showPage(), and only then opens a sheet or picker, which needs both
// the layout and an overlay host above the page.
class ArrangingServiceTest : public test::HomeLayoutFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first, as dir_, server_ and serviceBody_ all belong to it.
    HomeLayoutFixture::SetUp();
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir_.path()));
    // One audio and one video playlist, so a picker that already holds audio has one row it can
    // change and one it must lock.
    server_.on("GET", "/api/v1/playlists",
               corvanta::test::ScriptedResponse::json(
                   200, R"({"items":[)" + arrangingPlaylistWire("a1", "audio") + "," + arrangingPlaylistWire("v1", "video") + "]}"));
    // Three of four shelves are enabled, with the disabled "favorites" between two enabled ones to
    // test that moves skip it. "playlist_merge" also refers to "gone", which the playlist answer
    // above doesn't contain, so it stands for a deleted playlist. This has to be set before
    // loaded() is called.
    serviceBody_ =
        R"({"version":"v1","max_enabled":5,"shelves":[{"key":"recent","enabled":true,"position":1},)"
        R"({"key":"playlist_merge","enabled":true,"position":2,"playlist_ids":["gone","a1"]},)"
        R"({"key":"favorites","enabled":false,"position":3},{"key":"saved","enabled":true,"position":4}]})";
  }
  void TearDown() override {
    // Widgets go before the base fixture is torn down, because they were built on its container_.
    // The application directories are reset last, after everything that might still use them.
    window_.reset();
    corvanta::test::drainMainLoop();
    HomeLayoutFixture::TearDown();
    storage::AppDirectories::resetCurrent();
  }
  // The page sits inside an overlay host because sheets and snack bars appear on the host and not
  // in the page. That's why the tests look them up from host_.
  void showPage() {
    host_ = Gtk::make_managed<widgets::OverlayHost>();
    page_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    host_->add(*page_);
    window_ = corvanta::test::showInWindow(*host_, 700, 800);
  }
  // Gives the first non-empty label of the current snack bar, or an empty string when none is
  // shown. Tests can therefore wait on it, and also use it to check that nothing was reported.
  std::string snackText() {
    auto* view = host_->messenger().currentView();
    if (!view) return {};
    for (auto* w : corvanta::test::descendants(*view))
      if (auto* label = dynamic_cast<Gtk::Label*>(w); label && !label->get_text().empty()) return label->get_text();
    return {};
  }

  widgets::OverlayHost* host_ = nullptr;
  Gtk::Box* page_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(ArrangingServiceTest, TheShelfSheetOffersOnlyTheMovesThatExistAndHidesWithUndo) {
  ASSERT_TRUE(loaded().hasValue());
  showPage();
  int managerOpened = 0;
  ShelfManagement management(*page_, *container_, {.openShelfManager = [&] { ++managerOpened; }, .groupName = nullptr});

  // "saved" is the lowest shown shelf; the disabled "favorites" above it is passed over.
  auto route = management.manageShelf(arrangedShelf("saved"));
  // A null route would mean that no sheet was opened, and the lookups below would then have
  // nothing to find.
  ASSERT_NE(route, nullptr);
  corvanta::test::settle();
  EXPECT_NE(corvanta::test::findByName(*host_, "shelf-action-up"), nullptr);
  EXPECT_EQ(corvanta::test::findByName(*host_, "shelf-action-down"), nullptr);
  auto* title = dynamic_cast<Gtk::Label*>(corvanta::test::findByName(*host_, "shelf-management-title"));
  ASSERT_NE(title, nullptr);
  EXPECT_NE(title->get_text().find(arrangingTexts().savedMessagesSetting()), std::string::npos);

  // Hide: the layout is saved without it and the undo snack bar names it.
  putReplies_ = {corvanta::test::ScriptedResponse::json(200, serviceBody_)};
  static_cast<Gtk::Button*>(corvanta::test::findByName(*host_, "shelf-action-hide"))->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(), arrangingTexts().shelfHidden(arrangingTexts().savedMessagesSetting()));
  // The snack bar comes only after the save, so by now exactly one request has been recorded.
  ASSERT_EQ(puts().size(), 1u);
  EXPECT_NE(puts()[0].find(R"({"key":"saved","enabled":false)"), std::string::npos);
  auto* undo = corvanta::test::findButton(*host_->messenger().currentView(), arrangingTexts().undo());
  ASSERT_NE(undo, nullptr);
  undo->clicked();
  // Undo is a second save, which sends the shelf as enabled again.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return puts().size() == 2; }));
  EXPECT_NE(puts()[1].find(R"({"key":"saved","enabled":true)"), std::string::npos);

  // Customize opens the manager and saves nothing.
  management.manageShelf(arrangedShelf("recent"));
  corvanta::test::settle();
  EXPECT_EQ(corvanta::test::findByName(*host_, "shelf-action-up"), nullptr);
  static_cast<Gtk::Button*>(corvanta::test::findByName(*host_, "shelf-action-customize"))->clicked();
  corvanta::test::settle();
  EXPECT_EQ(managerOpened, 1);
  EXPECT_EQ(puts().size(), 2u);
}

TEST_F(ArrangingServiceTest, AFailedMoveShowsTheLibraryText) {
  ASSERT_TRUE(loaded().hasValue());
  showPage();
  ShelfManagement management(*page_, *container_, {});
  management.manageShelf(arrangedShelf("recent"));
  corvanta::test::settle();
  // The connection goes only after the layout is loaded and the sheet is open, so the move is the
  // one thing that can fail. The request never reaches the server, which is why puts() stays empty
  // below.
  goOffline();
  static_cast<Gtk::Button*>(corvanta::test::findByName(*host_, "shelf-action-down"))->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(), arrangingTexts().offlineChangeNotSaved());
  EXPECT_TRUE(puts().empty());
}

// Places the picker straight into the page instead of a sheet, so the test can count the calls
// that ask for it to be closed.
class PickerTest : public ArrangingServiceTest {
 protected:
  PlaylistShelfPicker& openPicker() {
    showPage();
    picker_ = Gtk::make_managed<PlaylistShelfPicker>(*container_, "42", "playlist_merge", [this] { ++closed_; });
    page_->pack_start(*picker_, true, true);
    page_->show_all();
    // The selection and the playlists arrive asynchronously. Three entries are expected: "a1" and
    // "v1" from the service, plus the row made for the missing "gone".
    corvanta::test::runUntil([&] { return picker_->selection().has_value() && picker_->entries().size() == 3; });
    corvanta::test::settle();
    return *picker_;
  }
  // Writes each row as its id, then "+" if ticked and "x" if it can't be changed, so one
  // comparison covers order, choice and locking. "v1x" is an unticked, locked row. The selection
  // must have a value, which openPicker() waits for.
  std::vector<std::string> rowStates() {
    std::vector<std::string> out;
    for (const auto& e : picker_->entries())
      out.push_back(e.id + (picker_->selection()->contains(e.id) ? "+" : "") + (picker_->canChange(e) ? "" : "x"));
    return out;
  }
  PlaylistShelfPicker* picker_ = nullptr;
  int closed_ = 0;
};

TEST_F(PickerTest, DeletedPlaylistsGetARowAndTheOrderFollowsTicking) {
  ASSERT_TRUE(loaded().hasValue());
  auto& picker = openPicker();
  ASSERT_EQ(picker.entries().size(), 3u);
  EXPECT_EQ(picker.entries()[2].name, arrangingTexts().playlistNotFound());
  // The saved order is "gone", "a1", but the rows put existing playlists first and the deleted one
  // last. The chosen audio playlist locks the video one.
  EXPECT_EQ(rowStates(), (std::vector<std::string>{"a1+", "v1x", "gone+"}));
  EXPECT_EQ(picker.help().get_text(), arrangingTexts().playlistShelfPickerLockedAudio());

  // Through the list's keyboard: the cursor on the deleted row, Space unticks it.
  picker.list().setCursor(2);
  picker.list().grab_focus();
  corvanta::test::sendKey(*window_, GDK_KEY_space);
  corvanta::test::settle();
  // Unticked, the deleted playlist no longer counts and its row goes.
  EXPECT_EQ(rowStates(), (std::vector<std::string>{"a1+", "v1x"}));
  // With nothing ticked there is no kind to match, so "v1" unlocks and the help returns to the
  // general description.
  picker.toggle("a1");
  EXPECT_EQ(rowStates(), (std::vector<std::string>{"a1", "v1"}));
  EXPECT_EQ(picker.help().get_text(), arrangingTexts().playlistShelfPickerDescription(10));
  // Ticked again so that the save has one playlist to send.
  picker.toggle("a1");

  putReplies_ = {corvanta::test::ScriptedResponse::json(200, serviceBody_)};
  picker.saveButton().clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return closed_ == 1; }));
  ASSERT_EQ(puts().size(), 1u);
  // The deleted id must not be sent, and the shelf has to stay enabled.
  EXPECT_NE(puts()[0].find(R"("key":"playlist_merge","enabled":true,"playlist_ids":["a1"])"), std::string::npos) << puts()[0];
}

TEST_F(PickerTest, AFailedSaveKeepsTheSheetAndTheChoice) {
  ASSERT_TRUE(loaded().hasValue());
  auto& picker = openPicker();
  putReplies_ = {corvanta::test::ScriptedResponse::json(500, "")};
  // Unticking "gone" makes the choice differ from the saved layout, so the checks at the end can
  // tell the two apart.
  picker.toggle("gone");
  picker.saveButton().clicked();
  // Saving starts within the click itself, before the main loop runs again, and the disabled
  // button prevents a second save meanwhile.
  EXPECT_TRUE(picker.saving());
  EXPECT_FALSE(picker.saveButton().get_sensitive());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !picker.saving(); }));
  EXPECT_EQ(closed_, 0);
  EXPECT_TRUE(picker.saveButton().get_sensitive());
  // After the failure the picker still holds the user's choice, ready for another try, while the
  // shown layout is back to both ids in their saved order.
  EXPECT_EQ(picker.selection()->ids(), (std::vector<std::string>{"a1"}));
  EXPECT_EQ(shown().playlistIdsFor("playlist_merge"), (std::vector<std::string>{"gone", "a1"}));
}

TEST_F(ArrangingServiceTest, ThePickerSheetClosedDuringTheSaveLetsItFinishSilently) {
  ASSERT_TRUE(loaded().hasValue());
  showPage();
  auto route = showPlaylistShelfPicker(*page_, *container_, "42");
  ASSERT_NE(route, nullptr);
  PlaylistShelfPicker* picker = nullptr;
  // The sheet builds the picker itself, so it has to be found by name, and it's ready only when
  // its three rows are there.
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    picker = dynamic_cast<PlaylistShelfPicker*>(corvanta::test::findByName(*host_, "playlist-shelf-picker"));
    return picker && picker->entries().size() == 3;
  }));
  putReplies_ = {corvanta::test::ScriptedResponse::json(500, "")};
  picker->toggle("gone");
  picker->saveButton().clicked();
  // Closed right after the click with no main loop turn in between, so the save is still under
  // way. The picker belongs to the sheet and isn't used from here on.
  route->close();
  corvanta::test::settle();
  // Closing must not cancel the request: it still has to reach the server. Settling afterwards
  // gives the error reply time to show a snack bar if one were coming.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return puts().size() == 1; }));
  corvanta::test::settle();
  // The failure is not reported once the sheet is gone; the layout is as before.
  EXPECT_EQ(snackText(), "");
  EXPECT_EQ(shown().playlistIdsFor("playlist_merge"), (std::vector<std::string>{"gone", "a1"}));
}

// The rows, the shelf sheet and the picker in English and Persian, light and dark. With
// CORVANTA_GALLERY_DIR set the pictures are saved there.
class ArrangingGalleryTest : public ArrangingServiceTest {
 protected:
  // Takes three pictures from one loaded layout. Each block has its own root, which is gone before
  // the next one is built, so no sheet or hover state carries over into the next picture.
  void gallery(const std::string& language, widgets::ThemeMode mode) {
    ASSERT_TRUE(loaded().hasValue());
    // Chooses only the sample titles and subtitles written here. The widgets' own texts follow the
    // language given to the root.
    const bool fa = language == "fa";
    {
      library::gallery::LibraryGalleryRoot root(
          language, mode,
          [&]() -> Gtk::Widget* {
            auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
            column->set_margin_start(16);
            column->set_margin_end(16);
            column->set_margin_top(16);
            column->pack_start(*Gtk::make_managed<ShelfListHeader>(4, 5, true, [](bool) {}), false, false);
            auto add = [&](const std::string& key, bool enabled, const std::string& title,
                           std::optional<std::string> subtitle, bool first, bool last, bool compact, bool edit) {
              ShelfCustomizationRow::Values v;
              v.title = title;
              v.subtitle = std::move(subtitle);
              v.shelf = arrangedShelf(key, enabled);
              v.compact = compact;
              v.first = first;
              v.last = last;
              v.onMove = [](bool) {};
              v.onVisibility = [](bool) {};
              if (edit) v.onEdit = [] {};
              auto* row = Gtk::make_managed<ShelfCustomizationRow>(std::move(v));
              // The name lets the row be found again once the root has built the page, which is
              // how the hovered row below is reached.
              row->set_name("gallery-row-" + key);
              column->pack_start(*row, false, false);
            };
            add("recent", true, fa ? "پخش‌های اخیر" : "Recently played", std::nullopt, true, false, false, false);
            add("playlist_merge", true, fa ? "از پلی‌لیست‌های شما" : "From your playlists",
                fa ? "سه پلی‌لیست" : "Road trip, Nights and two more playlists", false, false, false, true);
            add("favorites", false, fa ? "علاقه‌مندی‌ها" : "Favorites", std::nullopt, false, false, false, false);
            add("saved", true, fa ? "پیام‌های ذخیره‌شده" : "Saved Messages",
                fa ? "ردیف فشرده با توضیحی طولانی که در چند خط می‌آید" : "A compact row with a longer subtitle that wraps",
                false, true, true, false);
            return column;
          },
          720, 1100);
      auto* hovered = dynamic_cast<ShelfCustomizationRow*>(corvanta::test::findByName(root.home(), "gallery-row-recent"));
      ASSERT_NE(hovered, nullptr);
      // No real pointer is involved, so the hover look is produced by handing the row a hand-made
      // enter event.
      GdkEvent* e = gdk_event_new(GDK_ENTER_NOTIFY);
      // gdk_event_free() drops a reference to the event's window, so the event needs one of its
      // own. Without it the row's window would lose a reference it still needs.
      e->crossing.window = GDK_WINDOW(g_object_ref(hovered->get_window()->gobj()));
      e->crossing.detail = GDK_NOTIFY_ANCESTOR;
      gdk_event_set_device(e, corvanta::test::design_detail::pointerDevice());
      gtk_widget_event(GTK_WIDGET(hovered->gobj()), e);
      gdk_event_free(e);
      EXPECT_TRUE(hovered->hovered());
      EXPECT_TRUE(root.capture("home-shelf-rows"));
    }
    {
      library::gallery::LibraryGalleryRoot root(
          language, mode, [&]() -> Gtk::Widget* { return Gtk::make_managed<Gtk::Box>(); }, corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
      ShelfManagement management(root.home(), *container_, {});
      ASSERT_NE(management.manageShelf(arrangedShelf("saved")), nullptr);
      // The condition is never true, so this just runs the main loop for 400 ms and lets the sheet
      // finish opening before the picture is taken.
      corvanta::test::runUntil([] { return false; }, std::chrono::milliseconds(400));
      EXPECT_TRUE(root.capture("home-shelf-sheet"));
    }
    {
      library::gallery::LibraryGalleryRoot root(
          language, mode, [&]() -> Gtk::Widget* { return Gtk::make_managed<Gtk::Box>(); }, corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
      ASSERT_NE(showPlaylistShelfPicker(root.home(), *container_, "42"), nullptr);
      // The rows come from the service, so the picture has to wait for them. The search starts at
      // the root because the sheet lies outside the home content.
      corvanta::test::runUntil([&] {
        auto* picker = dynamic_cast<PlaylistShelfPicker*>(corvanta::test::findByName(root.root(), "playlist-shelf-picker"));
        return picker && picker->entries().size() == 3;
      });
      corvanta::test::runUntil([] { return false; }, std::chrono::milliseconds(400));
      EXPECT_TRUE(root.capture("home-shelf-picker"));
    }
  }
};

GALLERY_F(ArrangingGalleryTest, EnglishLight) { gallery("en", widgets::ThemeMode::light); }
GALLERY_F(ArrangingGalleryTest, EnglishDark) { gallery("en", widgets::ThemeMode::dark); }
GALLERY_F(ArrangingGalleryTest, PersianLight) { gallery("fa", widgets::ThemeMode::light); }
GALLERY_F(ArrangingGalleryTest, PersianDark) { gallery("fa", widgets::ThemeMode::dark); }

}  // namespace
}  // namespace corvanta::home
