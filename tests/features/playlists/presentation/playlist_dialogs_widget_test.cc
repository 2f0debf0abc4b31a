/*
 * Checks the pieces of the playlist dialogs one at a time: the partner ring as painted pixels, the
 * prompts for naming, deleting and telling a partner, the covers and the chat picker. The ring
 * needs only a Cairo surface; the other tests share a fixture that shows an overlay host with a
 * page inside a window. Some widgets are built directly and answer through a callback, while the
 * prompts are spawned as coroutines whose results keepAnswer() stores. Those answers are often an
 * optional inside an optional: the outer one says that an answer came, the inner one is empty when
 * the user cancelled or gave nothing usable.
 */
#include "features/playlists/presentation/playlist_dialogs.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cmath>

#include "app/theme/theme_applier.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/chat_avatar_image.h"
#include "app/widgets/overlay_host.h"
#include "core/async/task_scope.h"
#include "core/network/access_token_source.h"
#include "core/network/network_providers.h"
#include "core/storage/app_directories.h"
#include "features/playlists/presentation/partner_playlist_flow.h"
#include "features/playlists/presentation/playlist_cover.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "app/widgets/localizations.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace corvanta::playlists {
namespace {

constexpr double kRingPi = 3.14159265358979323846;

// The colour at (x, y) of an ARGB32 surface, or 0 where nothing was painted.
std::uint32_t ringPixel(const Cairo::RefPtr<Cairo::ImageSurface>& surface, int x, int y) {
  // Cairo may still hold drawing back, so the surface is flushed before its memory is read
  // directly.
  surface->flush();
  // Rows lie get_stride() bytes apart, which may be more than width times four, so the row is
  // found in bytes and only then indexed in 32-bit pixels. ARGB32 pixels are native-endian words,
  // so red is always bits 16 to 23 and blue the lowest eight.
  const unsigned char* row = surface->get_data() + y * surface->get_stride();
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}

TEST(PartnerRingPaintTest, TheOpenRingLeavesItsGapAndRunsFromFirstToSecondColour) {
  const double size = 48;
  const double stroke = 3;
  // The stroke is centred on this radius: (48 - 3) / 2 = 22.5, so its outer edge, at 22.5 + 1.5 =
  // 24, just touches the bounds.
  const double radius = (size - stroke) / 2;
  // Maps an angle to a pixel on the middle of the stroke. Zero is three o'clock and angles grow
  // clockwise, because y runs downwards. For example, -90 gives (24, 1.5), rounded to (24, 2), and
  // 90 gives (24, 47).
  auto at = [&](double degrees) {
    const double a = degrees * kRingPi / 180;
    return std::pair{static_cast<int>(std::lround(size / 2 + radius * std::cos(a))),
                     static_cast<int>(std::lround(size / 2 + radius * std::sin(a)))};
  };
  for (bool waiting : {true, false}) {
    SCOPED_TRACE(waiting);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 48, 48);
    auto cr = Cairo::Context::create(surface);
    paintPartnerRing(cr, size, 0xFFFF0000, 0xFF0000FF, stroke, waiting);
    // Three o'clock lies inside the gap of an open ring.
    auto [gx, gy] = at(-20);
    // One check for both rings: the pixel at (45, 16) must be unpainted when the ring is open and
    // painted when it is closed.
    EXPECT_EQ(ringPixel(surface, gx, gy) == 0, waiting);
    // Twelve o'clock is the first colour, six o'clock the second.
    auto [tx, ty] = at(-90);
    auto [bx, by] = at(90);
    const std::uint32_t top = ringPixel(surface, tx, ty);
    const std::uint32_t bottom = ringPixel(surface, bx, by);
    // The colours blend along the ring, so the ends are checked with some room instead of for an
    // exact value: nearly full red and almost no blue at the top, the reverse at the bottom.
    EXPECT_GT((top >> 16) & 0xFF, 0xE0u);
    EXPECT_LT(top & 0xFF, 0x20u);
    EXPECT_GT(bottom & 0xFF, 0xE0u);
    EXPECT_LT((bottom >> 16) & 0xFF, 0x20u);
    // The stroke stays inside the bounds: the centre and the corners are empty.
    EXPECT_EQ(ringPixel(surface, 24, 24), 0u);
    EXPECT_EQ(ringPixel(surface, 0, 0), 0u);
  }
}

// A fixed token, so that requests need no signed-in account.
async::Task<std::string> coverTestToken() { co_return std::string("tok"); }

