/*
 * Checks how JSON text becomes a document, how its root is narrowed to an object or array, and how
 * fields are then read. The accessors differ in what they tolerate: required ones throw on absent,
 * null or mistyped fields, optional and defaulted ones accept absent or null, and the try forms
 * turn a wrong type into an empty result too. Failures surface as JsonFormatError carrying the
 * path of the offending value, which the tests compare word for word.
 */
#include "core/json/json_reader.h"

#include <gtest/gtest.h>

namespace corvanta::json {
namespace {

// When nothing is thrown it returns an ordinary text, so a missing exception shows up as a
// mismatch in the caller's comparison instead of passing unnoticed.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const JsonFormatError& e) {
    return e.what();
  }
  return "no error";
}

TEST(JsonReaderTest, ReadsRequiredOptionalAndDefaultedFields) {
  auto doc = JsonDocument::parse(R"({"id":"m1","chat_id":-100123,"title":"\u0633\u0644\u0627\u0645",
      "size_bytes":null,"ratio":1.5,"whole":2.0,"hidden":true,"tags":["a","b"],"nested":{"x":1}})");
  JsonObject o = doc.root().asObject();
  EXPECT_EQ(o.requiredString("id"), "m1");
  EXPECT_EQ(o.requiredInt("chat_id"), -100123);
  EXPECT_EQ(o.requiredString("title"), "سلام");
  EXPECT_EQ(o.optionalInt("size_bytes"), std::nullopt);
  EXPECT_EQ(o.optionalInt("absent"), std::nullopt);
  EXPECT_EQ(o.requiredNumber("ratio"), 1.5);
  // An integer is accepted where a number is asked for; the reverse is refused, as the next test
  // shows.
  EXPECT_EQ(o.requiredNumber("chat_id"), -100123.0);
  EXPECT_EQ(o.requiredTruncatedInt("ratio"), 1);
  EXPECT_EQ(o.requiredTruncatedInt("whole"), 2);
  EXPECT_TRUE(o.boolOr("hidden", false));
  // A null field gives the default, just as an absent one does.
  EXPECT_TRUE(o.boolOr("size_bytes", true));
  EXPECT_EQ(o.intOr("absent", 7), 7);
  EXPECT_EQ(o.stringOr("size_bytes", "none"), "none");
  EXPECT_EQ(o.requiredArray("tags").strings(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(o.requiredObject("nested").requiredInt("x"), 1);
  EXPECT_TRUE(o.has("hidden"));
  // has() treats null as absent, while find() still returns the null value and size() counts it
  // among the nine members.
  EXPECT_FALSE(o.has("size_bytes"));
  EXPECT_TRUE(o.find("size_bytes").has_value());
  EXPECT_EQ(o.size(), 9u);
}

TEST(JsonReaderTest, IntegerAndNumberStayApart) {
  auto doc = JsonDocument::parse(R"({"a":1.0,"b":1e3,"c":9223372036854775807,"d":18446744073709551615,"e":-3.9,
      "f":1e300})");
  JsonObject o = doc.root().asObject();
  // 1.0 and 1e3 are whole in value but written as floating-point numbers, and requiredInt() goes
  // by the written form.
  EXPECT_THROW(o.requiredInt("a"), JsonFormatError);
  EXPECT_THROW(o.requiredInt("b"), JsonFormatError);
  EXPECT_EQ(o.requiredInt("c"), INT64_MAX);
  // Largest unsigned 64-bit value, which does not fit the signed result and must fail rather than
  // wrap.
  EXPECT_THROW(o.requiredInt("d"), JsonFormatError);
  // Truncation goes toward zero: -3.9 gives -3, where rounding down would give -4.
  EXPECT_EQ(o.requiredTruncatedInt("e"), -3);
  EXPECT_EQ(o.requiredTruncatedInt("b"), 1000);
  // Far outside the 64-bit range, so conversion is refused; the try form below reports the same
  // case as empty.
  EXPECT_THROW(o.requiredTruncatedInt("f"), JsonFormatError);
  EXPECT_EQ(o.tryInt("a"), std::nullopt);
  EXPECT_EQ(o.tryTruncatedInt("f"), std::nullopt);
  EXPECT_EQ(o.tryTruncatedInt("a"), 1);
}

