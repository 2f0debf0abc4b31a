// The queue list, its actions and the desktop queue pane over a real playback controller (with a fake
// player), as real GTK widgets under Xvfb.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/theme/theme_applier.h"
#include "app/widgets/drawn_text.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/reorderable_list.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/swipe_to_dismiss.h"
#include "core/network/network_providers.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "core/widgets/virtual_list.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/playback_preferences.h"
#include "features/playback/presentation/queue_actions.h"
#include "features/playback/presentation/queue_list.h"
#include "features/playback/presentation/queue_pane.h"
#include "features/playback/presentation/queue_suggestion_row.h"
#include "core/async/awaiters.h"
#include "core/async/task_scope.h"
#include "core/localization/text_direction.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/accessible_reading.h"
#include "tests/app/widgets/swipe_row_events.h"
#include "tests/core/async/run_task.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/features/playback/presentation/playback_rig.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::playback {
namespace {

using library::MediaItem;
using library::MediaKind;

MediaItem queueSong(int n) {
  return MediaItem({.id = "q" + std::to_string(n), .title = "Song " + std::to_string(n), .artist = "Artist",
                    .kind = MediaKind::audio, .durationSeconds = 200});
}
MediaItem queueClip(int n) {
  return MediaItem({.id = "v" + std::to_string(n), .title = "Clip " + std::to_string(n), .kind = MediaKind::video,
                    .durationSeconds = 600});
}
std::vector<MediaItem> queueSongs(int count) {
  std::vector<MediaItem> out;
  for (int i = 0; i < count; ++i) out.push_back(queueSong(i));
  return out;
}
std::vector<std::string> queueIds(const PlaybackState& state) {
  std::vector<std::string> out;
  for (const auto& item : state.queue()) out.push_back(item.id());
  return out;
}

// The middle of a row's drag handle and of its more icon, the last two 48-pixel targets before its
// 4-pixel end margin, 12 apart.
// The middles of a row's handle and more icon, from its start edge. A row narrower than 418 (the
// queue pane's) keeps its handle in the number's slot and its more icon at its end.
bool queueRowRoomy(Gtk::Widget& row) { return row.get_allocated_width() >= 418; }
double queueHandleX(Gtk::Widget& row) { return queueRowRoomy(row) ? row.get_allocated_width() - 4 - 24 : 21; }
double queueMoreX(Gtk::Widget& row) {
  return row.get_allocated_width() - 4 - 24 - (queueRowRoomy(row) ? 48 + 12 : 0);
}

class QueueListTest : public ::testing::Test, protected rig::PlaybackRig {
 protected:
  ~QueueListTest() override {
    window.reset();
    corvanta::test::drainMainLoop();
  }

  // A pane inside the window's overlay host, so that snack bars have a messenger.
  QueuePane& showPane(QueuePaneInputs inputs = {}, int height = 600) {
    inputs.userId = "u1";
    host = Gtk::make_managed<widgets::OverlayHost>();
    auto* pane = Gtk::make_managed<QueuePane>(*container, std::move(inputs));
    host->add(*pane);
    window = corvanta::test::showInWindow(*host, 360, height);
    return *pane;
  }
  const l10n::AppLocalizations& scopeTexts() { return widgets::localizationsFor(*host); }
  std::string snackText() {
    auto* view = host->messenger().currentView();
    if (!view) return {};
    for (auto* w : corvanta::test::descendants(*view))
      if (auto* label = dynamic_cast<Gtk::Label*>(w); label && !label->get_text().empty()) return label->get_text();
    return {};
  }
  void undoSnack() {
    auto* view = host->messenger().currentView();
    ASSERT_NE(view, nullptr);
    auto* undo = corvanta::test::findButton(*view, "Undo");
    ASSERT_NE(undo, nullptr);
    undo->clicked();
    corvanta::test::settle();
  }

  widgets::OverlayHost* host = nullptr;
  std::unique_ptr<Gtk::Window> window;
};

TEST_F(QueueListTest, OffersEachQueueActionOnlyWhenItApplies) {
  struct Case {
    int length;
    int index;
    bool shuffle, clear;
  };
  for (const Case c : {Case{1, 0, false, false}, Case{3, 2, true, false}, Case{2, 0, true, true}}) {
    play(queueSongs(c.length), c.index);
    Gtk::Box owner;
    QueueActions actions(*container, owner, "u1");
    const auto offered = actions.forState(state());
    EXPECT_EQ(static_cast<bool>(offered.onShuffleUpcoming), c.shuffle) << c.length << "@" << c.index;
    EXPECT_EQ(static_cast<bool>(offered.onClearUpcoming), c.clear) << c.length << "@" << c.index;
    EXPECT_TRUE(offered.onStartRadio && offered.onSaveAsPlaylist);
  }
  // An empty queue offers no saving.
  Gtk::Box owner;
  QueueActions actions(*container, owner, "u1");
  EXPECT_FALSE(actions.forState(PlaybackState()).onSaveAsPlaylist);
}

TEST_F(QueueListTest, ClearingOneUpcomingEntryOffersToAppendItAgain) {
  play(queueSongs(2), 0);
  auto& pane = showPane();
  pane.list().actions().onClearUpcoming();
  corvanta::test::settle();
  EXPECT_EQ(queueIds(state()), std::vector<std::string>{"q0"});
  EXPECT_EQ(snackText(), "1 track removed from the queue");
  undoSnack();
  corvanta::test::runUntil([&] { return state().queue().size() == 2; });
  EXPECT_EQ(queueIds(state()), (std::vector<std::string>{"q0", "q1"}));
}

TEST_F(QueueListTest, UndoingARemovalPutsTheEntryBackOnlyAfterTheCurrentOne) {
  // Current at 1: the entry at 3 comes back at 3.
  play(queueSongs(6), 1);
  auto& pane = showPane();
  pane.actions().remove(state(), "q3");
  EXPECT_EQ(queueIds(state()), (std::vector<std::string>{"q0", "q1", "q2", "q4", "q5"}));
  EXPECT_EQ(snackText(), "Removed from the queue");
  undoSnack();
  EXPECT_EQ(queueIds(state()), (std::vector<std::string>{"q0", "q1", "q2", "q3", "q4", "q5"}));

  // Current at 5: the controller keeps the entry out.
  host->messenger().hideCurrent();
  corvanta::test::settle();
  play(queueSongs(7), 5);
  pane.actions().remove(state(), "q3");
  undoSnack();
  EXPECT_EQ(queueIds(state()), (std::vector<std::string>{"q0", "q1", "q2", "q4", "q5", "q6"}));

  // An entry that is already gone, or the current one, shows nothing.
  host->messenger().hideCurrent();
  corvanta::test::settle();
  pane.actions().remove(state(), "gone");
  pane.actions().remove(state(), state().current()->id());
  corvanta::test::settle();
  EXPECT_EQ(host->messenger().currentView(), nullptr);
}

TEST_F(QueueListTest, RowMovesAskExactlyTheirTargetsAndTheCurrentRowHasNone) {
  play(queueSongs(8), 4);
  std::vector<std::pair<int, int>> asked;
  PlayerQueueCallbacks callbacks;
  callbacks.onReorder = [&](int from, int to) { asked.emplace_back(from, to); };
  auto* list = Gtk::make_managed<PlayerQueueList>(*container, "u1", callbacks, state());
  auto* host = Gtk::make_managed<widgets::OverlayHost>();
  host->add(*list);
  window = corvanta::test::showInWindow(*host, 360, 600);

  EXPECT_EQ(list->moveTarget(0, library::MediaRowMove::up), (std::pair{0, -1}));
  EXPECT_EQ(list->moveTarget(7, library::MediaRowMove::down), (std::pair{7, 8}));
  EXPECT_EQ(list->moveTarget(1, library::MediaRowMove::toTop), (std::pair{1, 5}));
  EXPECT_EQ(list->moveTarget(4, library::MediaRowMove::up), std::nullopt);

  // The sheet of a row runs the move; that of the current row offers no move and no removal.
  list->openRowActions(1);
  corvanta::test::settle();
  auto* top = dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*host, "media-action-move-to-top"));
  ASSERT_NE(top, nullptr);
  top->clicked();
  corvanta::test::settle();
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 5}}));
  list->openRowActions(4);
  corvanta::test::settle();
  EXPECT_NE(corvanta::test::findByName(*host, "media-action-favorite"), nullptr);
  EXPECT_EQ(corvanta::test::findByName(*host, "media-action-remove"), nullptr);
  EXPECT_EQ(corvanta::test::findByName(*host, "media-action-move-up"), nullptr);
  host->closeAllModals();
  corvanta::test::settle();

  // The current row cannot be swiped; the others can.
  auto* current = dynamic_cast<widgets::SwipeToDismiss*>(list->list().rowForIndex(4));
  auto* other = dynamic_cast<widgets::SwipeToDismiss*>(list->list().rowForIndex(5));
  ASSERT_TRUE(current && other);
  EXPECT_FALSE(current->enabled());
  EXPECT_TRUE(other->enabled());
  EXPECT_EQ(other->key(), "dismiss-q5");
}