// Stores the result of a task where a test can look at it after the event loop has run. For a
// prompt returning an optional, a cancel still fills the outer optional. If the task throws,
// nothing is stored. `answer` is a plain pointer and must outlive the task.
template <typename T>
async::Task<void> keepAnswer(async::Task<T> task, std::optional<T>* answer) {
  answer->emplace(co_await std::move(task));
}

// The order of the members matters, both for building the container and for taking everything down
// again.
class PlaylistDialogsTest : public ::testing::Test {
 protected:
  PlaylistDialogsTest()
      : container({network::serviceBaseUrlProvider.overrideWithValue(server.url("/api/v1")),
                   network::accessTokenSourceProvider.overrideWithValue(network::AccessTokenSource(coverTestToken))}) {
    // Points the app's storage at the temporary directory before any widget exists that might use
    // it.
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir.path()));
    host = Gtk::make_managed<widgets::OverlayHost>();
    page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    host->add(*page);
    window = corvanta::test::showInWindow(*host, 800, 600);
    applier.apply(theme::CorvantaTheme::lightFor("en"));
  }

  PlaylistNameDialog* openDialog() {
    for (auto* w : corvanta::test::descendants(*host))
      if (auto* dialog = dynamic_cast<PlaylistNameDialog*>(w)) return dialog;
    return nullptr;
  }

  corvanta::test::TempDir dir;
  // Must stay above `container`, whose initialiser asks it for its address.
  corvanta::test::TestHttpServer server;
  state::ProviderContainer container;
  theme::ThemeApplier applier;
  // The host and the page are managed widgets that belong to the window's tree. These pointers are
  // valid only as long as `window` is.
  widgets::OverlayHost* host = nullptr;
  Gtk::Box* page = nullptr;
  std::unique_ptr<Gtk::Window> window;
  // Declared last, so it is destroyed first, while the window, container and server that a running
  // flow uses are still there.
  async::TaskScope tasks;
};

TEST_F(PlaylistDialogsTest, TheNameDialogShowsOnlyTheControlsItWasAskedFor) {
  std::optional<std::optional<NewPlaylistAnswer>> answer;
  auto done = [&](std::optional<NewPlaylistAnswer> a) { answer = std::move(a); };
  // A kind given up front leaves out the picker, and without an archive default there is no
  // switch. The second dialog asks for the opposite on both.
  PlaylistNameDialog plain({.title = "Rename playlist", .initialName = "Road", .kind = PlaylistKind::audio}, done);
  EXPECT_EQ(plain.kindPicker(), nullptr);
  EXPECT_EQ(plain.archiveSwitch(), nullptr);
  EXPECT_EQ(plain.nameField().get_text(), "Road");

  PlaylistNameDialog full({.title = "New playlist", .archiveDefault = true}, done);
  ASSERT_NE(full.kindPicker(), nullptr);
  EXPECT_EQ(full.kindPicker()->selected(), PlaylistKind::audio);
  ASSERT_NE(full.archiveSwitch(), nullptr);
  EXPECT_TRUE(full.archiveSwitch()->get_active());

  // Enter saves: the trimmed name, the picked kind and the switch.
  full.kindPicker()->segment(PlaylistKind::video).set_active(true);
  // Moved away from the default of true, so the answer below can only come from the switch as the
  // user left it.
  full.archiveSwitch()->set_active(false);
  full.nameField().set_text("  Films  ");
  full.nameField().activate();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, (NewPlaylistAnswer{.archiveToSaved = false, .kind = PlaylistKind::video, .name = "Films"}));
}

// The fill the theme gives `widget` in its present state.
std::string fillOf(Gtk::Widget& widget) {
  // The fill is read through the C API, as the style computed for the widget's current state, so
  // the caller should let pending style changes settle first.
  GtkStyleContext* style = widget.get_style_context()->gobj();
  GdkRGBA* fill = nullptr;
  // The property list ends with nullptr. GTK hands back a newly allocated colour, which is why it
  // is freed below.
  gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &fill, nullptr);
  if (!fill) return "";
  g_autofree char* text = gdk_rgba_to_string(fill);
  gdk_rgba_free(fill);
  return text;
}

