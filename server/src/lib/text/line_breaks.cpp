/*
 * Copies text with each carriage return or line feed replaced by one space, so a CRLF pair becomes
 * two spaces.
 */
#include "lib/text/line_breaks.hpp"

#include <algorithm>

namespace kelvo::text {

std::string replace_line_breaks(std::string_view text) {
  std::string line(text);
  std::ranges::replace_if(line, [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return line;
}

}  // namespace kelvo::text
