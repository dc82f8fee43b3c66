// Writing and copying ranges in the COM backend: single values, grids written as one array per
// band with their formulas after, copies and moves within and between workbooks, clearing.

#include <algorithm>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "lib/a1_reference.hpp"
#include "lib/cell_limit.hpp"
#include "lib/excel_windows/range_text.hpp"
#include "lib/excel_windows/windows_excel_backend.hpp"

namespace kelvo::excel_windows {

namespace {

// Reported when the grid has no rows or its first row has no cells.
constexpr std::string_view kNoValues = "set_range_values requires at least one value";

// Sole owner of a grid's array until a Value2 put takes it.
class SafeArrayGuard {
 public:
  // May take a null pointer from a failed SafeArrayCreate. The destructor then does nothing.
  explicit SafeArrayGuard(SAFEARRAY* array) : array_(array) {}
  // Copying is deleted so the array is destroyed at most once.
  SafeArrayGuard(const SafeArrayGuard&) = delete;
  SafeArrayGuard& operator=(const SafeArrayGuard&) = delete;
  // A failure to destroy cannot be acted on.
  ~SafeArrayGuard() {
    if (array_ != nullptr) SafeArrayDestroy(array_);
  }
  SAFEARRAY* get() const { return array_; }
  // Hands the pointer over and leaves null behind, so the destructor no longer destroys an array
  // the block VARIANT now carries.
  SAFEARRAY* release() { return std::exchange(array_, nullptr); }

 private:
  SAFEARRAY* array_;
};

// A formula of a grid, written cell by cell after the block.
struct PendingFormula {
  // Row and column are 1-based and relative to the top-left of the range the grid is written to,
  // matching the range's Item(row, column).
  std::int32_t row;
  std::int32_t column;
  std::string formula;
};

// What a grid stores for one value: a formula's place and a null stay empty texts.
VARIANT grid_variant(const CellValue& value) {
  // The formula's own text is not stored here. write_grid writes it later through put_formula.
  return value.is_formula() ? variant_text("") : cell_value_to_variant(value);
}

ComResult<void> put_formula(IDispatch* range, std::int32_t row, std::int32_t column,
                            std::string_view formula) {
  // Item's indices count from the range's top-left, so (1, 1) is the first cell of the range, not
  // of the sheet.
  auto cell = call_dispatch_method(range, "Item", {variant_i4(row), variant_i4(column)});
  if (!cell) return std::unexpected(std::move(cell.error()));
  return put_property(cell->get(), "Formula", variant_text(formula));
}

// One formula into every cell of the range, unadjusted.
ComResult<void> fill_formula(IDispatch* range, std::string_view formula) {
  // The size of the range as rows and columns, read from Excel.
  auto size = range_size(range);
  if (!size) return std::unexpected(std::move(size.error()));
  const auto [rows, columns] = *size;
  // Goes row by row and stops at the first failed put. Cells already written keep the formula. For
  // example, B2:D3 gives 2 × 3 = 6 separate puts.
  for (std::int32_t row = 1; row <= rows; ++row) {
    for (std::int32_t column = 1; column <= columns; ++column) {
      if (auto written = put_formula(range, row, column, formula); !written) return written;
    }
  }
  return {};
}

ComResult<void> write_grid(IDispatch* range, std::span<const std::vector<CellValue>> rows) {
  // The array takes its size from the number of rows and the length of the first row, with lower
  // bounds of 1. For example, 3 rows of 4 values give indices 1..3 by 1..4. `rows` must not be
  // empty, which write_range_values checks.
  SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows.size()), 1},
                              {static_cast<ULONG>(rows.front().size()), 1}};
  SafeArrayGuard array(SafeArrayCreate(VT_VARIANT, 2, bounds));
  if (array.get() == nullptr) {
    return std::unexpected(com_error("failed to allocate safearray for range write"));
  }
  std::vector<PendingFormula> formulas;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      const CellValue& value = rows[i][j];
      const auto row = static_cast<std::int32_t>(i + 1);
      const auto column = static_cast<std::int32_t>(j + 1);
      // The formula's place is recorded with the same 1-based indices used for the array.
      if (value.is_formula()) formulas.push_back({row, column, *value.as_text()});
      LONG indices[2] = {row, column};
      Variant element(grid_variant(value));
      // SafeArrayPutElement stores its own copy of the VARIANT in a VT_VARIANT array, so the local
      // one still has to be cleared.
      if (HRESULT hr = SafeArrayPutElement(array.get(), indices, element.out()); FAILED(hr)) {
        return std::unexpected(com_error_from_hresult(hr));
      }
      // Frees the local copy, such as a BSTR, on each pass so text values do not pile up. The
      // array keeps its own copy.
      if (HRESULT hr = element.clear(); FAILED(hr)) {
        return std::unexpected(com_error_from_hresult(hr));
      }
    }
  }
  VARIANT block;
  VariantInit(&block);
  block.vt = VT_ARRAY | VT_VARIANT;
  // The block now carries the array, and the guard lets go of it.
  block.parray = array.release();
  // One Value2 put writes the whole grid. Formula cells receive their empty-text placeholder here.
  if (auto put = put_property(range, "Value2", block); !put) return put;
  // Formulas go after the block so the block's placeholders cannot overwrite them. If one fails,
  // the block's values and any earlier formulas stay written.
  for (const auto& pending : formulas) {
    if (auto written = put_formula(range, pending.row, pending.column, pending.formula);
        !written) {
      return written;
    }
  }
  return {};
}