TEST_F(PlaylistDialogsTest, TheKindPickerShowsExactlyOneKindChosenMusicFirst) {
  window->get_style_context()->add_class("corvanta-root");
  async::spawn(tasks, promptNewPlaylist(*page, {}));
  ASSERT_TRUE(corvanta::test::runUntil([this] { return openDialog() && openDialog()->kindPicker(); }));
  // The reference belongs to the open dialog, so it may be used only until the modals are closed
  // at the end.
  PlaylistKindPicker& picker = *openDialog()->kindPicker();
  corvanta::test::settle();
  Gtk::ToggleButton& music = picker.segment(PlaylistKind::audio);
  Gtk::ToggleButton& video = picker.segment(PlaylistKind::video);
  // The two fills are compared with each other and not with fixed colours, so the theme can change
  // its palette. After the click they must have changed places exactly.
  const std::string chosen = fillOf(music);
  const std::string other = fillOf(video);
  EXPECT_TRUE(music.get_active());
  EXPECT_FALSE(video.get_active());
  EXPECT_NE(chosen, other) << "the chosen segment looks chosen";
  video.clicked();
  corvanta::test::settle();
  EXPECT_EQ(picker.selected(), PlaylistKind::video);
  EXPECT_EQ(fillOf(video), chosen);
  EXPECT_EQ(fillOf(music), other);
  host->closeAllModals();
}

TEST_F(PlaylistDialogsTest, BlankNamesAnswerNothingAndTheFieldStopsAt120Characters) {
  std::optional<std::optional<NewPlaylistAnswer>> answer;
  PlaylistNameDialog dialog({.title = "New playlist"}, [&](std::optional<NewPlaylistAnswer> a) { answer = a; });
  // Three spaces trim to nothing. Saving then answers with an empty inner optional, just as a
  // cancel does, and not with an empty name.
  dialog.nameField().set_text("   ");
  dialog.saveButton().clicked();
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->has_value());

  // Characters, not bytes: 121 Persian letters keep 120.
  std::string typed;
  // This letter takes two bytes in UTF-8, so the text is 242 bytes long and a limit counted in
  // bytes would stop well short of 120 characters.
  for (int i = 0; i < 121; ++i) typed += "\u0645";
  int position = 0;
  // The length -1 means the whole string. The position is passed by reference, because GTK moves
  // it past the inserted text.
  dialog.nameField().insert_text(typed, -1, position);
  EXPECT_EQ(dialog.nameField().get_text_length(), 120);
}

TEST_F(PlaylistDialogsTest, PromptNewPlaylistAnswersThroughTheHostAndEscapeCancels) {
  // Checks who holds the keyboard, which another program's window on a shared display can take.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  ASSERT_TRUE(corvanta::test::holdKeyboard(*window));
  std::optional<std::optional<NewPlaylistAnswer>> answer;
  // Kind and archive choice are both settled by the caller. They must come back unchanged in the
  // answer, although the dialog shows no picker for the kind.
  NewPlaylistPrompt prompt{.kind = PlaylistKind::video, .archiveToSaved = false};
  async::spawn(tasks, keepAnswer(promptNewPlaylist(*page, prompt), &answer));
  corvanta::test::settle();
  PlaylistNameDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(corvanta::test::findLabel(*dialog, "New playlist"), nullptr);
  EXPECT_EQ(dialog->kindPicker(), nullptr);
  EXPECT_TRUE(dialog->nameField().has_focus());
  dialog->nameField().set_text("Clips");
  dialog->saveButton().clicked();
  corvanta::test::settle();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, (NewPlaylistAnswer{.archiveToSaved = false, .kind = PlaylistKind::video, .name = "Clips"}));
  // Answering also has to take the dialog off the host, or openDialog() could find this one in the
  // second half.
  EXPECT_EQ(host->modalCount(), 0);

  std::optional<std::optional<std::string>> name;
  async::spawn(tasks, keepAnswer(promptPlaylistName(*page, "Old", "Rename playlist"), &name));
  corvanta::test::settle();
  ASSERT_EQ(host->modalCount(), 1);
  EXPECT_EQ(openDialog()->nameField().get_text(), "Old");
  // Escape has to end the prompt with an answer that holds no name, even though the field still
  // says "Old".
  corvanta::test::sendKey(*window, GDK_KEY_Escape);
  corvanta::test::settle();
  ASSERT_TRUE(name.has_value());
  EXPECT_FALSE(name->has_value());
}