// The row at `index` of the pane, its more icon pressed and released with the pointer: its actions sheet.
void pressMore(QueuePane& pane, std::size_t index) {
  Gtk::Widget* row = pane.list().list().rowForIndex(index);
  ASSERT_NE(row, nullptr) << index;
  const double x = queueMoreX(*row), y = row->get_allocated_height() / 2.0;
  GdkWindow* input = corvanta::test::inputWindowOf(*row);
  corvanta::test::design_detail::deliver(corvanta::test::design_detail::pointerEvent(GDK_MOTION_NOTIFY, input, x, y));
  corvanta::test::design_detail::deliver(corvanta::test::design_detail::pointerEvent(GDK_BUTTON_PRESS, input, x, y));
  corvanta::test::design_detail::deliver(corvanta::test::design_detail::pointerEvent(GDK_BUTTON_RELEASE, input, x, y));
  corvanta::test::settle();
}

// Remove the third row through its sheet, open the sheet of the row now fourth, undo the removal
// from the snack bar over the open sheet: the sheet's move moves its own entry, which is one row
// further down by then.
TEST_F(QueueListTest, ARowsSheetMovesItsOwnEntryAfterAnUndoMovedIt) {
  struct Case {
    const char* row;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases{
      {"move-up", {"q0", "q1", "q2", "q4", "q3", "q5", "q6", "q7"}},
      {"move-to-top", {"q0", "q4", "q1", "q2", "q3", "q5", "q6", "q7"}},
      {"move-down", {"q0", "q1", "q2", "q3", "q5", "q4", "q6", "q7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    play(queueSongs(8), 0);
    auto& pane = showPane();
    auto action = [&](const std::string& name) {
      return dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*host, "media-action-" + name));
    };
    pressMore(pane, 2);
    ASSERT_NE(action("remove"), nullptr);
    action("remove")->clicked();
    ASSERT_TRUE(corvanta::test::runUntil([&] { return snackText() == "Removed from the queue"; }));
    EXPECT_EQ(queueIds(state()), (std::vector<std::string>{"q0", "q1", "q3", "q4", "q5", "q6", "q7"}));
    pressMore(pane, 3);
    undoSnack();
    EXPECT_EQ(queueIds(state()), (std::vector<std::string>{"q0", "q1", "q2", "q3", "q4", "q5", "q6", "q7"}));
    ASSERT_NE(action(c.row), nullptr) << "the sheet stays while its entry is in the queue";
    action(c.row)->clicked();
    corvanta::test::settle();
    EXPECT_EQ(queueIds(state()), c.after);
    window.reset();
    corvanta::test::drainMainLoop();
  }
}

TEST_F(QueueListTest, ARowsSheetClosesWhenItsEntryLeavesTheQueue) {
  play(queueSongs(6), 0);
  auto& pane = showPane();
  auto sheetOpen = [&] { return corvanta::test::findByName(*host, "media-action-remove") != nullptr; };
  pressMore(pane, 4);
  ASSERT_TRUE(sheetOpen());
  // Another entry leaving keeps it open.
  EXPECT_TRUE(controller().removeFromQueue("q2").has_value());
  corvanta::test::settle();
  EXPECT_TRUE(sheetOpen());
  // Its own entry leaving (here by clearing the upcoming entries) closes it.
  controller().clearUpcoming();
  corvanta::test::settle();
  EXPECT_FALSE(sheetOpen());
  EXPECT_EQ(host->modalCount(), 0);
}

// The row's sheet is the media actions sheet of every library row: a header naming the entry, then
// the queue's own rows where they apply, and removal from the queue last.
TEST_F(QueueListTest, ARowsSheetOffersTheMediaActionsWithTheQueuesOwn) {
  std::int64_t message = 40;
  const auto song = [&message](const std::string& id, const std::string& title, bool linked, bool isProtected) {
    return MediaItem({.id = id,
                      .chatId = linked ? -1001234567 : 7,
                      .title = title,
                      .artist = "Anna Reed",
                      .kind = MediaKind::audio,
                      .messageId = linked ? std::optional<std::int64_t>(++message) : std::nullopt,
                      .durationSeconds = 200,
                      .isProtected = isProtected});
  };
  struct Case {
    const char* what;
    std::size_t row;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases{
      {"an upcoming entry with a message link", 2,
       {"play-next", "add-to-queue", "add-to-playlist", "favorite", "download", "move-up", "move-down", "move-to-top",
        "forward", "share-link", "copy-link", "open-in-telegram", "remove"}},
      {"a protected upcoming entry without a link", 3,
       {"play-next", "add-to-queue", "add-to-playlist", "favorite", "download", "move-up", "move-down", "move-to-top",
        "remove"}},
      {"the current entry", 1, {"add-to-playlist", "favorite", "download", "forward", "share-link", "copy-link", "open-in-telegram"}},
  };
  const std::vector<MediaItem> items{song("a", "Harbour", true, false), song("b", "Northbound", true, false),
                                     song("c", "Lanterns", true, false), song("d", "Quiet Fields", false, true)};
  corvanta::test::runTask(controller().play(items[1], items));
  auto& pane = showPane();
  ASSERT_EQ(queueIds(state()), (std::vector<std::string>{"a", "b", "c", "d"})) << state().queueIndex();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pressMore(pane, c.row);
    auto* sheet = corvanta::test::findByName(*host, "media-actions-sheet");
    ASSERT_NE(sheet, nullptr);
    std::vector<std::string> shown;
    for (Gtk::Widget* w : corvanta::test::descendants(*sheet)) {
      const std::string name = w->get_name();
      if (name.rfind("media-action-", 0) == 0 && dynamic_cast<Gtk::Button*>(w)) shown.push_back(name.substr(13));
    }
    EXPECT_EQ(shown, c.rows);
    auto* header = corvanta::test::findByName(*sheet, "media-actions-header");
    ASSERT_NE(header, nullptr);
    EXPECT_NE(corvanta::test::findLabel(*header, localization::bidiIsolate(items[c.row].title())), nullptr);
    host->closeAllModals();
    corvanta::test::settle();
  }
}

TEST_F(QueueListTest, TheRowsPaintedPartsTakeThePointerAndTheKeyboardReachesTheSame) {
  play(queueSongs(8), 0);
  std::vector<std::string> selected;
  PlayerQueueCallbacks callbacks;
  callbacks.onSelect = [&](const MediaItem& item) { selected.push_back(item.id()); };
  auto* list = Gtk::make_managed<PlayerQueueList>(*container, "u1", callbacks, state());
  auto* host = Gtk::make_managed<widgets::OverlayHost>();
  host->add(*list);
  window = corvanta::test::showInWindow(*host, 360, 600);
  auto* row = list->list().rowForIndex(2);
  ASSERT_NE(row, nullptr);
  const double middle = row->get_allocated_height() / 2.0;
  auto click = [&](double x) {
    GdkWindow* input = corvanta::test::inputWindowOf(*row);
    corvanta::test::design_detail::deliver(corvanta::test::design_detail::pointerEvent(GDK_BUTTON_PRESS, input, x, middle));
    corvanta::test::design_detail::deliver(corvanta::test::design_detail::pointerEvent(GDK_BUTTON_RELEASE, input, x, middle));
    corvanta::test::settle();
  };
  auto sheetOpen = [&] { return corvanta::test::findByName(*host, "media-action-remove") != nullptr; };

  // The more icon lights under the pointer, and a click on it opens the entry's actions, not the entry.
  const auto rest = corvanta::test::renderWidget(*row);
  corvanta::test::design_detail::deliver(corvanta::test::design_detail::pointerEvent(
      GDK_MOTION_NOTIFY, corvanta::test::inputWindowOf(*row), queueMoreX(*row), middle));
  const auto lit = corvanta::test::renderWidget(*row);
  const auto pixelAt = [](const Glib::RefPtr<Gdk::Pixbuf>& picture, int x, int y) {
    const guint8* p = picture->get_pixels() + y * picture->get_rowstride() + x * picture->get_n_channels();
    return std::vector<int>{p[0], p[1], p[2], picture->get_has_alpha() ? p[3] : 255};
  };
  const int tintX = static_cast<int>(queueMoreX(*row)) - 18, tintY = static_cast<int>(middle);
  EXPECT_NE(pixelAt(lit, tintX, tintY), pixelAt(rest, tintX, tintY));
  click(queueMoreX(*row));
  EXPECT_TRUE(sheetOpen());
  EXPECT_TRUE(selected.empty());
  host->closeAllModals();
  corvanta::test::settle();

  // A screen reader finds the more icon as a button of its own, where it is painted, and its press
  // opens the same actions.
  AtkObject* rowAccessible = gtk_widget_get_accessible(row->gobj());
  const int children = atk_object_get_n_accessible_children(rowAccessible);
  ASSERT_GT(children, 0);
  AtkObject* more = atk_object_ref_accessible_child(rowAccessible, children - 1);
  EXPECT_EQ(atk_object_get_role(more), ATK_ROLE_PUSH_BUTTON);
  EXPECT_STREQ(atk_object_get_name(more), "More actions");
  EXPECT_EQ(atk_object_get_index_in_parent(more), children - 1);
  EXPECT_EQ(atk_object_get_parent(more), rowAccessible);
  AtkStateSet* states = atk_object_ref_state_set(more);
  ASSERT_TRUE(ATK_IS_STATE_SET(states));
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_SHOWING));
  g_object_unref(states);
  int x = 0, y = 0, w = 0, h = 0, rowX = 0, rowY = 0;
  atk_component_get_extents(ATK_COMPONENT(more), &x, &y, &w, &h, ATK_XY_WINDOW);
  ASSERT_TRUE(row->translate_coordinates(*window, 0, 0, rowX, rowY));
  EXPECT_EQ(w, 48);
  EXPECT_LE(x, rowX + queueMoreX(*row));
  EXPECT_GT(x + w, rowX + queueMoreX(*row));
  EXPECT_LE(y, rowY + middle);
  EXPECT_GT(y + h, rowY + middle);
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(more), 0));
  corvanta::test::settle();
  EXPECT_TRUE(sheetOpen());
  EXPECT_TRUE(selected.empty());
  g_object_unref(more);
  host->closeAllModals();
  corvanta::test::settle();

  // Elsewhere a click plays the entry.
  click(140);
  EXPECT_EQ(selected, std::vector<std::string>{"q2"});
  EXPECT_FALSE(sheetOpen());

  // From the keyboard: the list's cursor on the entry, Menu or Shift+F10 opens its actions, Enter plays it.
  list->list().grab_focus();
  list->list().setCursor(3);
  for (const auto& [key, modifiers] : {std::pair<guint, guint>{GDK_KEY_Menu, 0}, {GDK_KEY_F10, GDK_SHIFT_MASK}}) {
    corvanta::test::sendKey(*window, key, modifiers);
    corvanta::test::settle();
    EXPECT_TRUE(sheetOpen()) << key;
    host->closeAllModals();
    corvanta::test::settle();
    list->list().grab_focus();
  }
  corvanta::test::sendKey(*window, GDK_KEY_Return, 0);
  EXPECT_EQ(selected, (std::vector<std::string>{"q2", "q3"}));
}

