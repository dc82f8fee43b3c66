/*
 * Implements cell edits, range copies, cuts, clears and sheet reads over the sparse cell maps.
 * Each range text is parsed by bounded_range, which applies the cell limit before any cell is
 * touched; cells are then visited row by row through for_each_cell. Copies parse both rectangles,
 * pair cells by row-major count and buffer every source value before writing, and cut adds a
 * clearing pass after the copy. Reads build one record per requested cell, using a builder that
 * read_sheet_slice picks for each kind.
 */
#include <fmt/format.h>

#include "lib/cell_limit.hpp"
#include "lib/excel_mock/mock_excel_backend.hpp"
#include "lib/text/number_text.hpp"
#include "lib/text/unicode.hpp"

namespace kelvo {
namespace {

// The rectangle of a range text, refused before any cell is visited when it covers more cells
// than one range may.
Outcome<RangeBounds> bounded_range(std::string_view range) {
  auto bounds = parse_range_reference(range);
  if (!bounds) return bounds;
  // The limit is checked against the rectangle's cell count, so an oversized range fails here,
  // before any allocation or loop depends on its size.
  if (auto allowed = check_cell_limit(range, range_cell_count(*bounds)); !allowed) {
    return Failure(std::move(allowed.error()));
  }
  return bounds;
}

// Visits the cells of the rectangle in row-major order.
template <typename Visit>
void for_each_cell(const RangeBounds& bounds, Visit visit) {
  // Counting in 64 bits lets the loop end even when an end bound is the largest 32-bit value,
  // where a 32-bit counter would wrap to 0.
  for (std::uint64_t row = bounds.start_row; row <= bounds.end_row; ++row) {
    for (std::uint64_t column = bounds.start_column; column <= bounds.end_column; ++column) {
      visit(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column));
    }
  }
}

struct CopyBounds {
  RangeBounds from;
  RangeBounds to;
};

// Both rectangles of a copy, the source parsed first; cells pair by count alone, so the counts
// must match unless the source is one cell.
Outcome<CopyBounds> copy_bounds(std::string_view from_range, std::string_view to_range,
                                const char* mismatch) {
  // The source is parsed first, so its errors are reported before the destination's.
  auto from = bounded_range(from_range);
  if (!from) return Failure(std::move(from.error()));
  auto to = bounded_range(to_range);
  if (!to) return Failure(std::move(to.error()));
  const auto from_count = range_cell_count(*from);
  // Pairing ignores shape. A1:B2 into C1:F1 pairs A1 with C1, B1 with D1, A2 with E1 and B2 with
  // F1, and a one-cell source fills a destination of any size.
  if (from_count != 1 && from_count != range_cell_count(*to)) return Failure(mismatch);
  return CopyBounds{*from, *to};
}

// Inclusive at both ends, in both directions.
bool contains(const RangeBounds& bounds, std::uint32_t row, std::uint32_t column) {
  return row >= bounds.start_row && row <= bounds.end_row && column >= bounds.start_column &&
         column <= bounds.end_column;
}

// Views into the caller's text, valid only as long as that text is.
struct SheetRange {
  std::string_view sheet;
  std::string_view range;
};

// "Sheet1!A1:B2" or "'My Sheet' ! A1:B2": the sheet part loses surrounding white space and
// quotes; the range part is not parsed here.
Outcome<SheetRange> parse_sheet_range(std::string_view text) {
  // Splits at the first '!' in the text.
  const auto bang = text.find('!');
  if (bang == std::string_view::npos) {
    return Failure(fmt::format("range '{}' must include a sheet name, e.g. Sheet1!A1:B2", text));
  }
  // Trims white space and then strips every leading and trailing quote, so "'My Sheet' ! A1:B2"
  // yields "My Sheet" and "A1:B2". Quotes inside the name stay.
  std::string_view sheet = text::trim_unicode_white_space(text.substr(0, bang));
  while (!sheet.empty() && sheet.front() == '\'') sheet.remove_prefix(1);
  while (!sheet.empty() && sheet.back() == '\'') sheet.remove_suffix(1);
  const std::string_view range = text::trim_unicode_white_space(text.substr(bang + 1));
  // A name made only of quotes or white space, or nothing after the '!', is refused.
  if (sheet.empty() || range.empty()) {
    return Failure(fmt::format("range '{}' must include a non-empty sheet and range", text));
  }
  return SheetRange{sheet, range};
}

// Plain decimal with the fewest digits that read back as the same number, never an exponent.
std::string formatted_value(const CellValue* value) {
  // A missing cell, and any kind other than text, number or boolean, formats as an empty string.
  // Text passes through unchanged, including the text of a formula cell.
  if (value == nullptr) return {};
  if (const auto* text = value->as_text()) return *text;
  if (const auto* number = value->as_number()) return text::fixed_number_text(*number);
  if (const auto* boolean = value->as_boolean()) return *boolean ? "TRUE" : "FALSE";
  return {};
}

}  // namespace