TEST_F(PlaylistDialogsTest, APartnerPlaylistOfSomeoneElseIsLeftNotDeleted) {
  // A partner playlist whose viewer is not the owner: this is what turns the wording from deleting
  // to leaving.
  Playlist theirs({.id = "p1", .name = "Ours", .type = PlaylistType::partner, .viewerIsOwner = false});
  bool ended = false;
  async::spawn(tasks, deletePlaylistFlow(*page, container, theirs), [&](async::Outcome<void>) { ended = true; });
  corvanta::test::settle();
  Gtk::Widget* dialog = corvanta::test::findByName(*host, "playlist-delete-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(corvanta::test::findLabel(*dialog, "Leave playlist"), nullptr);
  EXPECT_NE(corvanta::test::findButton(*dialog, "Leave playlist"), nullptr);
  // The name stands between the isolate characters U+2068 and U+2069, which keep a right-to-left
  // name from reordering the sentence around it. They are part of the label's text, so the
  // expected string needs them too.
  EXPECT_NE(corvanta::test::findLabel(*dialog, "Leave \u201c\u2068Ours\u2069\u201d? It stays with the person who made it, "
                                     "along with everything you added."),
            nullptr);
  // Cancel ends the flow without a request.
  corvanta::test::findButton(*dialog, "Cancel")->clicked();
  corvanta::test::settle();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(PlaylistDialogsTest, DeletingOpensOnCancelSoReturnKeepsThePlaylist) {
  Playlist mine({.id = "p1", .name = "Mine", .viewerIsOwner = true});
  bool ended = false;
  async::spawn(tasks, deletePlaylistFlow(*page, container, mine), [&](async::Outcome<void>) { ended = true; });
  corvanta::test::settle();
  Gtk::Widget* dialog = corvanta::test::findByName(*host, "playlist-delete-dialog");
  ASSERT_NE(dialog, nullptr);
  // get_focus() names the window's focus widget even while the window is not the active one, so
  // unlike the prompt test above this one needs no display of its own.
  Gtk::Widget* focus = window->get_focus();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus, corvanta::test::findButton(*dialog, "Cancel"));
  // Sends a full keystroke, press and release, to whatever has the focus. The flow ending without
  // a request shows that Return landed on Cancel.
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
    corvanta::test::sendKeyEvent(*window, type, GDK_KEY_Return, corvanta::test::keycodeOf(GDK_KEY_Return));
  corvanta::test::settle();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(PlaylistDialogsTest, CoversAndFacesBuildTheirVariants) {
  auto artworks = [](Gtk::Widget& root) {
    int n = 0;
    // Adds one for each descendant that is an ArtworkImage, since a true comparison counts as 1.
    for (auto* w : corvanta::test::descendants(root)) n += dynamic_cast<widgets::ArtworkImage*>(w) != nullptr;
    return n;
  };
  PlaylistCover empty(container, "u1", {}, PlaylistKind::audio, 44);
  EXPECT_EQ(artworks(empty), 0);
  // Five artworks at size 120 make a mosaic of four, with the fifth left out. The small video
  // cover below shows one, although it is given four.
  PlaylistCover mosaic(container, "u1", {"a", "b", "c", "d", "e"}, PlaylistKind::audio, 120);
  EXPECT_EQ(artworks(mosaic), 4);
  PlaylistCover single(container, "u1", {"a", "b", "c", "d"}, PlaylistKind::video, 44);
  EXPECT_EQ(artworks(single), 1);

  Playlist pending({.id = "p", .name = "Two", .type = PlaylistType::partner,
                    .partnerStatus = PartnerStatus::pending, .partnerChatId = 7});
  Playlist active({.id = "p", .name = "Two", .type = PlaylistType::partner, .partnerStatus = PartnerStatus::active});
  // Has a chat but is not a partner playlist, so it must not count as waiting. Waiting takes a
  // partner playlist that is still pending.
  Playlist privateWithChat({.id = "p", .name = "Me", .partnerChatId = 7});
  EXPECT_TRUE(PartnerFace(container, "u1", pending, 22).waiting());
  EXPECT_FALSE(PartnerFace(container, "u1", active, 22).waiting());
  EXPECT_FALSE(PartnerFace(container, "u1", privateWithChat, 22).waiting());
  // This partner playlist has no chat id, so there is no chat whose picture could be shown and no
  // avatar may be built.
  PartnerFace withoutChat(container, "u1", active, 28);
  int avatars = 0;
  for (auto* w : corvanta::test::descendants(withoutChat)) avatars += dynamic_cast<widgets::ChatAvatarImage*>(w) != nullptr;
  EXPECT_EQ(avatars, 0);
}

// One group and two private chats. The picker offers only the private ones, so two of these three
// are listed.
std::vector<telegram_sources::TelegramChat> pickerChats() {
  using K = telegram_sources::TelegramChatKind;
  return {telegram_sources::TelegramChat({.id = 1, .title = "band", .kind = K::group}),
          telegram_sources::TelegramChat({.id = 2, .title = "\u0633\u0627\u0631\u0627", .kind = K::private_, .hasApp = true}),
          telegram_sources::TelegramChat({.id = 3, .title = "Room 42", .kind = K::private_})};
}

// Fails on the first call and succeeds on each later one, which lets a test go through the failed
// state and then retry. The counter belongs to the caller and must outlive the load.
async::Task<std::vector<telegram_sources::TelegramChat>> pickerLoad(int* calls) {
  if ((*calls)++ == 0) throw std::runtime_error("offline");
  co_return pickerChats();
}

TEST_F(PlaylistDialogsTest, TheChatPickerFiltersInPersianAndRetries) {
  // A local, so it would be gone before the fixture's window. That is why the test drops the
  // window itself at the end.
  l10n::LocalizationScope scope;
  scope.setLocale("fa");
  // The scope is attached to the host before the picker is made, so the picker takes its texts
  // from the Persian locale.
  widgets::provideLocalizationScope(*host, scope);
  int calls = 0;
  std::optional<std::int64_t> chosen;
  auto* picker = Gtk::make_managed<PartnerChatPicker>(
      container, "u1", [&calls] { return pickerLoad(&calls); },
      [&](telegram_sources::TelegramChat chat) { chosen = chat.id(); });
  page->pack_start(*picker, Gtk::PACK_EXPAND_WIDGET);
  corvanta::test::settle();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return picker->shownState() == "failed"; }));
  static_cast<Gtk::Button*>(corvanta::test::findByName(*picker, "partner-retry"))->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return picker->shownState() == "list"; }));
  EXPECT_EQ(picker->shownChats().size(), 2u);
  // The Persian digits for 42 with a space on either side. They must find "Room 42", so the search
  // has to ignore outer spaces and treat Persian and Latin digits alike.
  picker->searchField().set_text(" \u06F4\u06F2 ");
  ASSERT_EQ(picker->shownChats().size(), 1u);
  EXPECT_EQ(picker->shownChats()[0].id(), 3);
  // The position counts in the filtered list: 0 is now "Room 42" with id 3, not the first chat
  // loaded.
  picker->choose(0);
  EXPECT_EQ(chosen, 3);
  picker->searchField().set_text("zz");
  EXPECT_EQ(picker->shownState(), "empty");
  const auto& fa = widgets::localizationsFor(*picker);
  EXPECT_NE(corvanta::test::findLabel(*picker, fa.partnerNoMatchingPeople()), nullptr);
  window.reset();  // before the scope the tree reads its texts from
}

