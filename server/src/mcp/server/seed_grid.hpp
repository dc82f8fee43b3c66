#pragma once

// The seed grid: the literal rows of a "seed" edit turned into the cell values written over
// its destination range. The edit_sheet tool and the script's editSheet share it; each names
// the grid in its own words in the size-mismatch message.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "excel_backend.hpp"

namespace kelvo::mcp::server {

// Cell texts, row by row, every row as wide as the widest; views into the row texts.
using SeedTexts = std::vector<std::vector<std::string_view>>;

// Splits each row at every TAB, nothing trimmed and no quoting; an empty row is one empty
// cell. Shorter rows are padded on the right with empty texts.
SeedTexts split_seed_rows(const std::vector<std::string>& rows);

// An empty text becomes an empty cell; every other text stays a text, even one that looks
// like a number or a formula.
CellRows to_seed_grid(const SeedTexts& texts);

// A grid that is neither one cell nor the destination's size.
struct SeedGridMismatch {
  std::uint64_t grid_rows = 0;
  std::uint64_t grid_columns = 0;
  std::uint64_t destination_rows = 0;
  std::uint64_t destination_columns = 0;
  friend bool operator==(const SeedGridMismatch&, const SeedGridMismatch&) = default;
};

// Why a seed was refused: the range parser's own text, or a size mismatch.
using SeedGridError = std::variant<std::string, SeedGridMismatch>;

// The grid for `rows` written over `to_range` (a cell or two corners in either order). A 1x1
// grid is accepted for any destination: the worker writes its one value into every cell.
// The rows are not looked at when the range does not parse.
std::expected<CellRows, SeedGridError> seed_grid(std::string_view to_range, const std::vector<std::string>& rows);

// The range parser's text as it is, or "{grid_name} dimensions RxC do not match destination
// RxC".
std::string seed_error_text(const SeedGridError& error, std::string_view grid_name);

}  // namespace kelvo::mcp::server
