// The installed program: this build installed into a folder of the test's own (as a package build
// stages it), then read and started the way a desktop does.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "l10n/app_localizations_lookup.h"
#include "tests/runner/runner_harness.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace corvanta::test {
namespace {

const std::string kInstalledAppId = CORVANTA_APPLICATION_ID;

std::string installedFileText(const std::string& path) {
  g_autofree char* text = nullptr;
  return g_file_get_contents(path.c_str(), &text, nullptr, nullptr) ? std::string(text) : std::string("<unreadable>");
}

// Every file and link below `dir`, as an install manifest lists them.
void collectInstalledFiles(const std::string& dir, std::string& manifest) {
  g_autoptr(GDir) entries = g_dir_open(dir.c_str(), 0, nullptr);
  if (!entries) return;
  while (const char* name = g_dir_read_name(entries)) {
    const std::string path = dir + "/" + name;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK))
      collectInstalledFiles(path, manifest);
    else
      manifest += path + "\n";
  }
}

std::string resolvedPath(const std::string& path) {
  g_autofree char* resolved = realpath(path.c_str(), nullptr);
  return resolved ? resolved : "<missing>";
}

class InstalledDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runner_.ok()) << "no private session bus";
    prefix_ = destdir_.path() + "/usr";
    // The desktop finds the entry through these folders, and the entry's program through PATH.
    const char* path = g_getenv("PATH");
    runner_.setEnv("PATH", prefix_ + "/bin:" + (path ? path : "/usr/bin:/bin"));
    runner_.setEnv("XDG_DATA_DIRS", prefix_ + "/share:/usr/share");
    ToolResult install = runner_.tool({"env", "DESTDIR=" + destdir_.path(), "cmake", "--install", binaryDir(),
                                       "--component", "corvanta", "--prefix", "/usr"});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
  }

  std::string installed(const std::string& relative) const { return prefix_ + "/" + relative; }
  std::string desktopFile() const { return installed("share/applications/" + kInstalledAppId + ".desktop"); }

  RunnerHarness runner_;
  TempDir destdir_;
  std::string prefix_;
};