void MockExcelBackend::store(Sheet& sheet, CellKey key, const CellValue& value) {
  // Erasing on null instead of storing keeps cells free of empty entries.
  if (value.is_null()) {
    sheet.cells.erase(key);
  } else {
    sheet.cells.insert_or_assign(key, value);
  }
}

Outcome<void> MockExcelBackend::copy_cells(std::string_view from_workbook,
                                           std::string_view from_sheet, const RangeBounds& from,
                                           std::string_view to_workbook, std::string_view to_sheet,
                                           const RangeBounds& to) {
  // The source sheet is found and fully read before the destination is looked up, so a source
  // error is reported first.
  auto source = find_workbook_sheet(from_workbook, from_sheet);
  if (!source) return Failure(std::move(source.error()));
  std::vector<CellValue> values;
  values.reserve(range_cell_count(from));
  for_each_cell(from, [&](std::uint32_t row, std::uint32_t column) {
    const auto found = (*source)->cells.find(cell_key(row, column));
    // Cells with no entry read as null, so copying them clears the matching destination cells.
    values.push_back(found == (*source)->cells.end() ? CellValue::null() : found->second);
  });
  // Buffering first makes overlapping copies use the old values. Copying A1:A2 to A2:A3 on one
  // sheet writes the old A1 into A2 and the old A2 into A3. Writing while reading would put A1's
  // value into A3 as well.
  auto destination = find_workbook_sheet(to_workbook, to_sheet);
  if (!destination) return Failure(std::move(destination.error()));
  std::size_t index = 0;
  for_each_cell(to, [&](std::uint32_t row, std::uint32_t column) {
    // A single source value is reused for every destination cell; otherwise index walks the buffer
    // in the same row-major order.
    store(**destination, cell_key(row, column), values[values.size() == 1 ? 0 : index++]);
  });
  return {};
}

Outcome<void> MockExcelBackend::edit_sheet(SessionId session_id, std::string_view workbook_name,
                                           std::string_view sheet_name, std::string_view cell,
                                           const CellValue& value) {
  auto sheet = find_session_sheet(session_id, workbook_name, sheet_name);
  if (!sheet) return Failure(std::move(sheet.error()));
  auto position = parse_cell_reference(cell);
  if (!position) return Failure(std::move(position.error()));
  // A null value erases the cell.
  store(**sheet, cell_key(position->row, position->column), value);
  return {};
}

Outcome<void> MockExcelBackend::set_range_values(SessionId session_id,
                                                 std::string_view workbook_name,
                                                 std::string_view sheet_name,
                                                 std::string_view range, const CellRows& rows) {
  if (auto checked = check_session(session_id); !checked) return checked;
  // check_value_grid receives bounded_range and yields the rectangle; its failure is reported
  // before any sheet lookup.
  auto bounds = check_value_grid(range, rows, &bounded_range);
  if (!bounds) return Failure(std::move(bounds.error()));
  // A 1 by 1 grid fills every cell of the range.
  const bool single = rows.size() == 1 && rows.front().size() == 1;
  auto sheet = find_workbook_sheet(workbook_name, sheet_name);
  if (!sheet) return Failure(std::move(sheet.error()));
  for_each_cell(*bounds, [&](std::uint32_t row, std::uint32_t column) {
    const CellValue& value =
        single ? rows[0][0] : rows[row - bounds->start_row][column - bounds->start_column];
    store(**sheet, cell_key(row, column), value);
  });
  return {};
}

