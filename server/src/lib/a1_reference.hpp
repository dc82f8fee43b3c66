#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/outcome.hpp"

namespace kelvo {

// One cell; rows and columns count from 1 (column A is 1).
struct CellPosition {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

// A rectangle of cells with start <= end in both directions.
struct RangeBounds {
  std::uint32_t start_row = 0;
  std::uint32_t start_column = 0;
  std::uint32_t end_row = 0;
  std::uint32_t end_column = 0;
  // In 64 bits, so the widest rectangle cannot overflow.
  std::uint64_t row_count() const { return std::uint64_t{end_row} - start_row + 1; }
  std::uint64_t column_count() const { return std::uint64_t{end_column} - start_column + 1; }
  friend bool operator==(const RangeBounds&, const RangeBounds&) = default;
};

// "A" -> 1, "AA" -> 27; lower case is folded. Empty text gives 0.
Outcome<std::uint32_t> column_letters_to_index(std::string_view letters);

// "B7" -> {7, 2}; surrounding Unicode white space is ignored, "$" is not accepted.
Outcome<CellPosition> parse_cell_reference(std::string_view text);

// "A1:C9" or a single cell, normalised so that start is the top-left corner.
Outcome<RangeBounds> parse_range_reference(std::string_view text);

// (7, 2) -> "B7"; a column of 0 gives the row digits alone.
std::string format_cell_address(std::uint32_t row, std::uint32_t column);

}  // namespace kelvo
