#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo::text {

// True for the characters with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// One step of reading UTF-8.
struct Decoded {
  // U+FFFD when the bytes are ill formed.
  char32_t code_point;
  // The whole well-formed sequence, or else the longest prefix of one that the bytes begin
  // (one byte when they begin none); callers that replace each byte step one byte instead.
  std::size_t length;
  bool well_formed;
};

// Decodes the UTF-8 sequence at the start of non-empty `text`. Overlong forms, surrogates and
// anything beyond U+10FFFF are ill formed. Inline: the JSON writer calls it for every
// non-ASCII character it copies.
inline Decoded decode_utf8_front(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1, true};
  const auto ill_formed = [](std::size_t length) { return Decoded{0xFFFD, length, false}; };
  // The second byte's range rules out overlong forms, surrogates and code points beyond
  // U+10FFFF, so a sequence that reads to the end is well formed.
  std::size_t length = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return ill_formed(1);
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == text.size()) return ill_formed(i);
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < lo || b > hi) return ill_formed(i);
    cp = (cp << 6) | (b & 0x3F);
    lo = 0x80, hi = 0xBF;
  }
  return {cp, length, true};
}

// Removes leading and trailing Unicode White_Space from UTF-8 text. Bytes that do not
// form a valid UTF-8 sequence are never trimmed.
std::string_view trim_unicode_white_space(std::string_view text);

// True when every byte belongs to a well-formed UTF-8 sequence.
bool is_valid_utf8(std::string_view text);

// The text with every byte that starts no well-formed UTF-8 sequence replaced by U+FFFD.
std::string to_lossy_utf8(std::string_view text);

}  // namespace kelvo::text