// Whether two pictures of the same size differ within the columns [from, to).
bool differIn(const Glib::RefPtr<Gdk::Pixbuf>& a, const Glib::RefPtr<Gdk::Pixbuf>& b, int from, int to) {
  for (int y = 0; y < a->get_height(); ++y) {
    for (int x = std::max(0, from); x < std::min(to, a->get_width()); ++x) {
      const guint8* p = a->get_pixels() + y * a->get_rowstride() + x * a->get_n_channels();
      const guint8* q = b->get_pixels() + y * b->get_rowstride() + x * b->get_n_channels();
      if (!std::equal(p, p + a->get_n_channels(), q)) return true;
    }
  }
  return false;
}

// Tab and Shift+Tab, pressed on the window as a keyboard does, go round the queue pane in mirrored
// order, one stop each: the header's controls, the row under the list's cursor, then its more icon,
// whose Enter opens the entry's actions, then the footer's retry. The more icon's ring stays inside
// its own target.
TEST_F(QueueListTest, TabAndShiftTabVisitTheCursorRowAndItsMoreIconOnceInMirroredOrder) {
  play(queueSongs(8), 0);
  QueuePaneInputs inputs;
  inputs.onLoadMore = []() -> async::Task<int> {
    throw std::runtime_error("page failed");
    co_return 0;
  };
  auto& pane = showPane(std::move(inputs));
  pane.loadMore();
  corvanta::test::settle();
  ASSERT_TRUE(pane.paging().loadMoreFailed);
  // Xvfb runs no window manager, and other tests' windows may share the display: the window is told
  // it has the focus, as a desktop would, so that Tab moves on from a focused control.
  corvanta::test::tellWindowItHasFocus(*window);
  auto* list = dynamic_cast<widgets::VirtualList*>(corvanta::test::findByName(*host, "queue-rows"));
  ASSERT_NE(list, nullptr);
  auto stop = [&]() -> std::string {
    Gtk::Widget* focus = window->get_focus();
    if (!focus) return "none";
    if (focus == list) return "row " + std::to_string(list->cursor().value_or(99));
    for (std::size_t i = 0; i < 8; ++i)
      if (focus == list->rowForIndex(i)) return "more " + std::to_string(i);
    return focus->get_name();
  };
  auto press = [&](bool backward) {
    const guint16 code = corvanta::test::keycodeOf(GDK_KEY_Tab);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      corvanta::test::sendKeyEvent(*window, type, backward ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab, code,
                                   backward ? GDK_SHIFT_MASK : 0);
    corvanta::test::settle();
    return stop();
  };
  for (std::size_t cursor : {0, 2, 5}) {
    SCOPED_TRACE("cursor on row " + std::to_string(cursor));
    list->grab_focus();
    list->setCursor(cursor);
    corvanta::test::findByName(*host, "queue-close")->grab_focus();
    corvanta::test::settle();
    std::vector<std::string> forward{stop()};
    for (int i = 0; i < 30; ++i) {
      std::string next = press(false);
      if (next == forward.front()) break;
      forward.push_back(next);
    }
    const std::string row = "row " + std::to_string(cursor), more = "more " + std::to_string(cursor);
    EXPECT_EQ(std::count(forward.begin(), forward.end(), row), 1) << testing::PrintToString(forward);
    EXPECT_EQ(std::count(forward.begin(), forward.end(), more), 1) << testing::PrintToString(forward);
    const auto at = std::find(forward.begin(), forward.end(), row);
    EXPECT_TRUE(at != forward.end() && at + 1 != forward.end() && at[1] == more) << testing::PrintToString(forward);
    EXPECT_TRUE(at != forward.end() && at + 2 < forward.end() && at[2] != "queue-close" && at[2] != "queue-actions")
        << "the footer's retry follows: " << testing::PrintToString(forward);
    std::vector<std::string> backward{stop()};
    for (std::size_t i = 1; i < forward.size(); ++i) backward.push_back(press(true));
    std::vector<std::string> mirrored{forward.front()};
    mirrored.insert(mirrored.end(), forward.rbegin(), forward.rend() - 1);
    EXPECT_EQ(backward, mirrored);
  }

  // On the more icon: the ring is drawn within the icon's 48-pixel target, and Enter opens the actions.
  Gtk::Widget* row = list->rowForIndex(5);
  ASSERT_NE(row, nullptr);
  list->grab_focus();
  corvanta::test::settle();
  const auto onRow = corvanta::test::renderWidget(*row);
  ASSERT_EQ(press(false), "more 5");
  const auto onMore = corvanta::test::renderWidget(*row);
  const int moreX = static_cast<int>(queueMoreX(*row));
  EXPECT_TRUE(differIn(onRow, onMore, moreX - 24, moreX + 24));
  EXPECT_FALSE(differIn(onRow, onMore, 0, moreX - 24));
  EXPECT_FALSE(differIn(onRow, onMore, moreX + 24, row->get_allocated_width()));
  corvanta::test::sendKey(*window, GDK_KEY_Return, 0);
  corvanta::test::settle();
  EXPECT_NE(corvanta::test::findByName(*host, "media-action-remove"), nullptr);
  EXPECT_EQ(state().queueIndex(), 0);
}

