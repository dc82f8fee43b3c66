#pragma once

#include <cstdint>

// Excel's formatting choices that a cell style names. The enumerators stand in the order of
// their JSON names; Excel's constants are looked up by that position.
namespace kelvo {

enum class BorderStyle : std::uint8_t {
  None,
  Thin,
  Medium,
  Dashed,
  Dotted,
  Thick,
  Double,
  Hair,
  MediumDashed,
  DashDot,
  MediumDashDot,
  DashDotDot,
  MediumDashDotDot,
  SlantDashDot,
};

enum class HorizontalAlignment : std::uint8_t {
  Left,
  Center,
  Right,
  Fill,
  Justify,
  CenterContinuous,
  Distributed,
  General,
};

enum class VerticalAlignment : std::uint8_t {
  Top,
  Center,
  Bottom,
  Justify,
  Distributed,
};

enum class RangeUnderlineStyle : std::uint8_t {
  None,
  Single,
  Double,
  SingleAccountant,
  DoubleAccountant,
};

enum class PatternFillType : std::uint8_t {
  Gray50,
  Gray75,
  Gray25,
  Horizontal,
  Vertical,
  Down,
  Up,
  Checker,
  SemiGray75,
  LightHorizontal,
  LightVertical,
  LightDown,
  LightUp,
  Grid,
  CrissCross,
  Gray16,
  Gray8,
  LinearGradient,
  RectangularGradient,
};

}  // namespace kelvo
