/*
 * Implements White_Space checks, trimming, validation and lossy repair of UTF-8 on top of
 * decode_utf8_front. Each loop walks the text from the front, one decoded step at a time. The
 * trailing trim is the exception: it uses decode_back to find the sequence that ends the text.
 */
#include "lib/text/unicode.hpp"

namespace kelvo::text {

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

namespace {

// Decodes the well-formed UTF-8 sequence that ends non-empty `text`; ill formed when none does.
Decoded decode_back(std::string_view text) {
  // Tries suffixes of one to four bytes and accepts the first that decodes exactly whole. For a
  // text ending in C3 A9, the lone A9 is a stray continuation byte, so the two-byte suffix wins
  // and two bytes are removed.
  for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
    const auto decoded = decode_utf8_front(text.substr(text.size() - length));
    if (decoded.well_formed && decoded.length == length) return decoded;
  }
  return {0xFFFD, 1, false};
}

}  // namespace

// An ill-formed step reads as U+FFFD, which is not White_Space, so trimming stops there.
std::string_view trim_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto decoded = decode_utf8_front(text);
    if (!is_unicode_white_space(decoded.code_point)) break;
    text.remove_prefix(decoded.length);
  }
  while (!text.empty()) {
    const auto decoded = decode_back(text);
    if (!is_unicode_white_space(decoded.code_point)) break;
    text.remove_suffix(decoded.length);
  }
  return text;
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const auto decoded = decode_utf8_front(text);
    if (!decoded.well_formed) return false;
    text.remove_prefix(decoded.length);
  }
  return true;
}

std::string to_lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto decoded = decode_utf8_front(text);
    if (decoded.well_formed) {
      out.append(text.substr(0, decoded.length));
      text.remove_prefix(decoded.length);
    } else {
      // Steps one byte rather than decoded.length, so a cut-off E2 82 at the end yields two
      // U+FFFD, one per byte.
      out.append("\xEF\xBF\xBD");
      text.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace kelvo::text
