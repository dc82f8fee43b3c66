#pragma once

// Colour texts as clients write them, turned into Excel's colour numbers.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvo::excel_windows {

// Excel's colour number: red + green * 256 + blue * 65536.
constexpr std::int32_t excel_color_number(std::uint8_t red, std::uint8_t green,
                                          std::uint8_t blue) {
  return red + green * 256 + blue * 65536;
}

// "#RRGGBB" or "RRGGBB" (hexadecimal digits in either case, white space around allowed) as an
// Excel colour number; none for any other text.
std::optional<std::int32_t> parse_hex_color(std::string_view text);

}  // namespace kelvo::excel_windows