// A reader finds the queue as a list called "Queue" that keeps its name; the row the keyboard rings
// keeps its own name and role, its more icon being the button that holds the focus. Shift+Tab from
// the footer's controls, which Tab scrolled into view, comes back to that more icon, brought into view.
TEST_F(QueueListTest, TheRingedMoreIconHoldsTheFocusAndShiftTabFromTheFooterComesBackToIt) {
  play(queueSongs(40), 0);
  QueuePaneInputs inputs;
  inputs.onLoadMore = []() -> async::Task<int> {
    throw std::runtime_error("page failed");
    co_return 0;
  };
  // Short, so that the footer's arrival scrolls the first rows away.
  auto& pane = showPane(std::move(inputs), 300);
  pane.loadMore();
  corvanta::test::settle();
  ASSERT_TRUE(pane.paging().loadMoreFailed);
  corvanta::test::tellWindowItHasFocus(*window);
  auto* list = dynamic_cast<widgets::VirtualList*>(corvanta::test::findByName(*host, "queue-rows"));
  ASSERT_NE(list, nullptr);
  AtkObject* listAccessible = gtk_widget_get_accessible(GTK_WIDGET(list->Gtk::Widget::gobj()));
  EXPECT_STREQ(atk_object_get_name(listAccessible), "Queue");
  auto stop = [&]() -> std::string {
    Gtk::Widget* focus = window->get_focus();
    if (!focus) return "none";
    if (focus == list) return "row " + std::to_string(list->cursor().value_or(99));
    for (std::size_t i = 0; i < 40; ++i)
      if (focus == list->rowForIndex(i)) return "more " + std::to_string(i);
    return focus->get_name();
  };
  auto press = [&](bool backward) {
    const guint16 code = corvanta::test::keycodeOf(GDK_KEY_Tab);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      corvanta::test::sendKeyEvent(*window, type, backward ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab, code,
                                   backward ? GDK_SHIFT_MASK : 0);
    corvanta::test::settle();
    return stop();
  };
  // The row's more icon as a reader finds it, with whether it and the row say they are focused.
  struct Read {
    std::string rowName;
    AtkRole rowRole = ATK_ROLE_INVALID;
    bool rowFocused = false, moreFocused = false;
  };
  auto read = [&](std::size_t index) {
    AtkObject* row = nullptr;
    for (int i = 0; !row && i < atk_object_get_n_accessible_children(listAccessible); ++i) {
      AtkObject* child = atk_object_ref_accessible_child(listAccessible, i);
      if (gtk_accessible_get_widget(GTK_ACCESSIBLE(child)) == list->rowForIndex(index)->gobj()) row = child;
      g_object_unref(child);
    }
    if (!row) {
      ADD_FAILURE() << "no row " << index << " among the list's children";
      return Read{};
    }
    AtkObject* more = atk_object_ref_accessible_child(row, atk_object_get_n_accessible_children(row) - 1);
    auto focused = [](AtkObject* object) {
      AtkStateSet* states = atk_object_ref_state_set(object);
      const bool on = atk_state_set_contains_state(states, ATK_STATE_FOCUSED);
      g_object_unref(states);
      return on;
    };
    Read out{atk_object_get_name(row) ? atk_object_get_name(row) : "", atk_object_get_role(row), focused(row),
             focused(more)};
    EXPECT_STREQ(atk_object_get_name(more), "More actions");
    g_object_unref(more);
    return out;
  };

  list->grab_focus();
  list->setCursor(2);
  corvanta::test::settle();
  EXPECT_STREQ(atk_object_get_name(listAccessible), "Queue");
  const Read onList = read(2);
  EXPECT_FALSE(onList.moreFocused);
  ASSERT_EQ(press(false), "more 2");
  const Read onMore = read(2);
  EXPECT_EQ(onMore.rowName, onList.rowName);
  EXPECT_EQ(onMore.rowRole, ATK_ROLE_LIST_ITEM);
  EXPECT_FALSE(onMore.rowFocused);
  EXPECT_TRUE(onMore.moreFocused);

  const std::string footer = press(false);
  EXPECT_NE(footer, "more 2");
  EXPECT_NE(footer, "row 2");
  ASSERT_EQ(list->rowForIndex(2), nullptr) << "the footer's arrival scrolled the row away";
  ASSERT_EQ(press(true), "more 2");
  Gtk::Widget* row = list->rowForIndex(2);
  ASSERT_NE(row, nullptr);
  EXPECT_GE(row->get_allocation().get_y(), 0);
  EXPECT_LE(row->get_allocation().get_y() + row->get_allocated_height(), list->get_allocated_height());
  EXPECT_TRUE(read(2).moreFocused);
  ASSERT_EQ(press(true), "row 2");
  EXPECT_FALSE(read(2).moreFocused);
  EXPECT_STREQ(atk_object_get_name(listAccessible), "Queue");
}

