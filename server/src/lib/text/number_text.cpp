#include "lib/text/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace kelvo::text {

std::string fixed_number_text(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number < 0 ? "-inf" : "inf";
  std::array<char, 400> buffer;  // the longest fixed form (the smallest subnormal) fits
  const auto written =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), number, std::chars_format::fixed);
  return std::string(buffer.data(), written.ptr);
}

}  // namespace kelvo::text
