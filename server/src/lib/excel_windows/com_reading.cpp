// Reading ranges in the COM backend: every cell of every requested range, one by one through
// Item, with the members of the slice's kind. A cell member that cannot be read leaves its
// field empty; a failing range, sheet or count fails the whole slice.

#include <fmt/format.h>

#include "lib/cell_limit.hpp"
#include "lib/excel_windows/range_text.hpp"
#include "lib/excel_windows/windows_excel_backend.hpp"

namespace kelvo::excel_windows {

namespace {

// A cell member's value, nothing when the read failed.
std::optional<Variant> read_member(IDispatch* object, std::string_view member) {
  // Reads the member as a property with no arguments. The error is dropped, so the caller only
  // sees that nothing came back.
  auto value = dispatch_invoke(object, member, kGet, {});
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::optional<std::string> text_rule(const std::optional<Variant>& value) {
  // Display text of whatever variant came back, or nothing when the read failed.
  return value ? variant_to_display_text(value->get()) : std::nullopt;
}

// VT_I4 is taken as is, and VT_R8 goes through saturate_i32. Any other variant type gives nothing.
std::optional<std::int32_t> whole_number_rule(const std::optional<Variant>& value) {
  if (!value) return std::nullopt;
  const VARIANT& v = value->get();
  if (v.vt == VT_I4) return v.lVal;
  if (v.vt == VT_R8) return saturate_i32(v.dblVal);
  return std::nullopt;
}

// VT_I4 and VT_BOOL count as true when non-zero, so VARIANT_TRUE (-1) and 1 are both true.
std::optional<bool> flag_rule(const std::optional<Variant>& value) {
  if (!value) return std::nullopt;
  const VARIANT& v = value->get();
  if (v.vt == VT_I4) return v.lVal != 0;
  if (v.vt == VT_BOOL) return v.boolVal != 0;
  return std::nullopt;
}

std::optional<double> decimal_rule(const std::optional<Variant>& value) {
  if (!value) return std::nullopt;
  const VARIANT& v = value->get();
  if (v.vt == VT_I4) return static_cast<double>(v.lVal);
  if (v.vt == VT_R8) return v.dblVal;
  return std::nullopt;
}

// Only four variant types become values. VT_EMPTY, errors and any other type become null, as does
// a failed read.
CellValue value_rule(const std::optional<Variant>& value) {
  if (!value) return CellValue::null();
  const VARIANT& v = value->get();
  switch (v.vt) {
    case VT_I4:
      return CellValue::number(static_cast<double>(v.lVal));
    case VT_R8:
      return CellValue::number(v.dblVal);
    case VT_BSTR:
      return CellValue::text(bstr_to_text(v.bstrVal));
    case VT_BOOL:
      return CellValue::boolean(v.boolVal != 0);
    default:
      return CellValue::null();
  }
}

// The record of one cell for each slice kind; only the style record can fail (Font, Interior).
ComResult<ReadSheetFormulaCell> read_cell(IDispatch* cell, std::string address,
                                          std::type_identity<ReadSheetFormulaCell>) {
  auto formula = text_rule(read_member(cell, "Formula"));
  // A cell that holds a constant reports it through Formula too, so only text starting with '=' is
  // kept as a formula.
  if (formula && !formula->starts_with('=')) formula.reset();
  return ReadSheetFormulaCell{std::move(address), std::move(formula)};
}

ComResult<ReadSheetValueCell> read_cell(IDispatch* cell, std::string address,
                                        std::type_identity<ReadSheetValueCell>) {
  return ReadSheetValueCell{std::move(address), value_rule(read_member(cell, "Value2"))};
}

ComResult<ReadSheetFormattedValueCell> read_cell(
    IDispatch* cell, std::string address, std::type_identity<ReadSheetFormattedValueCell>) {
  // A failed Text read gives an empty string, not nothing.
  return ReadSheetFormattedValueCell{std::move(address),
                                     text_rule(read_member(cell, "Text")).value_or("")};
}

ComResult<ReadSheetStyleCell> read_cell(IDispatch* cell, std::string address,
                                        std::type_identity<ReadSheetStyleCell>) {
  // Member reads that fail leave their field empty. Only failing to get Font or Interior fails the
  // record.
  ReadSheetStyleCell style;
  style.address = std::move(address);
  style.number_format = text_rule(read_member(cell, "NumberFormat"));
  style.horizontal_alignment = whole_number_rule(read_member(cell, "HorizontalAlignment"));
  style.vertical_alignment = whole_number_rule(read_member(cell, "VerticalAlignment"));
  style.wrap_text = flag_rule(read_member(cell, "WrapText"));
  auto font = get_dispatch_property(cell, "Font");
  if (!font) return std::unexpected(std::move(font.error()));
  style.font.name = text_rule(read_member(font->get(), "Name"));
  style.font.size = decimal_rule(read_member(font->get(), "Size"));
  style.font.bold = flag_rule(read_member(font->get(), "Bold"));
  style.font.italic = flag_rule(read_member(font->get(), "Italic"));
  style.font.underline = whole_number_rule(read_member(font->get(), "Underline"));
  style.font.strikethrough = flag_rule(read_member(font->get(), "Strikethrough"));
  style.font.color = whole_number_rule(read_member(font->get(), "Color"));
  auto interior = get_dispatch_property(cell, "Interior");
  if (!interior) return std::unexpected(std::move(interior.error()));
  style.fill.color = whole_number_rule(read_member(interior->get(), "Color"));
  style.fill.pattern = whole_number_rule(read_member(interior->get(), "Pattern"));
  return style;
}

// Excel's address of the cell without "$", else its position as "r{}c{}".
std::string cell_address(IDispatch* cell, std::int32_t row, std::int32_t column) {
  // The position is the cell's row and column within the range, so the fallback for the second row
  // and third column is "r2c3".
  auto text = read_text(cell, "Address");
  return strip_dollar_signs(text ? std::move(*text) : fmt::format("r{}c{}", row, column));
}

template <typename Cell>
ComResult<ReadSheetRangeResult<Cell>> read_range(IDispatch* sheet, const std::string& text) {
  // The range's text is also the key of its result.
  auto range = call_dispatch_method(sheet, "Range", {variant_text(text)});
  if (!range) return std::unexpected(std::move(range.error()));
  auto size = range_size(range->get());
  if (!size) return std::unexpected(std::move(size.error()));
  const auto [rows, columns] = *size;
  ReadSheetRangeResult<Cell> result{text, {}};
  // A range with no rows or columns gives a result with no cells, before any limit check.
  if (rows < 1 || columns < 1) return result;
  // Multiplied in 64 bits because the product of two 32-bit counts can overflow 32 bits.
  const std::uint64_t count = std::uint64_t(rows) * std::uint64_t(columns);
  // The limit is checked before the first cell is read, so an oversized range reads nothing.
  if (auto within = check_cell_limit(text, count); !within) {
    return std::unexpected(com_error(std::move(within.error())));
  }
  result.cells.reserve(count);
  for (std::int32_t row = 1; row <= rows; ++row) {
    for (std::int32_t column = 1; column <= columns; ++column) {
      // Each cell is read in order, row by row and left to right, so `cells` follows the same
      // order.
      auto cell = call_dispatch_method(range->get(), "Item", {variant_i4(row), variant_i4(column)});
      if (!cell) return std::unexpected(std::move(cell.error()));
      auto record = read_cell(cell->get(), cell_address(cell->get(), row, column),
                              std::type_identity<Cell>{});
      if (!record) return std::unexpected(std::move(record.error()));
      result.cells.push_back(std::move(*record));
    }
  }
  return result;
}

template <typename Cell>
ComResult<ReadSheetSliceResult> read_sheets(IDispatch* workbook,
                                            const std::vector<ReadSheetRangesEntry>& sheets) {
  ReadSheetSheetsResult<Cell> result;
  for (const auto& entry : sheets) {
    // Each sheet is looked up by name in the one workbook.
    auto sheet = get_worksheet(workbook, entry.sheet_name);
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    ReadSheetSheetResult<Cell> sheet_result{entry.sheet_name, {}};
    for (const auto& text : entry.ranges) {
      auto range = read_range<Cell>(sheet->get(), text);
      if (!range) return std::unexpected(std::move(range.error()));
      sheet_result.ranges.push_back(std::move(*range));
    }
    result.sheets.push_back(std::move(sheet_result));
  }
  return ReadSheetSliceResult{std::move(result)};
}

}  // namespace

Outcome<ReadSheetSliceResult> WindowsExcelBackend::read_sheet_slice(
    SessionId session_id, std::string_view workbook_name, ReadSheetSliceKind kind,
    const std::vector<ReadSheetRangesEntry>& sheets) {
  return outcome_of([&]() -> ComResult<ReadSheetSliceResult> {
    auto target = open_target(session_id, workbook_name);
    if (!target) return std::unexpected(std::move(target.error()));
    IDispatch* workbook = target->workbook.get();
    switch (kind) {
      case ReadSheetSliceKind::GetFormulas:
        return read_sheets<ReadSheetFormulaCell>(workbook, sheets);
      case ReadSheetSliceKind::GetStyles:
        return read_sheets<ReadSheetStyleCell>(workbook, sheets);
      case ReadSheetSliceKind::GetValues:
        return read_sheets<ReadSheetValueCell>(workbook, sheets);
      case ReadSheetSliceKind::GetFormattedValues:
        return read_sheets<ReadSheetFormattedValueCell>(workbook, sheets);
    }
    // Reached only when `kind` holds a value outside the four cases above.
    return std::unexpected(com_error("unknown read kind"));
  }());
}

}  // namespace kelvo::excel_windows
