#pragma once

// Work moved to threads of their own while the toolkit starts: opening libmpv, and loading the
// fonts' configuration.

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

// On a background thread: loads the font configuration and its caches, which the first text of the
// first frame would otherwise load on the main thread. fontconfig allows this from any thread; the
// toolkit's later use finds it loaded.
void warm_font_configuration();