TEST(JsonReaderTest, ErrorsNameTheFieldPath) {
  auto doc = JsonDocument::parse(R"({"items":[{"id":"a","chat_id":1},{"id":"b","chat_id":"2","tags":["x",3]}],
      "sync":{"status":5}})");
  JsonObject root = doc.root().asObject();
  std::vector<JsonObject> items;
  // The objects are used after the loop, so they must carry their own position: a later failure
  // still names items[1].
  for (JsonValue v : root.requiredArray("items")) items.push_back(v.asObject());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(errorOf([&] { items[1].requiredInt("chat_id"); }),
            "Invalid JSON at items[1].chat_id: expected an integer, found a string");
  EXPECT_EQ(errorOf([&] { items[0].requiredString("title"); }),
            "Invalid JSON at items[0].title: required field is missing");
  // The failure names the element, not just the array: index 1 holds the number 3.
  EXPECT_EQ(errorOf([&] { items[1].requiredArray("tags").strings(); }),
            "Invalid JSON at items[1].tags[1]: expected a string, found an integer");
  EXPECT_EQ(errorOf([&] { root.requiredObject("sync").requiredString("status"); }),
            "Invalid JSON at sync.status: expected a string, found an integer");
  EXPECT_EQ(errorOf([&] { root.requiredObject("items"); }), "Invalid JSON at items: expected an object, found an array");
  // The root has no path, so the " at ..." part is left out of the message.
  EXPECT_EQ(errorOf([&] { doc.root().asArray(); }), "Invalid JSON: expected an array, found an object");
  try {
    items[1].requiredInt("chat_id");
  } catch (const JsonFormatError& e) {
    EXPECT_EQ(e.path(), "items[1].chat_id");
  }
}

TEST(JsonReaderTest, NullCountsAsAbsentButFailsRequiredAndTypedOptionals) {
  auto doc = JsonDocument::parse(R"({"a":null,"b":"text","c":{}})");
  JsonObject o = doc.root().asObject();
  EXPECT_EQ(errorOf([&] { o.requiredString("a"); }), "Invalid JSON at a: required field is null");
  EXPECT_EQ(o.optionalString("a"), std::nullopt);
  // Optional only covers absent and null. A value of the wrong type still throws, whereas
  // tryBool() gives an empty result for the same field.
  EXPECT_THROW(o.optionalInt("b"), JsonFormatError);
  EXPECT_THROW(o.optionalBool("c"), JsonFormatError);
  EXPECT_EQ(o.tryBool("b"), std::nullopt);
  EXPECT_EQ(o.tryString("c"), std::nullopt);
  EXPECT_FALSE(o.tryObject("b").has_value());
  EXPECT_TRUE(o.tryObject("c").has_value());
}

TEST(JsonReaderTest, FieldsInAnyOrderAreFound) {
  auto doc = JsonDocument::parse(R"({"c":3,"b":2,"a":1})");
  JsonObject o = doc.root().asObject();
  EXPECT_EQ(o.requiredInt("a"), 1);
  EXPECT_EQ(o.requiredInt("b"), 2);
  EXPECT_EQ(o.requiredInt("c"), 3);
  // Reads a field again after later ones in the document, so lookup can't depend on a cursor that
  // only moves forward.
  EXPECT_EQ(o.requiredInt("a"), 1);
  EXPECT_EQ(o.optionalInt("d"), std::nullopt);
  auto fields = o.fields();
  ASSERT_EQ(fields.size(), 3u);
  // fields() keeps document order, so "c" comes first.
  EXPECT_EQ(fields[0].first, "c");
}

TEST(JsonReaderTest, MalformedTextFails) {
  // In the raw string, \xff is a backslash and three letters, so that case tests an invalid escape
  // and not a stray byte.
  for (std::string text : {"", "{", R"({"a":})", "[1,2", R"({"a":"\xff"})", "nul"}) {
    EXPECT_THROW(JsonDocument::parse(text), JsonFormatError) << text;
  }
  EXPECT_THROW(JsonDocument::parseOwned("{\"a\":"), JsonFormatError);
}

TEST(JsonReaderTest, OwnedTextIsParsedAndOutlivesTheCaller) {
  auto make = [] {
    std::string text = R"({"title":"kept"})";
    return JsonDocument::parseOwned(std::move(text));
  };
  JsonDocument doc = make();
  // The string in the lambda is gone by now, so the view must refer to text that lives as long as
  // doc.
  EXPECT_EQ(doc.root().asObject().requiredStringView("title"), "kept");
}

}  // namespace
}  // namespace corvanta::json
