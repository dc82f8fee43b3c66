#pragma once

// The data behind the stand-in Excel: workbooks, sheets and an ordered cell store, plus the
// rules Excel applies to sheet names and range addresses. No formula is ever evaluated: a
// formula cell keeps its text and a cached value.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "lib/a1_reference.hpp"
#include "lib/outcome.hpp"

namespace kelvo::excel_standin {

inline constexpr std::uint32_t kMaxRows = 1'048'576;
inline constexpr std::uint32_t kMaxColumns = 16'384;
// Beyond this many cells a block read, write or format is refused rather than run out of memory.
inline constexpr std::uint64_t kMaxBlockCells = 5'000'000;

// Excel's error numbers (#DIV/0! is 2007, #N/A 2042).
struct ErrorValue {
  std::int32_t code = 0;
  friend bool operator==(const ErrorValue&, const ErrorValue&) = default;
};
inline constexpr ErrorValue kNotAvailable{2042};

using Value = std::variant<std::monostate, double, std::string, bool, ErrorValue>;

// Excel's constants for a cell nobody has formatted: xlUnderlineStyleNone and xlNone (-4142),
// xlGeneral (1), xlBottom (-4107), xlHorizontal (-4128), xlContext (-5002), xlAutomatic
// (-4105), xlThin (2); colours as red + green * 256 + blue * 65536.

// A colour given other than as a number: a theme colour (0 when none was given) with its tint,
// or an index into the palette. Kept beside the colour number, which they do not change.
struct ColorForms {
  std::int32_t theme_color = 0;
  double tint_and_shade = 0.0;
  std::int32_t color_index = -4105;
  friend bool operator==(const ColorForms&, const ColorForms&) = default;
};

struct FontStyle {
  std::string name = "Calibri";
  double size = 11.0;
  bool bold = false;
  bool italic = false;
  std::int32_t underline = -4142;
  bool strikethrough = false;
  std::int32_t color = 0;
  ColorForms color_forms{};
  friend bool operator==(const FontStyle&, const FontStyle&) = default;
};

struct InteriorStyle {
  std::int32_t color = 16'777'215;
  std::int32_t pattern = -4142;
  ColorForms color_forms{.color_index = -4142};
  std::int32_t pattern_color = 0;  // the colour of the pattern's lines
  ColorForms pattern_color_forms{};
  friend bool operator==(const InteriorStyle&, const InteriorStyle&) = default;
};

// One edge of a cell.
struct EdgeStyle {
  std::int32_t line_style = -4142;
  std::int32_t weight = 2;
  std::int32_t color = 0;
  ColorForms color_forms;
  friend bool operator==(const EdgeStyle&, const EdgeStyle&) = default;
};

struct CellStyle {
  std::int32_t horizontal_alignment = 1;
  std::int32_t vertical_alignment = -4107;
  bool wrap_text = false;
  bool shrink_to_fit = false;
  std::int32_t orientation = -4128;
  std::int32_t indent_level = 0;
  std::int32_t reading_order = -5002;
  FontStyle font;
  InteriorStyle interior;
  EdgeStyle left_edge;
  EdgeStyle top_edge;
  EdgeStyle bottom_edge;
  EdgeStyle right_edge;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

struct Cell {
  Value value;
  std::string formula;  // empty for a constant
  std::string number_format = "General";
  CellStyle style;
  // No content and Excel's default format.
  bool is_blank() const;
};

// Keys order cells row by row, left to right.
using CellKey = std::pair<std::uint32_t, std::uint32_t>;  // (row, column)

inline bool in_area(const RangeBounds& area, const CellKey& key) {
  return key.first >= area.start_row && key.first <= area.end_row &&
         key.second >= area.start_column && key.second <= area.end_column;
}

// A conditional-format rule. A sheet keeps its rules in priority order (the first is
// priority 1); `id` tells a rule apart while rules around it come and go.
struct FormatCondition {
  std::vector<RangeBounds> applies_to;
  // XlFormatConditionType: 1 cell value, 2 expression, 3 colour scale, 4 data bar, 6 icon set.
  std::int32_t type = 2;
  std::int32_t operator_ = 0;       // XlFormatConditionOperator of a cell-value rule
  std::string formula1{};
  std::string formula2{};
  std::int32_t color_scale_type = 0;  // 2 or 3 colours for a colour scale
  bool stop_if_true = false;
  Cell look{};  // the format given to matching cells; only its style is used
  std::uint64_t id = next_format_condition_id();