// The block writer: one value fills the whole range, a grid goes as one array from the range's
// top-left with its formulas written after it.
ComResult<void> write_range_values(IDispatch* range,
                                   std::span<const std::vector<CellValue>> rows) {
  if (rows.empty() || rows.front().empty()) return std::unexpected(com_error(std::string(kNoValues)));
  // A single value is not a 1×1 grid: it fills every cell of the range. For example, {{5}} written
  // to A1:B2 puts 5 in all four cells.
  if (rows.size() == 1 && rows.front().size() == 1) {
    const CellValue& value = rows.front().front();
    // A formula is written cell by cell, unadjusted, because writing it once to the whole range
    // would let Excel adjust it.
    if (value.is_formula()) return fill_formula(range, *value.as_text());
    return put_property(range, "Value2", grid_variant(value));
  }
  return write_grid(range, rows);
}

// The checks made before Excel is contacted; the destination's bounds when they pass.
ComResult<RangeBounds> check_grid(std::string_view range, const CellRows& rows) {
  // Checks the address and the grid without Excel and returns the destination's bounds.
  auto bounds = check_value_grid(range, rows, &parse_range_reference);
  if (!bounds) return std::unexpected(com_error(std::move(bounds.error())));
  // A single formula is written cell by cell, so its destination is bounded like a read.
  const bool single = rows.size() == 1 && rows.front().size() == 1;
  if (single && rows.front().front().is_formula()) {
    // For example, A1:C4 gives 12 cells, which must be within the read limit before a formula is
    // written into each of them.
    if (auto within = check_cell_limit(range, range_cell_count(*bounds)); !within) {
      return std::unexpected(com_error(std::move(within.error())));
    }
  }
  return *bounds;
}

// Copy or Cut of `from_range` on one sheet onto `to_range` on another (or the same).
ComResult<void> transfer(IDispatch* from_sheet, std::string_view from_range, IDispatch* to_sheet,
                         std::string_view to_range, std::string_view member) {
  // Both ranges are resolved before Copy or Cut, so a bad destination fails before the source is
  // touched.
  auto source = call_dispatch_method(from_sheet, "Range", {variant_text(from_range)});
  if (!source) return std::unexpected(std::move(source.error()));
  auto destination = call_dispatch_method(to_sheet, "Range", {variant_text(to_range)});
  if (!destination) return std::unexpected(std::move(destination.error()));
  // `member` is "Copy" or "Cut", and the destination range is passed as its one argument.
  return call_method(source->get(), member, {variant_dispatch(destination->get())});
}

}  // namespace

