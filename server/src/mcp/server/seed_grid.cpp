/*
 * Turns the tab-separated rows of a seed edit into cell values. split_seed_rows cuts and pads the
 * texts. seed_grid checks their size against the parsed destination range, and to_seed_grid makes
 * the values. seed_error_text renders either kind of refusal.
 */
#include "mcp/server/seed_grid.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "lib/a1_reference.hpp"

namespace kelvo::mcp::server {

SeedTexts split_seed_rows(const std::vector<std::string>& rows) {
  SeedTexts texts;
  texts.reserve(rows.size());
  // Widest row seen so far; every row is padded to it after the split.
  std::size_t width = 0;
  for (const std::string& row : rows) {
    std::vector<std::string_view>& cells = texts.emplace_back();
    const std::string_view rest(row);
    std::size_t start = 0;
    // Each search restarts one past the last TAB; for example, "a\t\tb" gives "a", "", "b".
    for (std::size_t tab = rest.find('\t'); tab != std::string_view::npos; tab = rest.find('\t', start)) {
      cells.push_back(rest.substr(start, tab - start));
      start = tab + 1;
    }
    // The text after the last TAB, or the whole row when there is none, is the final cell, so a
    // trailing TAB yields an empty last cell.
    cells.push_back(rest.substr(start));
    width = std::max(width, cells.size());
  }
  // Padding adds default, empty views, which to_seed_grid turns into null cells.
  for (std::vector<std::string_view>& cells : texts) cells.resize(width);
  return texts;
}

CellRows to_seed_grid(const SeedTexts& texts) {
  CellRows grid;
  grid.reserve(texts.size());
  for (const std::vector<std::string_view>& row : texts) {
    std::vector<CellValue>& cells = grid.emplace_back();
    cells.reserve(row.size());
    for (std::string_view text : row) {
      cells.push_back(text.empty() ? CellValue::null() : CellValue::text(std::string(text)));
    }
  }
  return grid;
}

std::expected<CellRows, SeedGridError> seed_grid(std::string_view to_range, const std::vector<std::string>& rows) {
  const Outcome<RangeBounds> bounds = parse_range_reference(to_range);
  if (!bounds) return std::unexpected(SeedGridError(bounds.error()));
  const SeedTexts texts = split_seed_rows(rows);
  // With no rows, grid_columns is 0 and single_cell is false, so the grid passes only against a
  // 0x0 destination.
  const SeedGridMismatch sizes{
      .grid_rows = texts.size(),
      .grid_columns = texts.empty() ? 0 : texts.front().size(),
      .destination_rows = bounds->row_count(),
      .destination_columns = bounds->column_count(),
  };
  const bool single_cell = sizes.grid_rows == 1 && sizes.grid_columns == 1;
  const bool fits = sizes.grid_rows == sizes.destination_rows && sizes.grid_columns == sizes.destination_columns;
  // For example, rows {"a\tb"} fit A1:B1 as 1x2, but into A1:C1 they are refused as 1x2 against
  // 1x3.
  if (!single_cell && !fits) return std::unexpected(SeedGridError(sizes));
  return to_seed_grid(texts);
}

std::string seed_error_text(const SeedGridError& error, std::string_view grid_name) {
  if (const auto* range_error = std::get_if<std::string>(&error)) return *range_error;
  const auto& sizes = std::get<SeedGridMismatch>(error);
  return fmt::format("{} dimensions {}x{} do not match destination {}x{}", grid_name, sizes.grid_rows,
                     sizes.grid_columns, sizes.destination_rows, sizes.destination_columns);
}

}  // namespace kelvo::mcp::server
