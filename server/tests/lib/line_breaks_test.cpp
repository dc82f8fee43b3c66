/*
 * Checks that replace_line_breaks turns each CR and each LF byte into one space, so CRLF becomes
 * two spaces and the length is kept, while tabs stay unchanged.
 */
#include "lib/text/line_breaks.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LineBreaks, EachBreakByteBecomesOneSpace) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a\nb", "a b"},
      {"a\r\nb\r", "a  b "},
      {"\n\n", "  "},
      {"tab\tstays", "tab\tstays"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(kelvo::text::replace_line_breaks(text), expected) << text;
  }
}

}  // namespace