Outcome<void> WindowsExcelBackend::edit_sheet(SessionId session_id,
                                              std::string_view workbook_name,
                                              std::string_view sheet_name, std::string_view cell,
                                              const CellValue& value) {
  return outcome_of([&]() -> ComResult<void> {
    auto target = open_target(session_id, workbook_name, sheet_name);
    if (!target) return std::unexpected(std::move(target.error()));
    // `cell` may be a multi-cell address.
    auto range = call_dispatch_method(target->sheet.get(), "Range", {variant_text(cell)});
    if (!range) return std::unexpected(std::move(range.error()));
    // Excel gives every cell of a larger range the value or the formula.
    if (value.is_formula()) return put_property(range->get(), "Formula", variant_text(*value.as_text()));
    return put_property(range->get(), "Value2", cell_value_to_variant(value));
  }());
}

Outcome<void> WindowsExcelBackend::set_range_values(SessionId session_id,
                                                    std::string_view workbook_name,
                                                    std::string_view sheet_name,
                                                    std::string_view range,
                                                    const CellRows& rows) {
  return outcome_of([&]() -> ComResult<void> {
    // Every check runs before a session or workbook is opened, so a bad grid never waits on Excel.
    auto bounds = check_grid(range, rows);
    if (!bounds) return std::unexpected(std::move(bounds.error()));
    auto target = open_target(session_id, workbook_name, sheet_name);
    if (!target) return std::unexpected(std::move(target.error()));
    // A single value is repeated into every band, so every cell of the range gets it.
    const bool single = rows.size() == 1 && rows.front().size() == 1;
    const std::uint64_t columns = bounds->column_count();
    // The number of whole rows per band that stays within max_cells_per_write, but never below one
    // row. For example, a limit of 10000 with 3 columns gives 3333 rows; with 20000 columns the
    // division gives 0 and the band is one row.
    const std::uint64_t band_rows = std::max<std::uint64_t>(options_.max_cells_per_write / columns, 1);
    // Bands of whole rows; what earlier bands wrote stays when a later one fails.
    for (std::uint64_t top = bounds->start_row; top <= bounds->end_row;) {
      // Clamps the last band to end_row. For example, rows 1..8000 with 3333-row bands give
      // 1–3333, 3334–6666 and 6667–8000.
      const auto bottom = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(top + band_rows - 1, bounds->end_row));
      const auto first = format_cell_address(static_cast<std::uint32_t>(top), bounds->start_column);
      const auto last = format_cell_address(bottom, bounds->end_column);
      // A band of one cell is addressed as "B2", not "B2:B2".
      const auto address = first == last ? first : fmt::format("{}:{}", first, last);
      auto band = call_dispatch_method(target->sheet.get(), "Range", {variant_text(address)});
      if (!band) return std::unexpected(std::move(band.error()));
      // The grid's rows for this band. The offset is the band's distance from start_row, and the
      // count is the band's height. For example, the second band above takes 3333 rows starting at
      // index 3333.
      const auto slice = single ? std::span(rows)
                                : std::span(rows).subspan(top - bounds->start_row,
                                                          bottom - top + 1);
      if (auto written = write_range_values(band->get(), slice); !written) return written;
      // Computed in 64 bits so a band ending on the largest 32-bit row cannot wrap back to zero.
      top = std::uint64_t{bottom} + 1;
    }
    return {};
  }());
}

