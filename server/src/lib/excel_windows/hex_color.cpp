#include "lib/excel_windows/hex_color.hpp"

#include <charconv>

#include "lib/text/unicode.hpp"

namespace kelvo::excel_windows {

std::optional<std::int32_t> parse_hex_color(std::string_view text) {
  text = text::trim_unicode_white_space(text);
  if (text.starts_with('#')) text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  std::uint8_t channels[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    const char* first = text.data() + 2 * i;
    // Reading into an unsigned type accepts neither a sign nor a "0x" prefix.
    const auto [end, error] = std::from_chars(first, first + 2, channels[i], 16);
    if (error != std::errc() || end != first + 2) return std::nullopt;
  }
  return excel_color_number(channels[0], channels[1], channels[2]);
}

}  // namespace kelvo::excel_windows
