#include "lib/text/unicode.hpp"

#include <gtest/gtest.h>

namespace {

TEST(UnicodeWhiteSpace, TrimTable) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"abc", "abc"},
      {" \t\n\v\f\rabc \r\n", "abc"},
      {"\u0085\u00a0\u1680abc\u2000\u200a", "abc"},
      {"\u2028\u2029\u202f\u205f\u3000a b\u3000", "a b"},
      {"\u200babc\u200b", "\u200babc\u200b"},  // zero width space is not White_Space
      {"\ufeffabc", "\ufeffabc"},              // neither is the byte order mark
      {"a\u00a0", "a"},
      {" \xa0", "\xa0"},           // a lone continuation byte is not a space
      {"\xc2 ", "\xc2"},           // a truncated sequence stays
      {"\xc2\xa0\xa0", "\xa0"},  // the first two bytes are U+00A0
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(kelvo::text::trim_unicode_white_space(input), expected) << input;
  }
}

TEST(Utf8, DecodeFrontTable) {
  struct Case {
    std::string_view input;
    char32_t code_point;
    std::size_t length;
    bool well_formed;
  };
  const Case cases[] = {
      {"a", U'a', 1, true},
      {"\xC3\xA9z", U'\u00e9', 2, true},
      {"\xE2\x82\xAC", U'\u20ac', 3, true},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
      // Ill formed: the longest prefix that could still have begun a sequence.
      {"\xFF", 0xFFFD, 1, false},
      {"\x80", 0xFFFD, 1, false},
      {"\xC0\xAF", 0xFFFD, 1, false},          // overlong
      {"\xE0\x80\x80", 0xFFFD, 1, false},      // overlong
      {"\xED\xA0\x80", 0xFFFD, 1, false},      // surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1, false},  // beyond U+10FFFF
      {"\xE2\x82", 0xFFFD, 2, false},          // truncated
      {"\xF0\x9F\x98x", 0xFFFD, 3, false},
  };
  for (const auto& c : cases) {
    const auto decoded = kelvo::text::decode_utf8_front(c.input);
    EXPECT_EQ(decoded.code_point, c.code_point) << c.input;
    EXPECT_EQ(decoded.length, c.length) << c.input;
    EXPECT_EQ(decoded.well_formed, c.well_formed) << c.input;
  }
}

TEST(Utf8, ValidityAndLossyTable) {
  struct Case {
    std::string_view input;
    bool valid;
    std::string_view lossy;
  };
  const Case cases[] = {
      {"", true, ""},
      {"abc", true, "abc"},
      {"abc \u00e9\u20ac\U0001F600", true, "abc \u00e9\u20ac\U0001F600"},
      {"\ufeffx", true, "\ufeffx"},
      {"\xff", false, "\ufffd"},
      {"a\xffz", false, "a\ufffdz"},
      {"a\x80" "b", false, "a\ufffd" "b"},                        // lone continuation byte
      {"\xc3", false, "\ufffd"},                                // truncated
      {"\xc0\xaf", false, "\ufffd\ufffd"},                      // overlong "/"
      {"\xed\xa0\x80", false, "\ufffd\ufffd\ufffd"},            // a surrogate
      {"\xf4\x90\x80\x80", false, "\ufffd\ufffd\ufffd\ufffd"},  // beyond U+10FFFF
      {"ok\xe2\x82", false, "ok\ufffd\ufffd"},                  // truncated at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kelvo::text::is_valid_utf8(c.input), c.valid) << c.input;
    EXPECT_EQ(kelvo::text::to_lossy_utf8(c.input), c.lossy) << c.input;
  }
}

}  // namespace
