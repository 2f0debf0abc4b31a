#pragma once

// Opening libmpv on a thread of its own while the toolkit starts.

#include <string>
#include <vector>

// On a background thread: opens the first of `names` that opens, with the flags of the real load
// (RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE), and keeps it mapped. A later dlopen() of the same name
// finds it loaded, or waits for the loader to finish it, so the real load keeps its own checks and
// errors; only its time moves here.
//
// Only for a library whose own dependencies' constructors take no lock that the main thread may
// hold while it loads a module: libmpv's qualify (none of them calls GModule), the application
// library does not (libsoup's constructor opens a GModule, which deadlocks against GTK's module
// loading under the loader's lock).
void preload_library(std::vector<std::string> names);
