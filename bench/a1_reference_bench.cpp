/*
 * Times parsing one spaced, lowercase A1 range reference, and formatting cell addresses in the
 * last row.
 */
#include <benchmark/benchmark.h>

#include "lib/a1_reference.hpp"

namespace {

void BM_ParseRangeReference(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::parse_range_reference(" XFD1048576 : a1 "));
  }
}
BENCHMARK(BM_ParseRangeReference);

void BM_FormatCellAddress(benchmark::State& state) {
  std::uint32_t column = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::format_cell_address(1048576, column));
    // Cycles the column through 1 to 16384: 16384 % 16384 + 1 wraps back to 1.
    column = column % 16384 + 1;
  }
}
BENCHMARK(BM_FormatCellAddress);

}  // namespace
