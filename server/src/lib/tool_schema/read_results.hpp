#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lib/tool_schema/cell_value.hpp"

namespace kelvo {

// One worksheet of the list_sheets answer.
struct SheetSummary {
  std::string name;
  std::string cell_range;
  std::uint32_t num_formulae = 0;
  std::uint32_t num_conditional_formats = 0;
  friend bool operator==(const SheetSummary&, const SheetSummary&) = default;
};

struct ReadSheetFormulaCell {
  std::string address;
  std::optional<std::string> formula;
  friend bool operator==(const ReadSheetFormulaCell&, const ReadSheetFormulaCell&) = default;
};

struct ReadSheetValueCell {
  std::string address;
  CellValue value;
  friend bool operator==(const ReadSheetValueCell&, const ReadSheetValueCell&) = default;
};

struct ReadSheetFormattedValueCell {
  std::string address;
  std::string formatted_value;
  friend bool operator==(const ReadSheetFormattedValueCell&, const ReadSheetFormattedValueCell&) =
      default;
};

// Style members carry Excel's own numbers; a member Excel did not report is absent.
struct ReadSheetStyleFont {
  std::optional<std::string> name;
  std::optional<double> size;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<std::int32_t> underline;
  std::optional<bool> strikethrough;
  std::optional<std::int32_t> color;
  friend bool operator==(const ReadSheetStyleFont&, const ReadSheetStyleFont&) = default;
};

struct ReadSheetStyleFill {
  std::optional<std::int32_t> color;
  std::optional<std::int32_t> pattern;
  friend bool operator==(const ReadSheetStyleFill&, const ReadSheetStyleFill&) = default;
};

struct ReadSheetStyleCell {
  std::string address;
  std::optional<std::string> number_format;
  std::optional<std::int32_t> horizontal_alignment;
  std::optional<std::int32_t> vertical_alignment;
  std::optional<bool> wrap_text;
  ReadSheetStyleFont font;
  ReadSheetStyleFill fill;
  friend bool operator==(const ReadSheetStyleCell&, const ReadSheetStyleCell&) = default;
};

// The result family exists once per cell record.
template <typename Cell>
struct ReadSheetRangeResult {
  std::string range;
  std::vector<Cell> cells;
};

template <typename Cell>
struct ReadSheetSheetResult {
  std::string sheet_name;
  std::vector<ReadSheetRangeResult<Cell>> ranges;
};

template <typename Cell>
struct ReadSheetSheetsResult {
  std::vector<ReadSheetSheetResult<Cell>> sheets;
};

// The answer to one slice; the alternative's index is the slice kind, as in ReadSheetSliceRequest.
using ReadSheetSliceResult =
    std::variant<ReadSheetSheetsResult<ReadSheetFormulaCell>, ReadSheetSheetsResult<ReadSheetStyleCell>,
                 ReadSheetSheetsResult<ReadSheetValueCell>,
                 ReadSheetSheetsResult<ReadSheetFormattedValueCell>>;

// The answer of read_sheet: one slice result per requested slice, in request order.
struct ReadSheetResponse {
  std::vector<ReadSheetSliceResult> slices;
};

}  // namespace kelvo
