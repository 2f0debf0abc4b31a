// The runner's icons with a display: an installed program's theme icon stands in for a missing asset.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "runner/asset_icon.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(AssetIconWithTheme, AMissingAssetFallsBackToTheInstalledApplicationIcon) {
  corvanta::test::TempDir icons;  // an installed share/icons
  icons.write("hicolor/scalable/apps/" + std::string(CORVANTA_APPLICATION_ID) + ".svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"/>");
  corvanta::test::TempDir bundle;
  bundle.write("assets/images/window_icon.svg", "<svg/>");

  // The default theme is one object shared by the whole process, so its search path is saved
  // before the test's folder goes in front and put back before that folder is removed.
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  gchar** saved = nullptr;
  gint saved_count = 0;
  gtk_icon_theme_get_search_path(theme, &saved, &saved_count);
  gtk_icon_theme_prepend_search_path(theme, icons.path().c_str());

  // All three lookups run while the folder is still on the search path. The first asset exists and
  // gives its full path; the other two have no file to point to and give the bare icon name, even
  // without a bundle folder.
  g_autofree char* found = asset_icon_path_in(bundle.path().c_str(), "window_icon.svg");
  g_autofree char* missing = asset_icon_path_in(bundle.path().c_str(), "tray_icon.svg");
  g_autofree char* no_executable = asset_icon_path_in(nullptr, "tray_icon.svg");
  gtk_icon_theme_set_search_path(theme, const_cast<const gchar**>(saved), saved_count);
  g_strfreev(saved);

  EXPECT_EQ(std::string(found), bundle.file("assets/images/window_icon.svg"));
  EXPECT_STREQ(missing, CORVANTA_APPLICATION_ID);
  EXPECT_STREQ(no_executable, CORVANTA_APPLICATION_ID);
}

}  // namespace
