/*
 * Checks that JSON parsing stops at a nesting limit, 64 levels unless the caller passes another,
 * and reports through its return value: an empty string for success, otherwise the error text. The
 * document is null after a failure, so callers can't pick up a half-built tree.
 */
#include <gtest/gtest.h>

#include <string>

#include <velmora/json_limits.h>

namespace {

std::string nested(int depth, const char* open = "[", const char* close = "]") {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

// The innermost value 1 is not a level of its own: depth 2 gives {"a":{"a":1}}.
std::string nestedObjects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  for (int i = 0; i < depth; ++i) text += "}";
  return text;
}

TEST(JsonLimits, ParsesWhatIsWithinTheLimitAndRefusesTheRest) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // empty: accepted
  };
  // Arrays and objects are both tried at the limit and one past it. Offsets count from zero, so
  // the 65th bracket stands at offset 64.
  const Case cases[] = {
      {"object", R"({"error_cd":100000,"list":[1,2,{"x":"y"}]})", ""},
      {"64 arrays", nested(64), ""},
      {"65 arrays", nested(65), "nested deeper than 64 levels at offset 64"},
      {"64 objects", nestedObjects(64), ""},
      {"65 objects", nestedObjects(65), "nested deeper than 64 levels"},
      {"a hundred thousand arrays", nested(100000), "nested deeper than 64 levels"},
      {"trailing space", "{} \n", ""},
      {"trailing text", "{} x", "The document root must not be followed by other values"},
      {"bad syntax", "{\"a\" 1}", "Missing a colon after a name of object member"},
      {"empty", "", "The document is empty"},
  };
  for (const Case& c : cases) {
    rapidjson::Document doc;
    std::string error = velmora::json::parse(doc, c.text);
    if (std::string(c.error).empty()) {
      EXPECT_EQ(error, "") << c.name;
      EXPECT_FALSE(doc.IsNull()) << c.name;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
      EXPECT_TRUE(doc.IsNull()) << c.name;
    }
  }
}

TEST(JsonLimits, KeepsValuesExactly) {
  rapidjson::Document doc;
  ASSERT_EQ(velmora::json::parse(doc, R"({"s":"a\u3042","n":-3,"big":9007199254740993,"f":0.5,"t":true,"z":null})"), "");
  EXPECT_STREQ(doc["s"].GetString(), "a\xe3\x81\x82");
  EXPECT_EQ(doc["n"].GetInt(), -3);
  EXPECT_EQ(doc["big"].GetInt64(), 9007199254740993);
  EXPECT_DOUBLE_EQ(doc["f"].GetDouble(), 0.5);
  EXPECT_TRUE(doc["t"].GetBool());
  EXPECT_TRUE(doc["z"].IsNull());
}

TEST(JsonLimits, ALowerLimitCanBeAsked) {
  rapidjson::Document doc;
  EXPECT_EQ(velmora::json::parse(doc, nested(3), 3), "");
  EXPECT_NE(velmora::json::parse(doc, nested(4), 3), "");
}

}  // namespace