// The desktop queue pane's column leaves a row 276 pixels: a title of 20 Latin letters shows whole
// (its last letter reaches the screen), and the more icon and the handle come with the pointer or
// the keyboard cursor without moving the title: the handle takes the number's place, the more
// icon covers the title's end.
TEST_F(QueueListTest, ANarrowRowGivesTheTitleTheRoomOfItsIconsUntilThePointerOrCursorComes) {
  auto song = [](const std::string& id, const std::string& title) {
    return MediaItem({.id = id, .title = title, .artist = "Anna Reed", .kind = MediaKind::audio, .durationSeconds = 200});
  };
  const std::vector<MediaItem> items{song("a", "Opening"), song("b", "Quiet Harbour Nights"),
                                     song("c", "Quiet Harbour NightZ")};
  const PlaybackState shown({.current = items[0], .queue = MediaQueue(items), .queueIndex = 0});
  auto* list = Gtk::make_managed<PlayerQueueList>(*container, "u1", PlayerQueueCallbacks{}, shown);
  window = corvanta::test::showInWindow(*list, 300, 500);
  Gtk::Widget* first = list->list().rowForIndex(1);
  Gtk::Widget* second = list->list().rowForIndex(2);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->get_allocated_width(), 276);
  const int textStart = 4 + 26 + 12 + 40 + 12;
  const int width = first->get_allocated_width();
  const int iconsFrom = width - 4 - 48 - 12 - 48;
  const auto restFirst = corvanta::test::renderWidget(*first);
  EXPECT_TRUE(differIn(restFirst, corvanta::test::renderWidget(*second), textStart, width));

  // The pointer on the row brings the icons; leaving takes them away.
  corvanta::test::design_detail::deliver(corvanta::test::design_detail::pointerEvent(
      GDK_MOTION_NOTIFY, corvanta::test::inputWindowOf(*first), 120, first->get_allocated_height() / 2.0));
  const auto hovered = corvanta::test::renderWidget(*first);
  EXPECT_TRUE(differIn(restFirst, hovered, iconsFrom, width));
  // The title stays where it was, cut nowhere before the more icon's fade.
  const int fadeFrom = width - 4 - 48 + 14 - 24;
  EXPECT_FALSE(differIn(restFirst, hovered, textStart, fadeFrom));
  // The handle stands in the number's slot.
  EXPECT_TRUE(differIn(restFirst, hovered, 0, 4 + 26));
  GdkEvent* leave = gdk_event_new(GDK_LEAVE_NOTIFY);
  leave->crossing.window = GDK_WINDOW(g_object_ref(corvanta::test::inputWindowOf(*first)));
  leave->crossing.detail = GDK_NOTIFY_ANCESTOR;
  gtk_main_do_event(leave);
  gdk_event_free(leave);
  EXPECT_FALSE(differIn(restFirst, corvanta::test::renderWidget(*first), 0, width));

  // So does the keyboard cursor, whose Menu key opens the actions (move and remove among them).
  list->list().grab_focus();
  list->list().setCursor(1);
  corvanta::test::settle();
  EXPECT_TRUE(differIn(restFirst, corvanta::test::renderWidget(*first), iconsFrom, width));
}

TEST_F(QueueListTest, OpensWithTheCurrentEntrySecondAndRowsFollowTheTextScale) {
  EXPECT_DOUBLE_EQ(queueItemExtent(2.0), 115.2);
  EXPECT_DOUBLE_EQ(queueItemExtent(0.8), 72.0);
  for (const auto& [index, rowsDown] : {std::pair{0, 0}, std::pair{5, 4}}) {
    play(queueSongs(40), index);
    auto* list = Gtk::make_managed<PlayerQueueList>(*container, "u1", PlayerQueueCallbacks{}, state());
    window = corvanta::test::showInWindow(*list, 360, 500);
    auto adjustment = list->list().get_vadjustment();
    EXPECT_NEAR(adjustment->get_value(), rowsDown * list->rowHeight(), 1.0) << index;
    // A later change of the index does not scroll.
    corvanta::test::runTask(controller().select(queueSong(20)));
    list->update(state(), {}, {});
    corvanta::test::settle();
    EXPECT_NEAR(adjustment->get_value(), rowsDown * list->rowHeight(), 1.0) << index;
    window.reset();
  }
}

