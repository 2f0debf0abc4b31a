#include "core/time/secure_random.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace corvanta::time {
namespace {

TEST(SecureRandomTest, UuidsAreVersion4InTextForm) {
  std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = randomUuidV4();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(SecureRandomTest, FillsLargeBuffersCompletely) {
  // getrandom returns at most 32 MiB per call; more must be filled in several calls.
  auto bytes = secureRandomBytes(33u << 20);
  ASSERT_EQ(bytes.size(), 33u << 20);
  std::size_t zeros = 0;
  for (std::size_t i = bytes.size() - 4096; i < bytes.size(); ++i) zeros += bytes[i] == std::byte{0};
  EXPECT_LT(zeros, 100u);
  EXPECT_TRUE(secureRandomBytes(0).empty());
}

}  // namespace
}  // namespace corvanta::time