  static std::uint64_t next_format_condition_id();
};

struct Sheet {
  std::string name;
  std::map<CellKey, Cell> cells;
  std::map<std::uint32_t, double> row_heights;
  std::map<std::uint32_t, double> column_widths;
  std::vector<FormatCondition> format_conditions;

  const Cell* find(std::uint32_t row, std::uint32_t column) const;
  // Stores `cell`, dropping it from the store when it is blank.
  void put(std::uint32_t row, std::uint32_t column, Cell cell);
};

inline constexpr double kStandardRowHeight = 15.0;
inline constexpr double kStandardColumnWidth = 8.43;

struct DefinedName {
  std::string name;
  std::string refers_to;  // "=Sheet1!$A$1:$B$4"
};

struct Workbook {
  std::string name;
  std::string path;  // empty until opened from or saved to a file
  std::vector<std::shared_ptr<Sheet>> sheets;
  std::size_t active_sheet = 0;
  std::vector<DefinedName> names;
  std::uint32_t next_sheet_number = 1;

  std::shared_ptr<Sheet> find_sheet(std::string_view sheet_name) const;
  const DefinedName* find_name(std::string_view defined_name) const;
  // "Sheet{n}" with the next number whose name is free.
  std::string take_sheet_name();
};

bool equal_ignoring_case(std::string_view a, std::string_view b);

// Excel's sheet-name rules: 1 to 31 characters, none of : \ / ? * [ ], no leading or trailing
// apostrophe, unique in the workbook ignoring case (`self` may keep its own name).
Outcome<void> check_sheet_name(const Workbook& workbook, std::string_view name,
                               const Sheet* self);

// A range text ("A1", "$A$1:B2", "A:C", "3:5", "A1,C3", a defined name) as areas of `sheet`.
Outcome<std::vector<RangeBounds>> parse_address(const Workbook& workbook, const Sheet& sheet,
                                                std::string_view text);
// Absolute A1 form: "$A$1", "$A$1:$B$2", "$A:$C", "$3:$5", areas joined by ",".
std::string format_address(const std::vector<RangeBounds>& areas);
// The bounding box of the non-blank cells; A1 on an empty sheet.
RangeBounds used_bounds(const Sheet& sheet);

// What a cell shows in General format.
std::string display_text(const Value& value);
// What the Text property shows: General display, or for a number one of the formats "0",
// "0.00", "#,##0", "#,##0.00", "0%" and "0.00%" (other formats display as General).
std::string formatted_text(const Cell& cell);
// What the Formula property shows: the formula, else the constant as typed.
std::string formula_text(const Cell& cell);
// A text entered as if typed: a formula, a number, TRUE/FALSE, or text; "" empties the cell.
Cell cell_from_entry(std::string_view text);

// The stand-in's own workbook file, JSON:
// {"kelvo_standin_workbook": 1,
//  "sheets": [{"name": "Sheet1",
//              "cells": [{"cell": "B2", "value": 1.5, "formula": "=A1", "number_format": "0.0"}],
//              "row_heights": {"3": 30.0}, "column_widths": {"2": 20.0}}],
//  "names": [{"name": "Total", "refers_to": "=Sheet1!$A$1"}]}
// A value is null, a number, a text, a boolean or {"error": 2042}; "formula" and
// "number_format" may be left out.
Outcome<std::shared_ptr<Workbook>> load_workbook_file(const std::string& path);
Outcome<void> save_workbook_file(const Workbook& workbook, const std::string& path);

}  // namespace kelvo::excel_standin
