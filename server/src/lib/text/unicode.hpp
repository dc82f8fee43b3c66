#pragma once

#include <cstdint>
#include <string_view>

namespace kelvo::text {

// True for the characters with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// Removes leading and trailing Unicode White_Space from UTF-8 text. Bytes that do not
// form a valid UTF-8 sequence are never trimmed.
std::string_view trim_unicode_white_space(std::string_view text);

// True when every byte of `text` belongs to a well-formed UTF-8 sequence.
bool is_valid_utf8(std::string_view text);

}  // namespace kelvo::text
