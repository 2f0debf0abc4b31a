/*
 * Checks the pure parsing and building helpers behind offline media: range requests, retry delays,
 * content ranges, media ids and content URLs. Tables feed each parser raw header text and compare
 * the parsed fields, so the fallbacks are pinned as firmly as the accepted forms. The id tests
 * cover the thrown exception and the percent-encoding of a URL segment. No state is shared between
 * the tests.
 */
#include "features/offline_media/domain/offline_media_types.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvanta::offline_media {
namespace {

struct RangeCase {
  const char* header;  // null: no header
  std::optional<std::int64_t> size;
  std::optional<ByteRange> expected;  // none: 416
};

TEST(ParseRangeHeader, AnswersTheRangeTable) {
  const ByteRange whole{};
  // Three outcomes are told apart: a partial range, the whole item for a header that is ignored,
  // and no value for one that cannot be met. With size 200, "-50" gives 200 - 50 = 150 to 199,
  // while "-500" asks for more than there is and starts at 0.
  const std::vector<RangeCase> cases = {
      {"bytes=0-", 200, ByteRange{0, std::nullopt, true}},
      {"bytes=-500", 200, ByteRange{0, 199, true}},
      {"bytes=-50", 200, ByteRange{150, 199, true}},
      {"bytes=-0", 200, whole},
      {"bytes=-", 200, whole},
      {"bytes=300-", 300, std::nullopt},
      {"bytes=10-5", 300, std::nullopt},
      {"bytes=0-1,5-6", 300, whole},
      {"bytes=5-9", 300, ByteRange{5, 9, true}},
      {"bytes=150-999", 200, ByteRange{150, 199, true}},
      {"bytes=99999999999999999999999-", 200, std::nullopt},
      {"  bytes=5-9 ", 300, ByteRange{5, 9, true}},
      {"Bytes=5-9", 300, whole},
      {"bytes=a-9", 300, whole},
      {"items=0-1", 300, whole},
      {nullptr, 300, whole},
      {"bytes=0-1", std::nullopt, whole},
      // An empty item has no last bytes to give; a negative size (from the service's record) is no size.
      {"bytes=-200", 0, std::nullopt},
      {"bytes=0-", 0, std::nullopt},
      {"bytes=-200", -5, whole},
      {"bytes=-200", std::numeric_limits<std::int64_t>::min(), whole},
      {"bytes=0-9", -5, whole},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> header;
    // A string_view must not be built from a null pointer, so a null header leaves the optional
    // empty.
    if (c.header) header = c.header;
    auto got = parseRangeHeader(header, c.size);
    SCOPED_TRACE(c.header ? c.header : "(none)");
    // This has to be fatal: the lines below dereference both optionals.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->first, c.expected->first);
    EXPECT_EQ(got->last, c.expected->last);
    EXPECT_EQ(got->partial, c.expected->partial);
  }
}

TEST(ParseRetryAfter, ReadsWholeSecondsWithinLimits) {
  // Text that is not a positive whole number falls back to 60 seconds; larger numbers are capped,
  // so 901 becomes 900.
  const std::vector<std::pair<std::optional<std::string_view>, int>> cases = {
      {std::nullopt, 60}, {"abc", 60}, {"0", 60}, {"-5", 60}, {" 30 ", 30},
      {"901", 900},       {"3600", 900}, {"1.5", 60}, {"Wed, 21 Oct 2026 07:28:00 GMT", 60}};
  for (const auto& [header, seconds] : cases) {
    SCOPED_TRACE(header ? std::string(*header) : "(absent)");
    EXPECT_EQ(parseRetryAfter(header).count(), seconds);
  }
}

TEST(ContentRange, ReadsResumedAndUnsatisfiedForms) {
  auto range = parseContentRange("BYTES  100-199/200");
  ASSERT_TRUE(range);
  EXPECT_EQ(range->start, 100);
  EXPECT_EQ(range->end, 199);
  EXPECT_EQ(range->total, 200);
  auto open = parseContentRange("bytes 0-9/*");
  ASSERT_TRUE(open);
  EXPECT_FALSE(open->total);
  for (const char* bad : {"bytes 0-9", "bytes0-9/10", "bytes -9/10", "bytes 0-9/10x", ""})
    EXPECT_FALSE(parseContentRange(bad)) << bad;
  EXPECT_EQ(parseUnsatisfiedRangeTotal("Bytes */2097152"), 2097152);
  // A satisfied range is refused here although it does carry a total; the star form is required.
  EXPECT_FALSE(parseUnsatisfiedRangeTotal("bytes 0-1/2"));
}

// Which ids are safe is storage::isSafePathId's table test; here the refusal's own exception.
TEST(SafeIds, RefuseWhatCouldLeaveTheFolderOrTheSegment) {
  EXPECT_THROW(requireSafeId("a\nb"), InvalidMediaIdException);
  EXPECT_THROW(mediaContentUrl("http://h/api/v1", ".."), InvalidMediaIdException);
  // The percent sign is encoded too (%25), so an id cannot smuggle in an escape of its own, and
  // "?" or "#" cannot end the path early.
  EXPECT_EQ(mediaContentUrl("http://h/api/v1", "a b?#%"), "http://h/api/v1/telegram/media/a%20b%3F%23%25/content");
}

TEST(MediaRequestId, IsThirtyTwoLowerHexCharacters) {
  const std::string id = newMediaRequestId();
  ASSERT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(id, newMediaRequestId());
}

}  // namespace
}  // namespace corvanta::offline_media
