/*
 * Holds the grid checks shared by every set_range_values implementation, and the factory that
 * picks a backend. check_value_grid rejects an empty or ragged grid before it parses the range, so
 * a bad grid fails even when the range text is bad too.
 */
#include "excel_backend.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "lib/excel_mock/mock_excel_backend.hpp"
#include "lib/excel_windows/windows_excel_backend.hpp"

namespace kelvo {

Outcome<RangeBounds> check_value_grid(std::string_view range, const CellRows& rows,
                                      Outcome<RangeBounds> (*read_range)(std::string_view)) {
  if (rows.empty() || rows.front().empty()) return Failure("set_range_values requires at least one value");
  const std::size_t width = rows.front().size();
  if (std::ranges::any_of(rows, [&](const auto& row) { return row.size() != width; })) {
    return Failure("set_range_values requires a rectangular values grid");
  }
  auto bounds = read_range(range);
  if (!bounds) return bounds;
  // A 1x1 grid skips the size check, e.g. one value against A1:C3 passes and returns 3x3 bounds.
  const bool single = rows.size() == 1 && width == 1;
  if (!single && (rows.size() != bounds->row_count() || width != bounds->column_count())) {
    return Failure(fmt::format("set_range_values dimensions {}x{} do not match destination {}x{}",
                               rows.size(), width, bounds->row_count(), bounds->column_count()));
  }
  return bounds;
}

Outcome<std::unique_ptr<ExcelBackend>> create_excel_backend(bool use_com) {
  if (use_com) return excel_windows::WindowsExcelBackend::create();
  return std::make_unique<MockExcelBackend>();
}

}  // namespace kelvo