// A queue too short to scroll to its current entry when the list opens (the suggestions under it
// still loading, more entries still coming) takes that offset once it can, unless the user
// scrolled first.
TEST_F(QueueListTest, AListTooShortAtFirstStillOpensWithTheCurrentEntrySecond) {
  for (const bool userScrolls : {false, true}) {
    SCOPED_TRACE(userScrolls ? "scrolled by the user" : "left alone");
    play(queueSongs(6), 3);
    auto* list = Gtk::make_managed<PlayerQueueList>(*container, "u1", PlayerQueueCallbacks{}, state());
    window = corvanta::test::showInWindow(*list, 360, 700);
    auto adjustment = list->list().get_vadjustment();
    EXPECT_NEAR(adjustment->get_value(), 0, 1.0);
    // The list can scroll a little, and the user does.
    std::vector<MediaItem> more;
    for (int i = 6; i < 9; ++i) more.push_back(queueSong(i));
    corvanta::test::runTask(controller().queueAll(more, false));
    list->update(state(), {}, {});
    corvanta::test::settle();
    ASSERT_GT(adjustment->get_upper() - adjustment->get_page_size(), 10.0);
    ASSERT_LT(adjustment->get_upper() - adjustment->get_page_size(), 2 * list->rowHeight());
    if (userScrolls) adjustment->set_value(10);
    const double before = adjustment->get_value();
    // Then more entries come in: enough to scroll the current entry up to the second place.
    more.clear();
    for (int i = 9; i < 30; ++i) more.push_back(queueSong(i));
    corvanta::test::runTask(controller().queueAll(more, false));
    list->update(state(), {}, {});
    corvanta::test::settle();
    EXPECT_NEAR(adjustment->get_value(), userScrolls ? before : 2 * list->rowHeight(), 1.0);
    window.reset();
    corvanta::test::drainMainLoop();
  }
}

TEST_F(QueueListTest, TheOtherKindsQueueShowsOnlyWithEntries) {
  play(queueSongs(3), 0);
  auto* list = Gtk::make_managed<PlayerQueueList>(*container, "u1", PlayerQueueCallbacks{}, state());
  window = corvanta::test::showInWindow(*list, 360, 600);
  EXPECT_FALSE(list->otherQueue().get_visible());

  std::vector<MediaItem> clips;
  for (int i = 0; i < 5; ++i) clips.push_back(queueClip(i));
  EXPECT_EQ(corvanta::test::runTask(controller().queueAll(clips, false)).get(), 5);
  list->update(state(), {}, {});
  EXPECT_TRUE(list->otherQueue().get_visible());
  EXPECT_EQ(list->otherQueue().entryCount(), 5u);
  EXPECT_EQ(list->otherQueue().boxHeight(), 168);
}

// Where the painted arrow's ink sits across its width: an arrow pointing right has its mass on the
// left (its base), one pointing left on the right.
double inkCentre(Gtk::Widget& widget) {
  const int w = widget.get_allocated_width(), h = widget.get_allocated_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(widget.gobj(), cr->cobj());
  surface->flush();
  const unsigned char* data = surface->get_data();
  double sum = 0, weighted = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double alpha = data[y * surface->get_stride() + x * 4 + 3];
      sum += alpha;
      weighted += alpha * (x + 0.5);
    }
  }
  return sum > 0 ? weighted / sum / w : 0.5;
}

TEST_F(QueueListTest, TheOtherQueuesArrowPointsAlongTheReadingDirection) {
  play(queueSongs(3), 0);
  EXPECT_EQ(corvanta::test::runTask(controller().queueAll({queueClip(0)}, false)).get(), 1);
  auto* list = Gtk::make_managed<PlayerQueueList>(*container, "u1", PlayerQueueCallbacks{}, state());
  window = corvanta::test::showInWindow(*list, 360, 600);
  OtherPlaybackQueue& other = list->otherQueue();
  auto* arrow = dynamic_cast<Gtk::Image*>(corvanta::test::findByName(other, "other-queue-arrow"));
  ASSERT_NE(arrow, nullptr);
  // Collapsed it points forward: right in English, left in Persian; open, down.
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    Gtk::Widget::set_default_direction(rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    corvanta::test::settle();
    if (rtl) EXPECT_GT(inkCentre(*arrow), 0.55);
    else EXPECT_LT(inkCentre(*arrow), 0.45);
    other.setExpanded(true);
    corvanta::test::settle();
    EXPECT_EQ(other.arrowIcon(), "pan-down-symbolic");
    other.setExpanded(false);
    corvanta::test::settle();
    if (rtl) EXPECT_GT(inkCentre(*arrow), 0.55);
    else EXPECT_LT(inkCentre(*arrow), 0.45);
  }
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

TEST(QueueSourceTextTest, TheShellsOwnWordsComeFromTheCatalogue) {
  const auto persian = l10n::lookupAppLocalizations("fa");
  struct Case {
    std::optional<std::string> label;
    std::optional<std::string> shown;
  };
  for (const Case& c : {Case{std::nullopt, std::nullopt}, Case{"", std::nullopt}, Case{"home", std::nullopt},
                        Case{persian->home(), std::nullopt}, Case{"search", persian->search()},
                        Case{"downloads", persian->downloads()}, Case{"library", persian->library()},
                        Case{"Jazz Club", "Jazz Club"}})
    EXPECT_EQ(queueSourceText(c.label, *persian), c.shown) << c.label.value_or("(none)");
  EXPECT_NE(persian->search(), "search");
}

// The pixels of `text` painted by a row's drawn text into a 240-pixel-wide line.
std::vector<unsigned char> drawnPixels(Gtk::Widget& widget, const std::string& text) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 240, 24);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgb(0, 0, 0);
  widgets::DrawnText drawn(theme::TextRole::bodySmall);
  drawn.setText(text);
  drawn.paint(cr, widget, 0, 0, 240);
  surface->flush();
  const unsigned char* data = surface->get_data();
  return {data, data + surface->get_stride() * surface->get_height()};
}

