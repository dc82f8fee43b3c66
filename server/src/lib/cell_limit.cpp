/*
 * Counts the cells in a range and refuses any range above kMaxRangeCells, naming the range in the
 * error.
 */
#include "lib/cell_limit.hpp"

#include <fmt/format.h>

namespace kelvo {

std::uint64_t range_cell_count(const RangeBounds& bounds) {
  return bounds.row_count() * bounds.column_count();
}

Outcome<void> check_cell_limit(std::string_view range, std::uint64_t cell_count) {
  // A full column of 1,048,576 cells passes, and one more cell fails.
  if (cell_count > kMaxRangeCells) {
    return Failure(fmt::format("Range '{}' covers {} cells, more than the limit of {} cells", range,
                               cell_count, kMaxRangeCells));
  }
  return {};
}

}  // namespace kelvo