Outcome<void> WindowsExcelBackend::transfer_range(
    SessionId session_id, std::string_view workbook_name, std::string_view sheet_name,
    std::string_view to_range, std::optional<std::string_view> from_sheet_name,
    std::string_view from_range, std::string_view member) {
  return outcome_of([&]() -> ComResult<void> {
    // Only one workbook is opened, so both sheets come from it and a transfer never crosses
    // workbooks.
    auto target = open_target(session_id, workbook_name);
    if (!target) return std::unexpected(std::move(target.error()));
    // Without `from_sheet_name`, the source range is read from the destination sheet.
    auto from_sheet = get_worksheet(target->workbook.get(), from_sheet_name.value_or(sheet_name));
    if (!from_sheet) return std::unexpected(std::move(from_sheet.error()));
    auto to_sheet = get_worksheet(target->workbook.get(), sheet_name);
    if (!to_sheet) return std::unexpected(std::move(to_sheet.error()));
    return transfer(from_sheet->get(), from_range, to_sheet->get(), to_range, member);
  }());
}

Outcome<void> WindowsExcelBackend::copy_range(SessionId session_id,
                                              std::string_view workbook_name,
                                              std::string_view sheet_name,
                                              std::string_view to_range,
                                              std::optional<std::string_view> from_sheet_name,
                                              std::string_view from_range) {
  // Copy leaves the source in place.
  return transfer_range(session_id, workbook_name, sheet_name, to_range, from_sheet_name,
                        from_range, "Copy");
}

Outcome<void> WindowsExcelBackend::cut_range(SessionId session_id, std::string_view workbook_name,
                                             std::string_view sheet_name,
                                             std::string_view to_range,
                                             std::optional<std::string_view> from_sheet_name,
                                             std::string_view from_range) {
  // Cut moves the source's cells onto the destination.
  return transfer_range(session_id, workbook_name, sheet_name, to_range, from_sheet_name,
                        from_range, "Cut");
}

Outcome<void> WindowsExcelBackend::copy_between_sheets(SessionId session_id,
                                                       std::string_view source_workbook_name,
                                                       std::string_view source_range,
                                                       std::string_view destination_workbook_name,
                                                       std::string_view destination_range) {
  return outcome_of([&]() -> ComResult<void> {
    // Each range text carries its own sheet and range. Both are parsed before Excel is contacted.
    auto source = parse_sheet_range(source_range);
    if (!source) return std::unexpected(std::move(source.error()));
    auto destination = parse_sheet_range(destination_range);
    if (!destination) return std::unexpected(std::move(destination.error()));
    auto target = open_target(session_id, source_workbook_name);
    if (!target) return std::unexpected(std::move(target.error()));
    // The destination workbook is looked up in the same Excel application as the source, so both
    // must be open in one instance.
    auto destination_book = get_workbook(target->application.get(), destination_workbook_name);
    if (!destination_book) return std::unexpected(std::move(destination_book.error()));
    auto source_sheet = get_worksheet(target->workbook.get(), source->sheet);
    if (!source_sheet) return std::unexpected(std::move(source_sheet.error()));
    auto destination_sheet = get_worksheet(destination_book->get(), destination->sheet);
    if (!destination_sheet) return std::unexpected(std::move(destination_sheet.error()));
    // Always Copy, so the source workbook is left unchanged.
    return transfer(source_sheet->get(), source->range, destination_sheet->get(),
                    destination->range, "Copy");
  }());
}

Outcome<void> WindowsExcelBackend::clear_range(SessionId session_id,
                                               std::string_view workbook_name,
                                               std::string_view sheet_name,
                                               std::string_view range) {
  return outcome_of([&]() -> ComResult<void> {
    auto target = open_target(session_id, workbook_name, sheet_name);
    if (!target) return std::unexpected(std::move(target.error()));
    auto cells = call_dispatch_method(target->sheet.get(), "Range", {variant_text(range)});
    if (!cells) return std::unexpected(std::move(cells.error()));
    // Clear is called on the resolved range, whatever it is.
    return call_method(cells->get(), "Clear");
  }());
}

}  // namespace kelvo::excel_windows
