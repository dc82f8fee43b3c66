#pragma once

#include <optional>
#include <string>

namespace kelvo {

// The look of the cells that meet a condition. Colours and the underline word are plain
// texts here; the backend interprets them when it applies the format.
struct ConditionalFormatFillStyle {
  std::optional<std::string> color;
};

struct ConditionalFormatFontStyle {
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> strikethrough;
  std::optional<std::string> underline;
  std::optional<std::string> color;
};

struct ConditionalFormatStyle {
  std::optional<ConditionalFormatFillStyle> fill;
  std::optional<ConditionalFormatFontStyle> font;
};

}  // namespace kelvo
