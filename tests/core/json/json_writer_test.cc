/*
 * Feeds identical calls to the text writer and the tree writer through their common interface and
 * requires the text to equal nlohmann's dump of the tree. This pins escaping, number format and
 * key order to that library. Further tests cover invalid UTF-8, single-value documents and
 * appending to a caller's string.
 */
#include "core/json/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace corvanta::json {
namespace {

void writeSample(JsonWriter& w) {
  w.beginObject();
  w.field("id", "m\"1\\");
  w.field("title", "Caption \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xE2\x80\x8C\x01\x1f\x7f\n\t\r\b\f / é");
  w.field("count", std::int64_t{-42});
  // An empty optional is written as null; the key is not left out.
  w.field("missing", std::optional<std::string>{});
  w.field("flag", true);
  w.key("ratio");
  w.number(0.1);
  w.key("big");
  w.number(1e20);
  w.key("whole");
  w.number(100.0);
  w.field("tags", std::vector<std::string>{"a", "", "b"});
  w.key("empty");
  w.beginArray();
  w.endArray();
  w.key("nested");
  w.beginArray();
  w.beginObject();
  w.endObject();
  w.beginObject();
  w.field("k", std::optional<std::int64_t>{5});
  w.endObject();
  w.endArray();
  w.endObject();
}

TEST(JsonWriterTest, TextMatchesNlohmannDumpOfTheSameTree) {
  JsonTextWriter text;
  writeSample(text);
  JsonTreeWriter tree;
  writeSample(tree);
  auto json = tree.take();
  EXPECT_EQ(text.text(), json.dump());
  EXPECT_EQ(json["count"], -42);
  EXPECT_TRUE(json["missing"].is_null());
  // Key order is kept.
  EXPECT_EQ(json.begin().key(), "id");
  EXPECT_EQ(std::next(json.begin()).key(), "title");
}

TEST(JsonWriterTest, InvalidUtf8IsReplacedNotThrown) {
  std::string bad = "ok\xff\xc3(\xed\xa0\x80" "end";
  JsonTextWriter text;
  text.beginArray();
  text.string(bad);
  text.endArray();
  // Five replacement characters: one for \xff, one for \xc3, whose follow-up byte is missing so
  // the "(" survives, and one for each byte of the encoded surrogate.
  EXPECT_EQ(text.text(), "[\"ok\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "end\"]");
  JsonTreeWriter tree;
  tree.string(bad);
  // dump() throws on invalid UTF-8 by default, so the bytes must have been replaced before they
  // were stored.
  EXPECT_NO_THROW(tree.take().dump());
}

TEST(JsonWriterTest, ScalarDocumentsAndAppendingToACallerString) {
  std::string out = "prefix:";
  JsonTextWriter w(out);
  // The smallest value has no positive counterpart, so a writer that negates first would overflow.
  w.integer(INT64_MIN);
  EXPECT_EQ(out, "prefix:-9223372036854775808");
  JsonTreeWriter tree;
  tree.null();
  EXPECT_TRUE(tree.take().is_null());
}

}  // namespace
}  // namespace corvanta::json
