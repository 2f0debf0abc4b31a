// Every icon the program names must exist in the theme it runs with (the system theme plus the
// shipped assets/icons); a missing name silently draws a fallback picture or nothing at all.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

// Icon names written in the program's sources: every literal that ends in "-symbolic".
std::set<std::string> iconNamesInSources() {
  static const std::regex literal("\"([a-z0-9]+(?:-[a-z0-9]+)*-symbolic)\"");
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(corvanta::test::sourceDir() + "/src")) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cc" && ext != ".h")) continue;
    std::ifstream in(entry.path());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it) {
      names.insert((*it)[1].str());
    }
  }
  return names;
}

Glib::RefPtr<Gtk::IconTheme> programTheme() {
  auto theme = Gtk::IconTheme::get_default();
  const std::string assets = corvanta::test::sourceDir() + "/assets/icons";
  const auto path = theme->get_search_path();
  if (std::find(path.begin(), path.end(), assets) == path.end()) theme->append_search_path(assets);
  return theme;
}

TEST(IconNames, EveryNamedIconExistsInTheRunningTheme) {
  const auto names = iconNamesInSources();
  ASSERT_GT(names.size(), 20u) << "the scan of the sources found almost no icon names";
  const auto theme = programTheme();
  std::vector<std::string> missing;
  for (const auto& name : names) {
    if (!theme->lookup_icon(name, 16, Gtk::IconLookupFlags(0))) missing.push_back(name);
  }
  std::ostringstream list;
  for (const auto& name : missing) list << name << ' ';
  EXPECT_TRUE(missing.empty()) << "not in the theme: " << list.str();
}

// The program's own icons come from its assets, never from a same-named icon elsewhere, and each
// shipped picture is one the program names.
TEST(IconNames, ShippedIconsResolveToTheAssetsAndAreAllUsed) {
  const auto names = iconNamesInSources();
  const auto theme = programTheme();
  const fs::path assets = fs::path(corvanta::test::sourceDir()) / "assets" / "icons";
  for (const auto& entry : fs::directory_iterator(assets)) {
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    // The toolkit picks a "-rtl" picture by itself on right-to-left pages for the name without it.
    const bool mirrored = name.size() > 4 && name.ends_with("-rtl");
    const std::string named = mirrored ? name.substr(0, name.size() - 4) : name;
    EXPECT_TRUE(names.count(named)) << "shipped but never named";
    const Gtk::IconInfo info = theme->lookup_icon(name, 16, Gtk::IconLookupFlags(0));
    ASSERT_TRUE(bool(info));
    EXPECT_EQ(fs::canonical(std::string(info.get_filename())), fs::canonical(entry.path()));
  }
}

}  // namespace
