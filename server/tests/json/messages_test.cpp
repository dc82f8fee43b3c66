/*
 * Tests the message helpers directly. These cover how a wrong value is described in type errors,
 * how lists of names are joined, and the length texts for over-long arrays under each ReadMode.
 */
#include <gtest/gtest.h>

#include "lib/json/codec.hpp"

namespace {

using kelvo::json::ReadMode;
using kelvo::json::Value;

TEST(UnexpectedValue, Descriptions) {
  const std::pair<Value, std::string_view> cases[] = {
      {Value(nullptr), "null"},
      {Value(true), "boolean `true`"},
      {Value(false), "boolean `false`"},
      {Value::parse("42"), "integer `42`"},
      {Value::parse("-7"), "integer `-7`"},
      {Value::parse("18446744073709551615"), "integer `18446744073709551615`"},
      {Value::parse("-9223372036854775808"), "integer `-9223372036854775808`"},
      {Value::parse("2.0"), "floating point `2.0`"},
      {Value::parse("1e2"), "floating point `100.0`"},
      {Value::parse("0.5"), "floating point `0.5`"},
      {Value::parse("1e16"), "floating point `1e16`"},
      {Value::parse("-1.5e-7"), "floating point `-1.5e-7`"},
      {Value("abc"), "string \"abc\""},
      {Value(""), "string \"\""},
      {Value(std::string("q\"b\\ \0 \t\r\n", 10)), "string \"q\\\"b\\\\ \\0 \\t\\r\\n\""},
      {Value("\x01\x1f\x7f"), "string \"\\u{1}\\u{1f}\\u{7f}\""},
      {Value("caf\xc3\xa9 \xe2\x82\xac \xc2\x85 \xe2\x80\x8b"), "string \"caf\xc3\xa9 \xe2\x82\xac \\u{85} \\u{200b}\""},
      {Value::array({1, 2}), "sequence"},
      {Value::array(), "sequence"},
      {Value::object(), "map"},
      {Value::parse(R"({"a":1})"), "map"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(kelvo::json::describe_unexpected(value, ReadMode{}), expected) << value.dump();
  }
}

TEST(UnexpectedValue, ScriptRoadCallsNullUnitValue) {
  // Only script mode calls null "unit value"; invalid_type puts that description into the full
  // message.
  EXPECT_EQ(kelvo::json::describe_unexpected(Value(nullptr), ReadMode{.script = true}), "unit value");
  EXPECT_EQ(kelvo::json::invalid_type(Value(nullptr), ReadMode{.script = true}, "a string"),
            "invalid type: unit value, expected a string");
}

// One name is quoted alone, two are joined with "or", and three or more get "one of" with commas.
// An empty field list gives "there are no fields".
TEST(NameList, OneTwoAndMoreNames) {
  const std::string_view one[] = {"a"};
  const std::string_view two[] = {"session_id", "workbook_name"};
  const std::string_view three[] = {"a", "b", "c"};
  const std::string_view four[] = {"files", "script", "session_id", "workbook_id"};
  EXPECT_EQ(kelvo::json::name_list(one), "`a`");
  EXPECT_EQ(kelvo::json::name_list(two), "`session_id` or `workbook_name`");
  EXPECT_EQ(kelvo::json::name_list(three), "one of `a`, `b`, `c`");
  EXPECT_EQ(kelvo::json::name_list(four), "one of `files`, `script`, `session_id`, `workbook_id`");
  EXPECT_EQ(kelvo::json::unknown_field("x", {}), "unknown field `x`, there are no fields");
  EXPECT_EQ(kelvo::json::unknown_variant("Seed", three), "unknown variant `Seed`, expected one of `a`, `b`, `c`");
}

TEST(Messages, ArrayLengthTexts) {
  // Without buffering only the actual length is stated. Buffered reads also give the expected
  // count and use the singular "element" for 1.
  EXPECT_EQ(kelvo::json::too_many_elements(4, 3, ReadMode{}), "invalid length 4, expected fewer elements in array");
  EXPECT_EQ(kelvo::json::too_many_elements(4, 3, ReadMode{.buffered = true}),
            "invalid length 4, expected 3 elements in sequence");
  EXPECT_EQ(kelvo::json::too_many_elements(2, 1, ReadMode{.buffered = true}),
            "invalid length 2, expected 1 element in sequence");
}

}  // namespace
