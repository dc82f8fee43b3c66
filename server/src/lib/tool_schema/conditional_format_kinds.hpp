#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "lib/tool_schema/conditional_format_styles.hpp"

namespace kelvo {

// The backend passes the enumerator's value + 1 to Excel, so the order is fixed.
enum class ConditionalCellValueOperator : std::uint8_t {
  Between,
  NotBetween,
  EqualTo,
  NotEqualTo,
  GreaterThan,
  LessThan,
  GreaterThanOrEqual,
  LessThanOrEqual,
};

struct ConditionalCellValueFormat {
  ConditionalCellValueOperator operator_ = ConditionalCellValueOperator::Between;
  std::string formula1;
  std::optional<std::string> formula2;
  std::optional<ConditionalFormatStyle> format;
};

struct ConditionalCustomFormat {
  std::string formula;
  std::optional<ConditionalFormatStyle> format;
};

struct ConditionalColorScaleCriterion {
  std::string color;
  std::string criterion_type;
  std::optional<std::string> formula;
};

struct ConditionalColorScaleCriteria {
  std::optional<ConditionalColorScaleCriterion> minimum;
  std::optional<ConditionalColorScaleCriterion> midpoint;
  std::optional<ConditionalColorScaleCriterion> maximum;
};

struct ConditionalColorScaleFormat {
  std::optional<ConditionalColorScaleCriteria> criteria;
};

struct ConditionalDataBarPositiveFormat {
  std::optional<std::string> fill_color;
};

struct ConditionalDataBarFormat {
  std::optional<ConditionalDataBarPositiveFormat> positive_format;
  std::optional<bool> show_value;
};

struct ConditionalIconSetFormat {
  std::optional<std::string> style;
  std::optional<bool> reverse_icon_order;
  std::optional<bool> show_icon_only;
};

struct ConditionalPresetFormat {
  std::string criterion;
  std::optional<ConditionalFormatStyle> format;
};

// `operator` here is free text, unlike the cell-value kind's enumeration.
struct ConditionalTextComparisonFormat {
  std::string operator_;
  std::string text;
  std::optional<ConditionalFormatStyle> format;
};

struct ConditionalTopBottomFormat {
  std::uint32_t rank = 0;
  std::string criterion_type;
  std::optional<ConditionalFormatStyle> format;
};

// The kind of a conditional format with its settings. The alternative's index is the kind's
// number: CellValue, Custom, ColorScale, DataBar, IconSet, Preset, TextComparison, TopBottom.
struct ConditionalFormatType {
  std::variant<ConditionalCellValueFormat, ConditionalCustomFormat, ConditionalColorScaleFormat,
               ConditionalDataBarFormat, ConditionalIconSetFormat, ConditionalPresetFormat,
               ConditionalTextComparisonFormat, ConditionalTopBottomFormat>
      data;
};

}  // namespace kelvo
