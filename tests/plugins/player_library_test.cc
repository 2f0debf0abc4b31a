/*
 * Checks how libmpv is found and opened at run time: which names are tried, in what order, and
 * what the caller gets back. The candidate list comes from the environment or is passed in
 * directly. Loading walks it until a file opens and supplies the mpv functions, and otherwise
 * gathers a reason per candidate. The last test goes through the plugin registry, where the
 * outcome of the first load is kept.
 */
#include "plugins/player_library/player_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/plugin_registry.h"
#include "tests/support/child_environment.h"

namespace corvanta::plugins {
namespace {

TEST(PlayerLibraryTest, CandidatesPutTheVariableFirstThenTheUsualNames) {
  const std::vector<std::string> usual{"libmpv.so", "libmpv.so.2", "libmpv.so.1"};
  if (corvanta::test::runsWithEnvironment({{"LIBMPV_LIBRARY_PATH", "/opt/mpv/lib/libmpv.so.2"}})) {
    EXPECT_EQ(playerLibraryCandidates(),
              (std::vector<std::string>{"/opt/mpv/lib/libmpv.so.2", "libmpv.so", "libmpv.so.2", "libmpv.so.1"}));
  }
  // A variable that is set but empty counts as unset, so no empty name leads the list.
  if (corvanta::test::runsWithEnvironment({{"LIBMPV_LIBRARY_PATH", ""}})) EXPECT_EQ(playerLibraryCandidates(), usual);
  // A value inherited from the caller's environment would add a fourth name, so this check runs
  // only when there is none.
  if (!std::getenv("LIBMPV_LIBRARY_PATH")) EXPECT_EQ(playerLibraryCandidates(), usual);
}

TEST(PlayerLibraryTest, LoadsTheFirstCandidateThatOpensAndFillsEveryFunction) {
  std::string error;
  auto library = loadPlayerLibrary({"/nonexistent/libmpv.so", "libmpv.so.2", "libmpv.so"}, &error);
  ASSERT_NE(library, nullptr) << error;
  // The path is the candidate as it was passed in, not the resolved file name.
  EXPECT_EQ(library->path(), "libmpv.so.2");
  const MpvApi& api = library->api();
  // The major version sits in the upper 16 bits, so 2.0 is 131072 and a plain comparison orders
  // versions.
  EXPECT_GE(api.client_api_version(), MPV_MAKE_VERSION(2, 0));
  EXPECT_NE(api.render_context_free, nullptr);
  EXPECT_STREQ(api.error_string(MPV_ERROR_PROPERTY_NOT_FOUND), "property not found");
}

TEST(PlayerLibraryTest, ThePathInTheVariableWinsOverTheUsualNames) {
  // The file behind the usual name, by its full path.
  auto usual = loadPlayerLibrary({"libmpv.so"}, nullptr);
  ASSERT_NE(usual, nullptr);
  Dl_info info{};
  // dladdr returns 0 on failure, unlike most calls of its kind; on success it names the file that
  // holds the function.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(usual->api().create), &info), 0);
  const std::string fullPath = info.dli_fname;
  ASSERT_EQ(fullPath.front(), '/');
  if (corvanta::test::runsWithEnvironment({{"LIBMPV_LIBRARY_PATH", fullPath}})) {
    std::string error;
    auto library = makePlayerLibrary()->load(&error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_EQ(library->path(), fullPath);
  }
  // A file that opens but is not libmpv: the usual names follow.
  if (corvanta::test::runsWithEnvironment({{"LIBMPV_LIBRARY_PATH", "libz.so.1"}})) {
    std::string error;
    auto library = makePlayerLibrary()->load(&error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_EQ(library->path(), "libmpv.so");
  }
}

TEST(PlayerLibraryTest, ErrorNamesEveryCandidateTriedWithItsReason) {
  std::string error;
  auto library = loadPlayerLibrary({"/bogus/dir/libmpv.so", "libz.so.1", "libmpv-missing.so.9"}, &error);
  ASSERT_EQ(library, nullptr);
  EXPECT_NE(error.find("libmpv could not be loaded"), std::string::npos) << error;
  const auto first = error.find("/bogus/dir/libmpv.so:");
  const auto second = error.find("libz.so.1: opened, but the function mpv_");
  const auto third = error.find("libmpv-missing.so.9:");
  // npos is the largest value, so a missing third entry would pass the order check below unless
  // ruled out first.
  ASSERT_NE(first, std::string::npos) << error;
  ASSERT_NE(second, std::string::npos) << error;
  ASSERT_NE(third, std::string::npos) << error;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_NE(error.find("LIBMPV_LIBRARY_PATH"), std::string::npos);
}

TEST(PlayerLibraryTest, PluginKeepsTheOutcomeOfItsFirstLoad) {
  engine::PluginRegistry registry;
  registry.registerPlugin(kPlayerLibraryPluginName, makePlayerLibrary({"/bogus/libmpv.so"}));
  auto* plugin = registry.get<PlayerLibrary>(kPlayerLibraryPluginName);
  ASSERT_NE(plugin, nullptr);
  std::string first, second;
  EXPECT_EQ(plugin->load(&first), nullptr);
  EXPECT_EQ(plugin->load(&second), nullptr);
  // The failure is kept with its text: the second caller gets the same message, not an empty one.
  EXPECT_EQ(first, second);
  EXPECT_NE(first.find("/bogus/libmpv.so"), std::string::npos);

  engine::PluginRegistry real;
  registerPlayerLibraryPlugin(real);
  auto* registered = real.get<PlayerLibrary>(kPlayerLibraryPluginName);
  ASSERT_NE(registered, nullptr);
  auto once = registered->load(nullptr);
  // Equality here means the same library object, not merely another successful load.
  EXPECT_EQ(registered->load(nullptr), once);
}

}  // namespace
}  // namespace corvanta::plugins