TEST_F(PlaylistDialogsTest, TellingThePartnerAnswersTrueFalseOrNothing) {
  using K = telegram_sources::TelegramChatKind;
  const telegram_sources::TelegramChat chat({.id = 2, .title = "Sara", .kind = K::private_});
  struct Case {
    const char* press;  // a button's name, or empty for Escape
    std::optional<bool> answer;
  };
  for (const Case& c : {Case{"partner-tell-send", true}, Case{"partner-tell-not-now", false}, Case{"", std::nullopt}}) {
    // Made anew for each case, so an answer left from the round before cannot satisfy the check
    // below.
    std::optional<std::optional<bool>> answer;
    async::spawn(tasks, keepAnswer(askToTellThePartner(*page, chat, "Road"), &answer));
    corvanta::test::settle();
    Gtk::Widget* dialog = corvanta::test::findByName(*host, "partner-tell-dialog");
    ASSERT_NE(dialog, nullptr);
    auto* preview = static_cast<Gtk::Label*>(corvanta::test::findByName(*dialog, "partner-tell-preview"));
    // The preview must already name the playlist in curly quotes, so the user sees what would be
    // sent before choosing.
    EXPECT_NE(preview->get_text().raw().find("\u201cRoad\u201d"), std::string::npos);
    if (*c.press) {
      static_cast<Gtk::Button*>(corvanta::test::findByName(*dialog, c.press))->clicked();
    } else {
      corvanta::test::sendKey(*window, GDK_KEY_Escape);
    }
    corvanta::test::settle();
    ASSERT_TRUE(answer.has_value());
    // Declining and cancelling are kept apart: "not now" answers false, while Escape gives no
    // answer at all.
    EXPECT_EQ(*answer, c.answer);
  }
}

}  // namespace
}  // namespace corvanta::playlists
