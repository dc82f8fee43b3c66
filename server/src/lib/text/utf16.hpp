#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lib/text/unicode.hpp"

namespace kelvo::text {

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD. `Unit` is any 16-bit code
// unit type (char16_t here, wchar_t on Windows).
template <typename Unit>
std::string utf16_to_utf8(const Unit* units, std::size_t count) {
  static_assert(sizeof(Unit) == 2);
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t unit = static_cast<char16_t>(units[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
      const char32_t next = static_cast<char16_t>(units[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? char32_t{0xFFFD} : unit);
  }
  return out;
}

// UTF-8 to UTF-16 code units; every byte that does not begin a well-formed sequence becomes
// one U+FFFD.
template <typename Unit>
std::basic_string<Unit> utf8_to_utf16(std::string_view text) {
  static_assert(sizeof(Unit) == 2);
  std::basic_string<Unit> out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto decoded = decode_utf8_front(text);
    const char32_t cp = decoded.code_point;
    text.remove_prefix(decoded.well_formed ? decoded.length : 1);
    if (cp >= 0x10000) {
      out.push_back(static_cast<Unit>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<Unit>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<Unit>(cp));
    }
  }
  return out;
}

}  // namespace kelvo::text
