#pragma once

#include <cstdint>
#include <string_view>

#include "lib/a1_reference.hpp"
#include "lib/outcome.hpp"

namespace kelvo {

// The most cells one range text may cover when a backend enumerates its cells: one whole
// column of a sheet. Reading that many cells takes well under a second in memory and a few
// hundred megabytes at most, while a whole sheet (about 17 billion cells) would exhaust memory.
inline constexpr std::uint64_t kMaxRangeCells = 1'048'576;

// Number of cells in the rectangle, computed in 64 bits.
std::uint64_t range_cell_count(const RangeBounds& bounds);

// Refuses a range of more than kMaxRangeCells cells, naming the range, its cell count and the
// limit. Callers check before they visit the first cell.
Outcome<void> check_cell_limit(std::string_view range, std::uint64_t cell_count);

}  // namespace kelvo
