#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvanta::test {

using EnvironmentVariables = std::vector<std::pair<std::string, std::string>>;

// For a test that needs the process's environment otherwise (a time zone, a numeric locale, a
// variable a library reads). A test process may already run threads that read the environment, and
// changing it beside them is undefined (glibc's setenv beside getenv, tzset, setlocale), so the test
// runs again in a child process that starts with `variables` set, before it has any thread:
//
//   TEST(Suite, Name) {
//     if (!corvanta::test::runsWithEnvironment({{"TZ", "IRST-3:30"}})) return;
//     ...  // runs in the child only
//   }
//
// In the parent: runs the current test in the child to its end, reports a failure of the child as
// this test's own (with what it printed) and returns false. In the child started for exactly these
// variables: true. In a child started for other variables (a test that loops over several sets):
// false. `LC_NUMERIC` among the variables is the child's numeric locale from its start.
bool runsWithEnvironment(const EnvironmentVariables& variables);

// Sets the process's locale from the environment and numbers the C way, as the program's own start
// does (libmpv refuses any other), unless this is a child started with an `LC_NUMERIC` of its own.
// Called by the test programs' main before anything else.
void prepareLocale();

}  // namespace corvanta::test
