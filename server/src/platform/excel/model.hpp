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

// Excel's error numbers (#DIV/0! is 2007, #N/A 2042).
struct ErrorValue {
  std::int32_t code = 0;
  friend bool operator==(const ErrorValue&, const ErrorValue&) = default;
};
inline constexpr ErrorValue kNotAvailable{2042};

using Value = std::variant<std::monostate, double, std::string, bool, ErrorValue>;

// Excel's constants for a cell nobody has formatted: xlUnderlineStyleNone and xlNone (-4142),
// xlGeneral (1), xlBottom (-4107); colours as red + green * 256 + blue * 65536.
struct FontStyle {
  std::string name = "Calibri";
  double size = 11.0;
  bool bold = false;
  bool italic = false;
  std::int32_t underline = -4142;
  bool strikethrough = false;
  std::int32_t color = 0;
  friend bool operator==(const FontStyle&, const FontStyle&) = default;
};

struct InteriorStyle {
  std::int32_t color = 16'777'215;
  std::int32_t pattern = -4142;
  friend bool operator==(const InteriorStyle&, const InteriorStyle&) = default;
};

struct CellStyle {
  std::int32_t horizontal_alignment = 1;
  std::int32_t vertical_alignment = -4107;
  bool wrap_text = false;
  FontStyle font;
  InteriorStyle interior;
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

// A conditional-format rule, as far as the stand-in keeps one: the cells it applies to.
struct FormatCondition {
  std::vector<RangeBounds> applies_to;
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