Outcome<void> MockExcelBackend::copy_range(SessionId session_id, std::string_view workbook_name,
                                           std::string_view sheet_name, std::string_view to_range,
                                           std::optional<std::string_view> from_sheet_name,
                                           std::string_view from_range) {
  if (auto checked = check_session(session_id); !checked) return checked;
  auto bounds = copy_bounds(from_range, to_range,
                            "copy_range requires equal dimensions (or a single source cell)");
  if (!bounds) return Failure(std::move(bounds.error()));
  // Both ranges are in one workbook; without from_sheet_name the copy stays on sheet_name.
  return copy_cells(workbook_name, from_sheet_name.value_or(sheet_name), bounds->from,
                    workbook_name, sheet_name, bounds->to);
}

Outcome<void> MockExcelBackend::cut_range(SessionId session_id, std::string_view workbook_name,
                                          std::string_view sheet_name, std::string_view to_range,
                                          std::optional<std::string_view> from_sheet_name,
                                          std::string_view from_range) {
  // The copy runs first, so every check and every write happen before any source cell is cleared.
  if (auto copied = MockExcelBackend::copy_range(session_id, workbook_name, sheet_name, to_range,
                                                 from_sheet_name, from_range);
      !copied) {
    return copied;
  }
  // The copy has checked both ranges and the sheets already.
  const RangeBounds from = *parse_range_reference(from_range);
  const RangeBounds to = *parse_range_reference(to_range);
  const std::string_view source_name = from_sheet_name.value_or(sheet_name);
  const bool same_sheet = source_name == sheet_name;
  // find_session_sheet repeats the session check; the dereference relies on the copy having found
  // this sheet.
  Sheet& source = **find_session_sheet(session_id, workbook_name, source_name);
  for_each_cell(from, [&](std::uint32_t row, std::uint32_t column) {
    // On one sheet, source cells inside the destination keep the values just copied, so cutting
    // A1:A2 to A2:A3 clears only A1. Across sheets, every source cell is cleared.
    if (!same_sheet || !contains(to, row, column)) source.cells.erase(cell_key(row, column));
  });
  return {};
}

Outcome<void> MockExcelBackend::copy_between_sheets(SessionId session_id,
                                                    std::string_view source_workbook_name,
                                                    std::string_view source_range,
                                                    std::string_view destination_workbook_name,
                                                    std::string_view destination_range) {
  // The session is checked once, and neither workbook has to belong to it.
  if (auto checked = check_session(session_id); !checked) return checked;
  // Each text names its own sheet, so the source and destination may be different sheets in
  // different workbooks.
  auto source = parse_sheet_range(source_range);
  if (!source) return Failure(std::move(source.error()));
  auto destination = parse_sheet_range(destination_range);
  if (!destination) return Failure(std::move(destination.error()));
  auto bounds =
      copy_bounds(source->range, destination->range,
                  "copy_between_sheets requires equal dimensions (or a single source cell)");
  if (!bounds) return Failure(std::move(bounds.error()));
  return copy_cells(source_workbook_name, source->sheet, bounds->from, destination_workbook_name,
                    destination->sheet, bounds->to);
}

Outcome<void> MockExcelBackend::clear_range(SessionId session_id, std::string_view workbook_name,
                                            std::string_view sheet_name, std::string_view range) {
  if (auto checked = check_session(session_id); !checked) return checked;
  auto bounds = bounded_range(range);
  if (!bounds) return Failure(std::move(bounds.error()));
  auto sheet = find_workbook_sheet(workbook_name, sheet_name);
  if (!sheet) return Failure(std::move(sheet.error()));
  // Erases every stored cell in the rectangle; cells that are already empty are unaffected.
  for_each_cell(*bounds, [&](std::uint32_t row, std::uint32_t column) {
    (*sheet)->cells.erase(cell_key(row, column));
  });
  return {};
}

