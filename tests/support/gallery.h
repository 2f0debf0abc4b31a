#pragma once

// Gallery cases render screens for a person to look at and check nothing. They live beside the
// fixtures they use, but register only in the gallery program (`make gallery`), which saves their
// pictures to CORVANTA_GALLERY_DIR; in the test programs they are compiled, so that they keep up with
// their fixtures, and never run. A test that checks what it draws and is also worth a picture is a
// GALLERY_TEST: a test in the test programs, a gallery case in the gallery. Only the gallery writes
// pictures: galleryDir() is null everywhere else.

#include <gtest/gtest.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <cstdlib>

#include "tests/support/main_loop.h"

namespace corvanta::test {

#ifdef CORVANTA_GALLERY
inline const char* galleryDir() { return std::getenv("CORVANTA_GALLERY_DIR"); }
#else
inline const char* galleryDir() { return nullptr; }
#endif

// The desktop window a user sees a whole screen in. The gallery draws screens (whole pages, and the
// sheets and dialogs over a page) at this size, so that they look as a user sees them; small widgets
// keep their own size.
inline constexpr int kDesktopWidth = 1280;
inline constexpr int kDesktopHeight = 800;

// For a screen in a case that is also a test: the desktop size in the gallery, the test's own in the
// test programs.
inline int screenWidth(int inTests) { return galleryDir() ? kDesktopWidth : inTests; }
inline int screenHeight(int inTests) { return galleryDir() ? kDesktopHeight : inTests; }

// Paints the theme's page colour behind a screen, as the program's root view does: a bare window
// keeps the toolkit's colour, light or grey whatever the theme.
inline void paintAsProgramWindow(Gtk::Window& window) { window.get_style_context()->add_class("corvanta"); }

// Gives a window that shows a whole screen the desktop size and the theme's page colour, and waits
// for its layout at that size.
inline void showAtDesktopSize(Gtk::Window& window) {
  paintAsProgramWindow(window);
  window.resize(kDesktopWidth, kDesktopHeight);
  runUntil([&] { return window.get_allocated_width() == kDesktopWidth && window.get_allocated_height() == kDesktopHeight; });
  drainMainLoop();
}

}  // namespace corvanta::test

#ifdef CORVANTA_GALLERY

#define GALLERY(suite, name) TEST(suite, Gallery_##name)
#define GALLERY_F(fixture, name) TEST_F(fixture, Gallery_##name)
#define GALLERY_P(fixture, name) TEST_P(fixture, Gallery_##name)
#define GALLERY_INSTANTIATE_P(prefix, fixture, ...) INSTANTIATE_TEST_SUITE_P(prefix, fixture, __VA_ARGS__)
#define GALLERY_TEST(suite, name) TEST(suite, Gallery_##name)
#define GALLERY_TEST_F(fixture, name) TEST_F(fixture, Gallery_##name)

#else

#define CORVANTA_UNREGISTERED_CASE_(base, fixture, name)            \
  class fixture##_##name##_GalleryCase : public base {              \
   public:                                                          \
    void TestBody() override;                                       \
  };                                                                \
  [[maybe_unused]] void fixture##_##name##_GalleryCase::TestBody()

#define GALLERY(suite, name) CORVANTA_UNREGISTERED_CASE_(::testing::Test, suite, name)
#define GALLERY_F(fixture, name) CORVANTA_UNREGISTERED_CASE_(fixture, fixture, name)
#define GALLERY_P(fixture, name) CORVANTA_UNREGISTERED_CASE_(fixture, fixture, name)
#define GALLERY_INSTANTIATE_P(prefix, fixture, ...) GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(fixture)
#define GALLERY_TEST(suite, name) TEST(suite, name)
#define GALLERY_TEST_F(fixture, name) TEST_F(fixture, name)

#endif
