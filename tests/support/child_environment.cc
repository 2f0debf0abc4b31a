#include "tests/support/child_environment.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>

namespace corvanta::test {
namespace {

// Set in a child's environment: the test it runs and the variables it was started with.
constexpr const char* kChildMarker = "CORVANTA_TEST_CHILD";

std::string currentTestName() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
}

std::string markerFor(const EnvironmentVariables& variables) {
  std::string marker = currentTestName();
  for (const auto& [name, value] : variables) marker += "|" + name + "=" + value;
  return marker;
}

}  // namespace

bool runsWithEnvironment(const EnvironmentVariables& variables) {
  const std::string marker = markerFor(variables);
  if (const char* running = std::getenv(kChildMarker)) return marker == running;

  // This very program, even when its file was replaced by a build since it started.
  const std::string filter = "--gtest_filter=" + currentTestName();
  const char* argv[] = {"/proc/self/exe", filter.c_str(), "--gtest_brief=1", nullptr};
  gchar** env = g_get_environ();
  // The child runs the one test whatever share of the program the parent runs.
  for (const char* sharing : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE", "GTEST_REPEAT"})
    env = g_environ_unsetenv(env, sharing);
  for (const auto& [name, value] : variables) env = g_environ_setenv(env, name.c_str(), value.c_str(), TRUE);
  env = g_environ_setenv(env, kChildMarker, marker.c_str(), TRUE);
  g_autofree char* out = nullptr;
  g_autofree char* err = nullptr;
  int status = 0;
  GError* error = nullptr;
  const gboolean spawned = g_spawn_sync(nullptr, const_cast<char**>(argv), env, G_SPAWN_DEFAULT, nullptr, nullptr,
                                        &out, &err, &status, &error);
  g_strfreev(env);
  if (!spawned) {
    ADD_FAILURE() << "cannot start the child: " << error->message;
    g_error_free(error);
    return false;
  }
  const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // A child that ran no test (a filter that matched nothing) passes without checking anything.
  const bool ran = out && std::string(out).find("1 test") != std::string::npos;
  if (!passed || !ran) ADD_FAILURE() << "in a child with " << marker << ":\n" << (out ? out : "") << (err ? err : "");
  return false;
}

void prepareLocale() {
  std::setlocale(LC_ALL, "");
  // Named outright: LC_ALL in the environment would win over LC_NUMERIC.
  const char* numeric = std::getenv(kChildMarker) ? std::getenv("LC_NUMERIC") : nullptr;
  std::setlocale(LC_NUMERIC, numeric ? numeric : "C");
}

}  // namespace corvanta::test
