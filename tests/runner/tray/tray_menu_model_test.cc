/*
 * Checks what the tray menu should contain, as plain entries computed from the application's
 * state, with no widgets or bus involved. Updates go in through the media bridge, and the entries,
 * labels and signature are then read back from the same app_. The signature stands for everything
 * the menu shows: it must stay equal while nothing visible changes and differ once a label does.
 * The last test covers the scroll step, a pure function that needs no fixture.
 */
#include <gtest/gtest.h>

#include "runner/tray/tray.h"
#include "tests/runner/app_fixture.h"

namespace corvanta::test {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using Kind = TrayMenuEntry::Kind;

// "label" for commands, "-" for separators, "[label]" for insensitive rows.
std::vector<std::string> describe(const std::vector<TrayMenuEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    if (e.kind == Kind::separator) {
      out.push_back("-");
      continue;
    }
    // An insensitive row keeps its command, as in "[Previous media] >previous". The window items
    // carry none, so they appear as a label alone.
    std::string text = e.sensitive ? e.label : "[" + e.label + "]";
    if (e.command) text += " >" + std::string(e.command);
    out.push_back(text);
  }
  return out;
}

class TrayMenuModelTest : public RunnerAppTest {
 protected:
  // Changes the state only. Nothing is refreshed here, as tray_menu_entries works the rows out
  // from the state when it is called.
  void update(EncodableMap map) { mpris_apply_update(app_, EncodableValue(std::move(map))); }
};

TEST_F(TrayMenuModelTest, BeforeAnyStateOnlyTheWindowItemsShow) {
  EXPECT_EQ(describe(tray_menu_entries(app_)), (std::vector<std::string>{"Show Corvanta", "-", "Quit Corvanta"}));
}

TEST_F(TrayMenuModelTest, MediaItemsFollowTheState) {
  update({{"hasMedia", true}, {"title", "Song"}, {"artist", "Band"}, {"playing", true}, {"canGoNext", true},
          {"canGoPrevious", false}, {"isFavorite", true}});
  EXPECT_EQ(describe(tray_menu_entries(app_)),
            (std::vector<std::string>{"[Song \u2014 Band]", "-", "Pause >playPause", "[Previous media] >previous",
                                      "Next media >next", "Remove from favorites >toggleFavorite", "-",
                                      "Show Corvanta", "-", "Quit Corvanta"}));

  // No artist: the title alone; an empty title: straight to the transport.
  update({{"artist", ""}, {"playing", false}, {"isFavorite", false}});
  // The heading and its separator take rows 0 and 1, so the play item is row 2. Once the title is
  // empty both disappear, and play moves to row 0 with the favorites item at row 3.
  EXPECT_EQ(describe(tray_menu_entries(app_))[0], "[Song]");
  EXPECT_EQ(describe(tray_menu_entries(app_))[2], "Play >playPause");
  update({{"title", ""}});
  auto rows = describe(tray_menu_entries(app_));
  EXPECT_EQ(rows[0], "Play >playPause");
  EXPECT_EQ(rows[3], "Add to favorites >toggleFavorite");
}

TEST_F(TrayMenuModelTest, LocalizedLabelsReplaceDefaultsOnlyWhenUsable) {
  // An empty string ("next") and a value that is not a string ("quit") are both passed over in
  // favour of the default, without spoiling the usable labels in the same map.
  update({{"hasMedia", true},
          {"trayLabels", EncodableMap{{"play", "Oynat"}, {"next", ""}, {"quit", int64_t{3}}, {"show", "Göster"}}}});
  EXPECT_STREQ(tray_label(app_, "play"), "Oynat");
  EXPECT_STREQ(tray_label(app_, "next"), "Next media");
  EXPECT_STREQ(tray_label(app_, "quit"), "Quit Corvanta");
  EXPECT_STREQ(tray_label(app_, "show"), "Göster");
  // A key with no default gives null rather than an empty text, so a caller with a key of its own
  // has to check.
  EXPECT_EQ(tray_label(app_, "unknown"), nullptr);
}

TEST_F(TrayMenuModelTest, OnlyChangedLabelsRaiseTheRevision) {
  EncodableMap labels{{"play", "Oynat"}, {"pause", "Duraklat"}};
  update({{"trayLabels", labels}});
  EXPECT_EQ(app_->tray_labels_revision, 2u);
  g_autofree char* signature = tray_menu_signature(app_);

  // The same labels again, beside a new position: neither may alter the signature, or the menu
  // would be rebuilt as playback moves on.
  update({{"trayLabels", labels}, {"positionMicros", int64_t{99}}});
  g_autofree char* same = tray_menu_signature(app_);
  EXPECT_STREQ(signature, same);

  // Only "play" differs from the stored labels, and that alone takes the revision from 2 to 3. The
  // signature has to change with it, since a new text needs a new menu.
  update({{"trayLabels", EncodableMap{{"play", "Çal"}, {"pause", "Duraklat"}}}});
  EXPECT_EQ(app_->tray_labels_revision, 3u);
  g_autofree char* changed = tray_menu_signature(app_);
  EXPECT_STRNE(signature, changed);

  // Labels are never removed by a later, smaller map.
  update({{"trayLabels", EncodableMap{}}});
  EXPECT_STREQ(tray_label(app_, "pause"), "Duraklat");
}

// The result is a volume step whose sign depends on the direction alone: down gives 5, up gives
// -5. Zero means there is nothing to send, which also covers smooth scrolling, as that names no
// direction.
TEST(TrayScroll, DownRaisesUpLowersOthersDoNothing) {
  EXPECT_EQ(tray_scroll_step(GDK_SCROLL_DOWN), 5);
  EXPECT_EQ(tray_scroll_step(GDK_SCROLL_UP), -5);
  EXPECT_EQ(tray_scroll_step(GDK_SCROLL_LEFT), 0);
  EXPECT_EQ(tray_scroll_step(GDK_SCROLL_RIGHT), 0);
  EXPECT_EQ(tray_scroll_step(GDK_SCROLL_SMOOTH), 0);
}

}  // namespace
}  // namespace corvanta::test
