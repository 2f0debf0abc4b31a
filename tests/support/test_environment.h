#pragma once

namespace corvanta::test {

// Keeps tests away from the user's own settings and folders: XDG folders point into a private
// temporary tree and GSettings uses its in-memory back end.
void prepareEnvironment();

}  // namespace corvanta::test