TEST_F(InstalledDesktopTest, HoldsTheBundleTheLauncherAndEveryFileTheDesktopReads) {
  for (const std::string& relative : std::vector<std::string>{
           "lib/corvanta/corvanta_desktop", "lib/corvanta/lib/libcorvanta_app.so",
           "lib/corvanta/assets/images/tray_icon.svg", "lib/corvanta/assets/images/window_icon.svg",
           "lib/corvanta/assets/images/app_mark.png", "share/applications/" + kInstalledAppId + ".desktop",
           "share/metainfo/" + kInstalledAppId + ".metainfo.xml",
           "share/icons/hicolor/scalable/apps/" + kInstalledAppId + ".svg"}) {
    EXPECT_TRUE(g_file_test(installed(relative).c_str(), G_FILE_TEST_IS_REGULAR)) << relative;
  }
  EXPECT_TRUE(g_file_test(installed("lib/corvanta/corvanta_desktop").c_str(), G_FILE_TEST_IS_EXECUTABLE));

  // The launcher is a relative link to the bundle's program, so the program finds its library and
  // assets beside its real path wherever the tree is unpacked.
  g_autofree char* target = g_file_read_link(installed("bin/corvanta").c_str(), nullptr);
  ASSERT_NE(target, nullptr);
  EXPECT_FALSE(g_path_is_absolute(target)) << target;
  EXPECT_EQ(resolvedPath(installed("bin/corvanta")), resolvedPath(installed("lib/corvanta/corvanta_desktop")));

  // One drawing: the theme's icon is the mark the window shows, and each PNG is that mark at its size.
  EXPECT_EQ(installedFileText(installed("share/icons/hicolor/scalable/apps/" + kInstalledAppId + ".svg")),
            installedFileText(sourceDir() + "/assets/source/app_mark.svg"));
  for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    const std::string dims = std::to_string(size) + "x" + std::to_string(size);
    const std::string png = installed("share/icons/hicolor/" + dims + "/apps/" + kInstalledAppId + ".png");
    g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
    ASSERT_NE(pixbuf, nullptr) << png;
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), size) << png;
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), size) << png;
  }

  // The validators the distributions run. A validator older than the 1.5 entry format does not
  // know SingleMainWindow yet and calls it unknown: that one complaint is its own gap, not the entry's.
  ToolResult entry = runner_.tool({"desktop-file-validate", desktopFile()});
  std::vector<std::string> complaints;
  bool olderValidator = false;
  g_auto(GStrv) lines = g_strsplit(entry.out.c_str(), "\n", -1);
  for (char** line = lines; *line; ++line) {
    if (**line == '\0') continue;
    if (strstr(*line, "key \"SingleMainWindow\"")) {
      olderValidator = true;
      continue;
    }
    complaints.emplace_back(*line);
  }
  EXPECT_TRUE(complaints.empty()) << entry.out << entry.err;
  if (!olderValidator) {
    EXPECT_EQ(entry.status, 0) << entry.out << entry.err;
  }
  ToolResult metainfo = runner_.tool(
      {"appstreamcli", "validate", "--no-net", installed("share/metainfo/" + kInstalledAppId + ".metainfo.xml")});
  EXPECT_EQ(metainfo.status, 0) << metainfo.out << metainfo.err;

  // The entry speaks the catalogue's five languages, with the catalogue's own name of the program.
  g_autoptr(GKeyFile) keys = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(keys, desktopFile().c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr));
  for (std::string_view locale : l10n::kSupportedLocales) {
    const std::string lang(locale);
    g_autofree char* name = g_key_file_get_locale_string(keys, "Desktop Entry", "Name", lang.c_str(), nullptr);
    ASSERT_NE(name, nullptr) << lang;
    EXPECT_EQ(std::string(name), l10n::lookupAppLocalizations(lang)->appName()) << lang;
    for (const char* key : {"GenericName", "Comment"}) {
      g_autofree char* english = g_key_file_get_string(keys, "Desktop Entry", key, nullptr);
      g_autofree char* text = g_key_file_get_locale_string(keys, "Desktop Entry", key, lang.c_str(), nullptr);
      ASSERT_NE(text, nullptr) << key << " " << lang;
      if (lang != "en") {
        EXPECT_STRNE(text, english) << key << " " << lang;
      }
    }
  }

  // The browser's way to the program: the link scheme's handler, once the desktop's database of
  // entries is updated.
  ToolResult update = runner_.tool({"update-desktop-database", installed("share/applications")});
  ASSERT_EQ(update.status, 0) << update.err;
  EXPECT_NE(installedFileText(installed("share/applications/mimeinfo.cache"))
                .find("x-scheme-handler/corvanta=" + kInstalledAppId + ".desktop;"),
            std::string::npos);
  ToolResult handler = runner_.tool({"gio", "mime", "x-scheme-handler/corvanta"});
  EXPECT_EQ(handler.status, 0) << handler.err;
  EXPECT_NE(handler.out.find(kInstalledAppId + ".desktop"), std::string::npos) << handler.out;
}

