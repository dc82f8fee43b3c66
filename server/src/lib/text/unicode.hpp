#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::text {

// True for the characters with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Decodes one well-formed UTF-8 sequence at the start of `text`; nothing for a byte that does
// not begin one (overlong forms and surrogates included).
std::optional<Decoded> decode_utf8_front(std::string_view text);

// Removes leading and trailing Unicode White_Space from UTF-8 text. Bytes that do not
// form a valid UTF-8 sequence are never trimmed.
std::string_view trim_unicode_white_space(std::string_view text);

// True when every byte belongs to a well-formed UTF-8 sequence (no overlong forms, no
// surrogates, nothing beyond U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The text with every byte that starts no well-formed UTF-8 sequence replaced by U+FFFD.
std::string to_lossy_utf8(std::string_view text);

}  // namespace kelvo::text
