#pragma once

// Gallery cases render screens for a person to look at and check nothing. They live beside the
// fixtures they use, but register only in the gallery program (`make gallery`), which saves their
// pictures to CORVANTA_GALLERY_DIR; in the test programs they are compiled, so that they keep up with
// their fixtures, and never run. A test that checks what it draws and is also worth a picture is a
// GALLERY_TEST: a test in the test programs, a gallery case in the gallery. Only the gallery writes
// pictures: galleryDir() is null everywhere else.

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvanta::test {

#ifdef CORVANTA_GALLERY
inline const char* galleryDir() { return std::getenv("CORVANTA_GALLERY_DIR"); }
#else
inline const char* galleryDir() { return nullptr; }
#endif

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
