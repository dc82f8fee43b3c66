/*
 * Tests the compact JSON writer: how a double becomes text, how strings are escaped, how values
 * and object keys are laid out, and how deeply nested arrays are written. double_text is tested on
 * its own and through a round trip with Value::parse. to_compact and append_compact are tested on
 * built and parsed values.
 */
#include "lib/json/codec.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

using kelvo::json::Value;

TEST(DoubleText, Table) {
  const std::pair<double, std::string_view> cases[] = {
      {1.0, "1.0"},
      {15.0, "15.0"},
      {2.0, "2.0"},
      {0.5, "0.5"},
      {123.456, "123.456"},
      {1e15, "1000000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {123456789012345680.0, "1.2345678901234568e17"},
      {1e300, "1e300"},
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {0.30000000000000004, "0.30000000000000004"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-2.5, "-2.5"},
      {-1e-7, "-1e-7"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  // The expected text is streamed into each failure message, so a failing row names itself.
  for (const auto& [x, text] : cases) {
    EXPECT_EQ(kelvo::json::double_text(x), text) << text;
  }
}

// Parsing the text back must give the identical double. This covers thirds, values near the 1e16
// notation switch and values one unit off a round number.
TEST(DoubleText, RoundTripsThroughTheParser) {
  const double samples[] = {1.0 / 3, 2.0 / 3 * 1e20, 1e-5 * 0.999999, 6.02214076e23, 1e16 - 2,
                            9.999999999999999e15, 1.0000000000000002};
  for (double x : samples) {
    const auto text = kelvo::json::double_text(x);
    EXPECT_EQ(Value::parse(text).get<double>(), x) << text;
    // A '.' or 'e' must always be present so the text parses back as a floating value and not as
    // an integer.
    EXPECT_TRUE(text.find_first_of(".e") != std::string::npos) << text;
  }
}

TEST(CompactWriter, StringEscapes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string_view("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\x1b", R"("\u001b")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"\u2028", "\"\u2028\""},
      // Invalid UTF-8: each maximal ill-formed part becomes one U+FFFD.
      {"a\xff" "b", "\"a\xef\xbf\xbd" "b\""},
      {"\xc3", "\"\xef\xbf\xbd\""},
      {"\xe2\x82", "\"\xef\xbf\xbd\""},
      {"\xe2\x82x", "\"\xef\xbf\xbdx\""},
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // a surrogate
      {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xf0\x9f\x98", "\"\xef\xbf\xbd\""},
  };
  // The view is copied into a std::string, so the embedded NUL in the fourth row stays part of the
  // value.
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(kelvo::json::to_compact(Value(std::string(input))), expected) << input;
  }
}

// Object members are written in insertion order ("z" before "a"), not sorted. The largest uint64
// is written exactly. 15.0 keeps its ".0", NaN becomes null, and a key containing a newline is
// escaped like any string.
TEST(CompactWriter, ValuesAndKeyOrder) {
  Value v = Value::object();
  v["z"] = nullptr;
  v["a"] = Value::array({true, false, std::int64_t{-3}, std::uint64_t{18446744073709551615u}, 15.0,
                         std::nan("")});
  v["m"] = Value::object();
  v["e"] = Value::array();
  v["k\n"] = "v";
  EXPECT_EQ(kelvo::json::to_compact(v),
            R"({"z":null,"a":[true,false,-3,18446744073709551615,15.0,null],"m":{},"e":[],"k\n":"v"})");

  // append_compact adds after what the string already holds instead of replacing it.
  std::string out = "prefix:";
  // 1e2 is parsed as a double and is written back as "100.0". -0.0 keeps its sign through parse
  // and write.
  kelvo::json::append_compact(out, Value::parse(R"({"b":[1,{"c":1e2}],"a":-0.0})"));
  EXPECT_EQ(out, R"(prefix:{"b":[1,{"c":100.0}],"a":-0.0})");
}

TEST(CompactWriter, DeepNestingDoesNotExhaustTheStack) {
  // At 100000 levels, a writer that recursed once per level would risk overflowing the stack. The
  // output must still equal the input exactly.
  const std::size_t depth = 100000;
  const std::string text = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_EQ(kelvo::json::to_compact(Value::parse(text)), text);
}

}  // namespace