TEST_F(InstalledDesktopTest, TheLauncherStartsTheProgramWhichNamesItsEntryAndTakesLinks) {
  runner_.useExecutable(installed("bin/corvanta"));
  // The installed application library, found beside the program through the launcher's link.
  ASSERT_TRUE(runner_.startPrimary({}, "org.mpris.MediaPlayer2.corvanta"));
  ToolResult entry =
      runner_.mprisCall("org.freedesktop.DBus.Properties.Get", {"org.mpris.MediaPlayer2", "DesktopEntry"});
  EXPECT_EQ(entry.out, "(<'" + kInstalledAppId + "'>,)") << entry.err;
  EXPECT_TRUE(runner_.primaryRunning());
  runner_.stopPrimary();

  // The probe application stands in for the real one to show what reaches the application.
  g_autoptr(GFile) probe = g_file_new_for_path((runnerTestBundleDir() + "/lib/libcorvanta_app.so").c_str());
  g_autoptr(GFile) library = g_file_new_for_path(installed("lib/corvanta/lib/libcorvanta_app.so").c_str());
  ASSERT_TRUE(g_file_copy(probe, library, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(runner_.startPrimary());

  // The window is the one the entry announces.
  g_autoptr(GKeyFile) keys = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(keys, desktopFile().c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr));
  g_autofree char* wmClass = g_key_file_get_string(keys, "Desktop Entry", "StartupWMClass", nullptr);
  ASSERT_NE(wmClass, nullptr);
  g_autoptr(GVariant) facts = runner_.window();
  g_autoptr(GVariant) instance = lookup(facts, "wmClassInstance");
  ASSERT_NE(instance, nullptr);
  EXPECT_STREQ(g_variant_get_string(instance, nullptr), wmClass);

  // A second launch hands its link to the running instance; so does the desktop opening a link
  // through the scheme's handler (which it knows from the database of entries).
  ASSERT_EQ(runner_.tool({"update-desktop-database", installed("share/applications")}).status, 0);
  auto opens = [&] {
    std::vector<std::string> out;
    for (const auto& c : runner_.calls())
      if (c[0] == "corvanta/links" && c[1] == "open") out.push_back(c[2]);
    return out;
  };
  EXPECT_EQ(runner_.invoke("corvanta/links", "ready"), "success");
  EXPECT_EQ(runner_.runSecondary({"corvanta://open/library"}), 0);
  ASSERT_TRUE(runUntil([&] { return opens().size() == 1; }));
  const std::string playlist = "corvanta://open/playlist/0b4c1c1e-1111-4000-8000-000000000001";
  ToolResult opened = runner_.tool({"gio", "open", playlist});
  EXPECT_EQ(opened.status, 0) << opened.err;
  runUntil([&] { return opens().size() == 2; });
  EXPECT_EQ(opens(), (std::vector<std::string>{"corvanta://open/library", playlist}));
  EXPECT_TRUE(runner_.primaryRunning());
}

TEST_F(InstalledDesktopTest, UninstallRemovesWhatTheManifestListsAndLeavesTheRest) {
  std::string manifest;
  collectInstalledFiles(destdir_.path(), manifest);
  TempDir build;
  build.write("install_manifest.txt", manifest);
  // Another program's entry in the shared folder stays.
  const std::string other = installed("share/applications/other.desktop");
  ASSERT_TRUE(g_file_set_contents(other.c_str(), "[Desktop Entry]\n", -1, nullptr));

  const std::string script = sourceDir() + "/cmake/uninstall.cmake";
  ToolResult removed = runner_.tool(
      {"env", "DESTDIR=" + destdir_.path(), "cmake", "-DMANIFEST=" + build.file("install_manifest.txt"), "-P", script});
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_FALSE(g_file_test(installed("lib/corvanta").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test(installed("bin/corvanta").c_str(), G_FILE_TEST_IS_SYMLINK));
  EXPECT_FALSE(g_file_test(desktopFile().c_str(), G_FILE_TEST_EXISTS));
  EXPECT_TRUE(g_file_test(other.c_str(), G_FILE_TEST_EXISTS));

  // Without a manifest there is nothing to go by: a failure, not a silent success.
  ToolResult nothing = runner_.tool({"cmake", "-DMANIFEST=" + build.file("missing.txt"), "-P", script});
  EXPECT_NE(nothing.status, 0);
  EXPECT_NE(nothing.err.find("No install manifest"), std::string::npos) << nothing.err;
}

}  // namespace
}  // namespace corvanta::test
