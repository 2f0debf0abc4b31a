/*
 * Holds decodeJson to two promises: text that reaches kOffLoopJsonUnits UTF-16 units is decoded
 * off the loop, and such a decode still returns its value or its format error.
 */
#include "core/network/decode_json.h"

#include <gtest/gtest.h>

#include "tests/core/network/network_test_support.h"

namespace corvanta::network {
namespace {

TEST(DecodeJson, MovesLargeTextsOffTheLoopByUtf16Length) {
  EXPECT_EQ(utf16Length("a\u00e9\u06a9\U0001F600"), 1u + 1 + 1 + 2);
  // Two quotes and kOffLoopJsonUnits - 3 letters end one unit short of the threshold; the trailing
  // space used below reaches it and is still valid JSON.
  std::string justUnder = "\"" + std::string(kOffLoopJsonUnits - 3, 'x') + "\"";  // 65,535 units
  EXPECT_FALSE(decodesOffLoop(justUnder));
  EXPECT_TRUE(decodesOffLoop(justUnder + " "));
  // Persian letters are two bytes but one unit each: byte length must not decide.
  std::string persian = "\"" + [] { std::string s; for (int i = 0; i < 40000; ++i) s += "\u06a9"; return s; }() + "\"";
  // 40,000 letters and two quotes are 40,002 units but 80,002 bytes.
  EXPECT_FALSE(decodesOffLoop(persian));

  async::TaskScope scope;
  auto big = corvanta::test::runTask(decodeJson(justUnder + " "));
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big.value->root().asString().size(), kOffLoopJsonUnits - 3);
  auto bad = corvanta::test::runTask(decodeJson(std::string(70000, '{')));
  EXPECT_TRUE(test::failedWith<json::JsonFormatError>(bad));
}

}  // namespace
}  // namespace corvanta::network
