#pragma once

// Work moved to a thread of its own while the toolkit starts: loading the fonts' configuration.
// (libmpv is loaded by the application, on a thread of its own after the first frame: loading it
// holds the dynamic loader's lock, which the toolkit's start and the application library's loading
// also take, so started earlier it kept them and the window waiting.)

// On a background thread: loads the font configuration and its caches, which the first text of the
// first frame would otherwise load on the main thread. fontconfig allows this from any thread; the
// toolkit's later use finds it loaded.
void warm_font_configuration();
