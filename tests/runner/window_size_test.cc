/*
 * Checks how the main window gets its size, title style and icon, each through a plain function
 * that needs no window. A saved size travels from window_ini_write through window_ini_read to
 * window_size_choose, and only the last of these judges whether it is usable. The reader therefore
 * reports unusable numbers as 0 and leaves the refusal to the size rules. The files are written in
 * temporary folders, while the tests of the real path only compute it.
 */
#include "runner/window_size.h"

#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "runner/asset_icon.h"
#include "tests/support/temp_dir.h"

namespace {

// One row of the table: the inputs first, then the size expected. A saved side of 0 stands for a
// missing key, and the work area's numbers count only when hasWorkArea is set. The name becomes
// part of the test's name, so it must be unique and made of letters, digits or underscores.
struct SizeCase {
  const char* name;
  gboolean loaded;
  int savedWidth, savedHeight;
  bool hasWorkArea;
  int workWidth, workHeight;
  int width, height;
};

class WindowSizeChoice : public testing::TestWithParam<SizeCase> {};

TEST_P(WindowSizeChoice, FollowsTheSavedSizeRules) {
  const SizeCase& c = GetParam();
  GdkRectangle area{0, 0, c.workWidth, c.workHeight};
  int width = 0, height = 0;
  // A null area means the work area is not known, and the size is then not clamped.
  window_size_choose(c.loaded, c.savedWidth, c.savedHeight, c.hasWorkArea ? &area : nullptr, &width, &height);
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
}

// The minimum is 360 x 480 and inclusive, so 359 x 900 falls back to 1280 x 720 for a single
// pixel. Clamping comes after that choice and applies to the default too: 1280 x 720 in a work
// area of 1024 x 600 becomes 1024 x 600.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSizeChoice,
    testing::Values(SizeCase{"NoFile", FALSE, 0, 0, false, 0, 0, 1280, 720},
                    SizeCase{"Saved", TRUE, 900, 700, false, 0, 0, 900, 700},
                    SizeCase{"ExactMinimum", TRUE, 360, 480, false, 0, 0, 360, 480},
                    // One side too small discards the pair as a whole, never 1000 x 720.
                    SizeCase{"HeightTooSmall", TRUE, 1000, 470, false, 0, 0, 1280, 720},
                    SizeCase{"WidthTooSmall", TRUE, 359, 900, false, 0, 0, 1280, 720},
                    SizeCase{"OnlyOneKey", TRUE, 900, 0, false, 0, 0, 1280, 720},
                    SizeCase{"DefaultClampedToWorkArea", FALSE, 0, 0, true, 1024, 600, 1024, 600},
                    SizeCase{"SavedClampedToWorkArea", TRUE, 2000, 1500, true, 1920, 1040, 1920, 1040},
                    SizeCase{"SavedFitsWorkArea", TRUE, 800, 600, true, 1920, 1040, 800, 600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowIni, RoundTripsAndCreatesTheFolderPrivately) {
  corvanta::test::TempDir dir;
  // Neither folder exists yet, so the write has to create both levels before it can save.
  std::string path = dir.file("nested/corvanta/window.ini");
  ASSERT_TRUE(window_ini_write(path.c_str(), 1111, 777));
  int w = 0, h = 0;
  ASSERT_TRUE(window_ini_read(path.c_str(), &w, &h));
  EXPECT_EQ(w, 1111);
  EXPECT_EQ(h, 777);
  GStatBuf st;
  ASSERT_EQ(g_stat(dir.file("nested/corvanta").c_str(), &st), 0);
  // The mask drops the file type bits from the mode, leaving the permissions: access for the owner
  // and nobody else.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A write cut off leaves GLib's temporary beside the file: the start's sweep looks for it where the
// runner keeps the file.
TEST(WindowIni, TheStartsSweepLooksWhereTheFileIs) {
  g_autofree char* path = window_ini_path();
  // Two separate pieces of code work out this path. If one of them moved the file without the
  // other, leftovers would no longer be found.
  const auto places = corvanta::storage::leftoverPlaces(corvanta::storage::AppDirectories::fromEnvironment());
  EXPECT_EQ(places.glibFiles, std::vector<std::string>{path});
}

TEST(WindowIni, CorruptOrPartialFilesGiveNoUsableSize) {
  corvanta::test::TempDir dir;
  // Starting from -1 shows that the zeros checked at the end were written by the read and are not
  // just what the variables held.
  int w = -1, h = -1;
  EXPECT_FALSE(window_ini_read(dir.file("missing.ini").c_str(), &w, &h));

  dir.write("corrupt.ini", "\x01\x02 not a key file [[[");
  EXPECT_FALSE(window_ini_read(dir.file("corrupt.ini").c_str(), &w, &h));

  // Readable file, one key malformed and one missing: both read as 0, which the rules reject.
  dir.write("partial.ini", "[window]\nwidth=wide\n");
  // The read succeeds because the file parses as a key file, so true does not promise a usable
  // size. A caller must still pass the numbers through window_size_choose.
  ASSERT_TRUE(window_ini_read(dir.file("partial.ini").c_str(), &w, &h));
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST(WindowIni, PathIsInTheCorvantaConfigFolder) {
  g_autofree char* path = window_ini_path();
  // Built from GLib's config folder rather than a fixed one, so the check holds wherever
  // XDG_CONFIG_HOME points.
  g_autofree char* expected = g_build_filename(g_get_user_config_dir(), "corvanta", "window.ini", nullptr);
  EXPECT_STREQ(path, expected);
}

TEST(WindowTitle, PlainTitleOnlyOnX11UnderAnotherWindowManager) {
  EXPECT_FALSE(window_uses_header_bar(TRUE, "Openbox"));
  // "unknown" is the name GDK gives when it cannot identify the window manager, and it is treated
  // like any other that is not GNOME Shell. Off X11 the name is not needed and may be null.
  EXPECT_FALSE(window_uses_header_bar(TRUE, "unknown"));
  EXPECT_TRUE(window_uses_header_bar(TRUE, "GNOME Shell"));
  EXPECT_TRUE(window_uses_header_bar(FALSE, nullptr));
}

TEST(AssetIcon, FindsTheImageBesideTheExecutableOrFallsBackToTheThemeIcon) {
  corvanta::test::TempDir dir;
  dir.write("assets/images/window_icon.svg", "<svg/>");
  // The result is either a file path or the name of a theme icon, so whoever uses it must accept
  // both. Only the window icon exists here, which makes the tray icon the missing case, and a null
  // folder falls back in the same way.
  g_autofree char* found = asset_icon_path_in(dir.path().c_str(), "window_icon.svg");
  EXPECT_EQ(std::string(found), dir.file("assets/images/window_icon.svg"));
  g_autofree char* missing = asset_icon_path_in(dir.path().c_str(), "tray_icon.svg");
  EXPECT_STREQ(missing, "media-playback-start");
  g_autofree char* unknown = asset_icon_path_in(nullptr, "window_icon.svg");
  EXPECT_STREQ(unknown, "media-playback-start");
}

}  // namespace