Outcome<ReadSheetSliceResult> MockExcelBackend::read_sheet_slice(
    SessionId session_id, std::string_view workbook_name, ReadSheetSliceKind kind,
    const std::vector<ReadSheetRangesEntry>& sheets) {
  // Only one workbook is read; each entry names a sheet within it.
  auto workbook = find_session_workbook(session_id, workbook_name);
  if (!workbook) return Failure(std::move(workbook.error()));

  // One record per cell of every requested range, made by make_cell from the cell's address and
  // its stored value (null when it has none). The first failure drops everything read so far.
  const auto read = [&]<typename Cell>(std::in_place_type_t<Cell>,
                                       auto make_cell) -> Outcome<ReadSheetSliceResult> {
    // The Cell type comes in through the in_place_type tag, so one body serves all four kinds of
    // result.
    ReadSheetSheetsResult<Cell> result;
    for (const auto& entry : sheets) {
      // Sheets are read in the order given, and a repeated entry is read again.
      auto sheet = find_sheet(**workbook, entry.sheet_name);
      if (!sheet) return Failure(std::move(sheet.error()));
      const auto& cells = (*sheet)->cells;
      auto& sheet_result = result.sheets.emplace_back(entry.sheet_name);
      for (const auto& range : entry.ranges) {
        auto bounds = bounded_range(range);
        if (!bounds) return Failure(std::move(bounds.error()));
        auto& range_result = sheet_result.ranges.emplace_back(range);
        // The range has passed the cell limit, so reserving its full cell count stays bounded.
        range_result.cells.reserve(range_cell_count(*bounds));
        for_each_cell(*bounds, [&](std::uint32_t row, std::uint32_t column) {
          const auto found = cells.find(cell_key(row, column));
          // Each record gets its own formatted address, in row-major order within its range.
          range_result.cells.push_back(make_cell(format_cell_address(row, column),
                                                 found == cells.end() ? nullptr : &found->second));
        });
      }
    }
    // The tag selects which alternative of ReadSheetSliceResult holds the records.
    return ReadSheetSliceResult(std::in_place_type<ReadSheetSheetsResult<Cell>>, std::move(result));
  };

  switch (kind) {
    case ReadSheetSliceKind::GetFormulas:
      return read(std::in_place_type<ReadSheetFormulaCell>,
                  [](std::string address, const CellValue* value) {
                    std::optional<std::string> formula;
                    // Only formula cells carry their text; value cells and empty cells give an
                    // empty formula.
                    if (value != nullptr && value->is_formula()) formula = *value->as_text();
                    return ReadSheetFormulaCell{std::move(address), std::move(formula)};
                  });
    case ReadSheetSliceKind::GetStyles:
      // Records carry only the address, because no style is stored.
      return read(std::in_place_type<ReadSheetStyleCell>, [](std::string address, const CellValue*) {
        ReadSheetStyleCell cell;
        cell.address = std::move(address);
        return cell;
      });
    case ReadSheetSliceKind::GetValues:
      return read(std::in_place_type<ReadSheetValueCell>,
                  [](std::string address, const CellValue* value) {
                    // Empty cells come back as null values.
                    return ReadSheetValueCell{std::move(address),
                                              value != nullptr ? *value : CellValue::null()};
                  });
    case ReadSheetSliceKind::GetFormattedValues:
      return read(std::in_place_type<ReadSheetFormattedValueCell>,
                  [](std::string address, const CellValue* value) {
                    return ReadSheetFormattedValueCell{std::move(address), formatted_value(value)};
                  });
  }
  // Reached only for a kind outside the four cases above, such as an integer cast into the enum.
  return Failure(fmt::format("Unknown read_sheet_slice kind {}", static_cast<int>(kind)));
}

}  // namespace kelvo
