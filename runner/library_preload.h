#pragma once

#include <string>

// Work moved to threads of their own while the toolkit starts.
// (libmpv is loaded by the application, on a thread of its own after the first frame: loading it
// holds the dynamic loader's lock, which the toolkit's start and the application library's loading
// also take, so started earlier it kept them and the window waiting.)

// On a background thread: loads the font configuration and its caches, which the first text of the
// first frame would otherwise load on the main thread. fontconfig allows this from any thread; the
// toolkit's later use finds it loaded.
void warm_font_configuration();

// On a background thread: loads the application library at `path` and its dependencies while the
// main thread goes on with the toolkit's start (its theme), which does not need the loader: mapping,
// relocating and initialising them is the largest single step before the first frame. The view's
// own dlopen of the same path then finds it loaded, or waits for the loader until it is; a failure
// is left to that one to report. Called after gtk_init(): the toolkit's own module openings come
// first. While the load runs, a new thread of any kind waits for it (the loader's thread-storage
// lock), so threads wanted early are made before.
void preload_application_library(const std::string& path);