TEST(QueuePaintedTextTest, DrawsAsTheIsolatedTextInTheRowsDirection) {
  struct Case {
    std::vector<std::string> parts;
    bool bare;  // painted without isolates in a left-to-right row
  };
  const std::vector<Case> cases = {
      {{"Track 1"}, true},
      {{"Nova", "3:06"}, true},
      {{"Nova", "۳:۰۶"}, true},  // Persian figures run left to right
      {{"Hello!"}, true},        // the neutral end stays at the end
      {{"An uncommonly long title that runs well past the end of its row"}, true},  // cut with an ellipsis
      {{"…", "3:06"}, false},    // no letter: the row's direction would order it
      {{"1 2"}, false},
      {{"آوای شب"}, false},
      {{"Nova", "آوای"}, false},
      {{"آوای", "3:06"}, false},  // a Persian artist leads the line, at the row's start edge
      {{"Nova", "٣:٠٦"}, false},  // Arabic figures
  };
  for (const auto direction : {Gtk::TEXT_DIR_LTR, Gtk::TEXT_DIR_RTL}) {
    Gtk::Label widget;
    widget.set_direction(direction);
    const bool rtl = direction == Gtk::TEXT_DIR_RTL;
    for (const Case& c : cases) {
      // Several parts are one line in the row's direction; one part keeps its own.
      const bool joined = c.parts.size() > 1;
      const std::string isolated = (joined ? std::string(rtl ? "\u200F" : "\u200E") : std::string()) +
                                   localization::bidiIsolateJoin(c.parts, " · ");
      const std::string painted = queuePaintedText(c.parts, " · ", rtl);
      EXPECT_EQ(painted != isolated, c.bare && !(rtl && joined)) << c.parts.front() << " " << direction;
      EXPECT_EQ(drawnPixels(widget, painted), drawnPixels(widget, isolated)) << c.parts.front() << " " << direction;
    }
  }
  // The comparison sees a wrong bare text: figures apart read the other way in a right-to-left row.
  Gtk::Label rtl;
  rtl.set_direction(Gtk::TEXT_DIR_RTL);
  EXPECT_NE(drawnPixels(rtl, "1 2"), drawnPixels(rtl, localization::bidiIsolate("1 2")));
  // And a line that would follow its first letter: a Persian artist in an English row, an English
  // one in a Persian row.
  Gtk::Label ltr;
  ltr.set_direction(Gtk::TEXT_DIR_LTR);
  const std::vector<std::string> persian{"آوای", "3:06"}, english{"Nova", "۳:۰۶"};
  EXPECT_NE(drawnPixels(ltr, queuePaintedText(persian, " · ", false)),
            drawnPixels(ltr, localization::bidiIsolateJoin(persian, " · ")));
  EXPECT_NE(drawnPixels(rtl, queuePaintedText(english, " · ", true)),
            drawnPixels(rtl, localization::bidiIsolateJoin(english, " · ")));
}

TEST_F(QueueListTest, NearTheEndAsksForMoreUnlessBlocked) {
  play(queueSongs(10), 0);
  int asked = 0;
  PlayerQueueCallbacks callbacks;
  callbacks.onLoadMore = [&] { ++asked; };
  auto* list = Gtk::make_managed<PlayerQueueList>(*container, "u1", callbacks, state());
  window = corvanta::test::showInWindow(*list, 360, 500);
  struct Case {
    QueuePaging paging;
    int asks;
  };
  for (const Case c : {Case{{false, false, true}, 1}, Case{{false, false, false}, 0}, Case{{true, false, true}, 0},
                       Case{{false, true, true}, 0}}) {
    asked = 0;
    list->update(state(), c.paging, {});
    list->list().signalNearEnd().emit();
    EXPECT_EQ(asked, c.asks);
  }
  // The footer offers the retry after a failure.
  list->update(state(), {false, true, true}, {});
  auto* retry = dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*list, "queue-retry"));
  ASSERT_NE(retry, nullptr);
  retry->clicked();
  EXPECT_EQ(asked, 1);
}

TEST_F(QueueListTest, ThePanesPagingStopsAtZeroAndKeepsGoingAfterAnError) {
  play(queueSongs(3), 0);
  std::vector<int> answers{2, -1, 0};
  int calls = 0;
  QueuePaneInputs inputs;
  inputs.onLoadMore = [&]() -> async::Task<int> {
    const int answer = answers[static_cast<std::size_t>(calls++)];
    if (answer < 0) throw std::runtime_error("page failed");
    co_return answer;
  };
  auto& pane = showPane(std::move(inputs));
  EXPECT_TRUE(pane.paging().hasMore);
  pane.loadMore();
  corvanta::test::settle();
  EXPECT_TRUE(pane.paging().hasMore);
  pane.loadMore();
  corvanta::test::settle();
  EXPECT_TRUE(pane.paging().hasMore);
  EXPECT_TRUE(pane.paging().loadMoreFailed);
  EXPECT_FALSE(pane.paging().isLoadingMore);
  pane.loadMore();
  corvanta::test::settle();
  EXPECT_FALSE(pane.paging().hasMore);
  EXPECT_FALSE(pane.paging().loadMoreFailed);
  pane.loadMore();
  EXPECT_EQ(calls, 3);

  // Without a load-more callback the pane never asks.
  window.reset();
  auto& still = showPane();
  EXPECT_FALSE(still.paging().hasMore);
  still.loadMore();
  EXPECT_FALSE(still.paging().isLoadingMore);
}

TEST_F(QueueListTest, DraggingAndSwipingFarDownReportTheRightEntries) {
  // The list shows whatever state its owner passes: a long paged queue.
  const auto songs = queueSongs(400);
  const PlaybackState longQueue({.current = songs[0], .queue = MediaQueue(songs), .queueIndex = 0});
  std::vector<std::pair<int, int>> moved;
  std::vector<std::string> removed;
  PlayerQueueCallbacks callbacks;
  callbacks.onReorder = [&](int from, int to) { moved.emplace_back(from, to); };
  callbacks.onRemove = [&](const std::string& id) { removed.push_back(id); };
  auto* list = Gtk::make_managed<PlayerQueueList>(*container, "u1", callbacks, longQueue);
  window = corvanta::test::showInWindow(*list, 360, 500);
  auto& view = list->list();
  view.scrollToIndex(300, widgets::ScrollAlign::Start, false);
  corvanta::test::settle();
  corvanta::test::settle();
  ASSERT_FALSE(view.boundIndices().empty());

  // Recycled rows show their own entries.
  for (auto index : view.boundIndices()) {
    // The row paints its texts; what it shows is what it tells assistive technologies.
    const char* shown = atk_object_get_description(gtk_widget_get_accessible(view.rowForIndex(index)->gobj()));
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(std::string(shown).find("Song " + std::to_string(index)), std::string::npos) << index;
  }

  // Drag the entry at 301 by its handle (painted at the row's end) two rows down.
  auto* row = view.rowForIndex(301);
  ASSERT_NE(row, nullptr);
  corvanta::test::dragOnInputWindow(*row, queueHandleX(*row), row->get_allocated_height() / 2.0, 2 * list->rowHeight());
  EXPECT_EQ(moved, (std::vector<std::pair<int, int>>{{301, 303}}));
  EXPECT_FALSE(list->reorder().dragging());

  // Swipe the entry at 302 past 40 % of its width.
  auto* swipeRow = dynamic_cast<widgets::SwipeToDismiss*>(view.rowForIndex(302));
  ASSERT_NE(swipeRow, nullptr);
  corvanta::test::swipeRowDrag(*swipeRow, 40, 30, 6);
  corvanta::test::settle();
  EXPECT_EQ(removed, std::vector<std::string>{"q302"});

  // A list destroyed in the middle of a drag lets go of its view cleanly.
  list->reorder().startDrag(view.boundIndices().front(), 10);
  ASSERT_TRUE(list->reorder().dragging());
  window.reset();
  corvanta::test::drainMainLoop();
}

