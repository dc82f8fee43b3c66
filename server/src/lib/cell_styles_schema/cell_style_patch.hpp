#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "lib/cell_styles_schema/style_enumerations.hpp"

// A partial cell style, as plain data. Every attribute is a Patch that is absent (leave the
// attribute unchanged), Clear (reset it to Excel's default) or Set (give it a value). The
// JSON descriptors live in codec.hpp.
namespace kelvo {

template <typename T>
struct Patch {
  std::variant<std::monostate, T> value;  // Clear, Set
};

// Red, green and blue.
struct RgbArray {
  std::array<std::uint8_t, 3> items{};
};

struct ColorSpec {
  struct Theme {
    std::uint8_t theme = 0;
    std::optional<double> tint;
  };
  std::variant<RgbArray, Theme, std::uint32_t, std::monostate> value;  // Rgb, Theme, Indexed, Auto
};

struct FillSpec {
  struct Solid {
    ColorSpec foreground;
  };
  struct Pattern {
    PatternFillType pattern = PatternFillType::Gray50;
    std::optional<ColorSpec> foreground;  // the interior colour behind the pattern
    std::optional<ColorSpec> background;  // the colour of the pattern's lines
  };
  std::variant<std::monostate, Solid, Pattern> value;  // None, Solid, Pattern
};

struct FontPatch {
  std::optional<Patch<std::string>> name;
  std::optional<Patch<double>> size;
  std::optional<Patch<bool>> bold;
  std::optional<Patch<bool>> italic;
  std::optional<Patch<RangeUnderlineStyle>> underline;
  std::optional<Patch<bool>> strikethrough;
  std::optional<Patch<ColorSpec>> color;
};

// One border side given whole; only its colour may be left out.
struct BorderSideSpec {
  BorderStyle style = BorderStyle::None;
  std::optional<ColorSpec> color;
};

struct BorderPatch {
  std::optional<Patch<BorderSideSpec>> left;
  std::optional<Patch<BorderSideSpec>> right;
  std::optional<Patch<BorderSideSpec>> top;
  std::optional<Patch<BorderSideSpec>> bottom;
};

struct AlignmentPatch {
  std::optional<Patch<HorizontalAlignment>> horizontal;
  std::optional<Patch<VerticalAlignment>> vertical;
  std::optional<Patch<bool>> wrap_text;
  std::optional<Patch<std::uint32_t>> indent;
  std::optional<Patch<bool>> shrink_to_fit;
  std::optional<Patch<std::int32_t>> text_rotation;   // Excel's orientation number
  std::optional<Patch<std::uint32_t>> reading_order;  // Excel's reading-order number
};

struct CellStylePatch {
  std::optional<Patch<std::string>> format_string;  // the number format
  std::optional<Patch<FontPatch>> font;
  std::optional<Patch<FillSpec>> fill;
  std::optional<Patch<BorderPatch>> border;  // the four outer edges of the range
  std::optional<Patch<AlignmentPatch>> alignment;
};

}  // namespace kelvo