// A suggestion list the test answers by hand: each load waits until the test completes or fails it.
struct HeldSuggestions {
  async::Task<std::vector<MediaItem>> load() {
    ++loads;
    auto start = [this](async::Completion<std::vector<MediaItem>> done) { pending.push_back(done); };
    co_return co_await async::fromCallback<std::vector<MediaItem>>(start);
  }
  int loads = 0;
  std::vector<async::Completion<std::vector<MediaItem>>> pending;
};

TEST_F(QueueListTest, ASuggestionRowKeepsItsItemsWhileReloadingAndReportsWhatATapAdded) {
  play(queueSongs(3), 0);
  HeldSuggestions held;
  const SuggestionsProvider provider([&](state::Ref&) { return held.load(); });
  async::TaskScope actions;
  // The row watches `provider` and works in `actions`: its window goes, and the container lets go
  // of what the row watched, while both still stand.
  struct CloseFirst {
    std::unique_ptr<Gtk::Window>& window;
    ~CloseFirst() {
      window.reset();
      corvanta::test::drainMainLoop();
    }
  } closeFirst{window};
  host = Gtk::make_managed<widgets::OverlayHost>();
  auto* row = Gtk::make_managed<SuggestionRow>(*container, "u1", "More from Artist", "Play all", provider, actions);
  host->add(*row);
  window = corvanta::test::showInWindow(*host, 360, 400);
  EXPECT_TRUE(row->shown().empty());
  EXPECT_FALSE(row->get_visible());  // nothing for an empty or loading list

  ASSERT_EQ(held.pending.size(), 1u);
  held.pending[0].resolve(std::vector<MediaItem>{queueSong(1), queueSong(7)});
  corvanta::test::runUntil([&] { return row->shown().size() == 2; });
  EXPECT_TRUE(row->get_visible());
  // Its "Play all" says whose all: each row has one.
  auto* playAll = dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*row, "queue-play-all"));
  ASSERT_NE(playAll, nullptr);
  EXPECT_EQ(corvanta::test::readingOf(*playAll), "push button 'Play all' More from Artist");

  // Reloading, then failing, keeps the items shown.
  container->invalidate(provider);
  corvanta::test::runUntil([&] { return held.pending.size() == 2; });
  EXPECT_EQ(row->shown().size(), 2u);
  held.pending[1].reject(std::make_exception_ptr(std::runtime_error("search failed")));
  corvanta::test::settle();
  EXPECT_EQ(row->shown().size(), 2u);

  // q1 is already queued: nothing is added and the zero form says so; q7 is new.
  row->tap(queueSong(1));
  corvanta::test::runUntil([&] { return host->messenger().currentView() != nullptr; });
  EXPECT_EQ(snackText(), scopeTexts().queueAddedCount(0));
  EXPECT_EQ(queueIds(state()).size(), 3u);
  host->messenger().hideCurrent();
  corvanta::test::settle();
  row->tap(queueSong(7));
  corvanta::test::runUntil([&] { return state().queue().size() == 4; });
  EXPECT_EQ(queueIds(state())[1], "q7");
}

// The pane with a video queue beside it and its actions sheet, in English and Persian, light and dark.
// `make gallery` saves the pictures for a person to look at.
GALLERY_F(QueueListTest, GalleryOfThePaneAndItsSheet) {
  const char* dir = corvanta::test::galleryDir();
  std::vector<MediaItem> items;
  for (int i = 0; i < 8; ++i) {
    items.push_back(MediaItem({.id = "g" + std::to_string(i), .title = i == 2 ? "آوای شب" : "Track " + std::to_string(i + 1),
                               .artist = i % 2 ? "Nova" : "", .kind = MediaKind::audio, .durationSeconds = 185 + i}));
  }
  play(items, 1);
  corvanta::test::runTask(controller().queueAll({queueClip(1), queueClip(2)}, false));
  // The sheet shows at once, without its slide.
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  for (const char* language : {"en", "fa"}) {
    for (bool dark : {false, true}) {
      theme::ThemeApplier applier;
      applier.apply(dark ? theme::CorvantaTheme::darkFor(language) : theme::CorvantaTheme::lightFor(language));
      l10n::LocalizationScope scope;
      scope.setLocale(language);
      Gtk::Widget::set_default_direction(std::string(language) == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
      auto root = std::make_unique<widgets::OverlayHost>();
      // Styled as in the app's window.
      root->get_style_context()->add_class("corvanta-root");
      widgets::provideLocalizationScope(*root, scope);
      QueuePaneInputs inputs;
      inputs.userId = "u1";
      inputs.onClose = [] {};
      auto* pane = Gtk::make_managed<QueuePane>(*container, std::move(inputs));
      pane->set_size_request(300, -1);
      root->add(*pane);
      auto shown = corvanta::test::showInWindow(*root, 300, 720);
      // On the page colour, as the pane sits in the program's window.
      corvanta::test::paintAsProgramWindow(*shown);
      corvanta::test::settle();
      const std::string name = std::string(language) + (dark ? "-dark" : "-light");
      EXPECT_NE(corvanta::test::findLabel(*pane, scope.current()->playQueue()), nullptr) << name;
      auto picture = corvanta::test::renderWidget(*shown);
      if (dir) picture->save(std::string(dir) + "/queue-pane-" + name + ".png", "png");
      // The first row with the pointer on its more icon.
      if (auto* row = pane->list().list().rowForIndex(0)) {
        const double x = Gtk::Widget::get_default_direction() == Gtk::TEXT_DIR_RTL ? row->get_allocated_width() - queueMoreX(*row)
                                                                                    : queueMoreX(*row);
        corvanta::test::design_detail::deliver(corvanta::test::design_detail::pointerEvent(
            GDK_MOTION_NOTIFY, corvanta::test::inputWindowOf(*row), x, row->get_allocated_height() / 2.0));
        picture = corvanta::test::renderWidget(*shown);
        if (dir) picture->save(std::string(dir) + "/queue-hover-" + name + ".png", "png");
      }
      pane->list().openQueueActions();
      corvanta::test::settle();
      corvanta::test::settle();
      picture = corvanta::test::renderWidget(*shown);
      if (dir) picture->save(std::string(dir) + "/queue-sheet-" + name + ".png", "png");
      root->closeAllModals();
      shown.reset();
      Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
    }
  }
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
}

}  // namespace
}  // namespace corvanta::playback
