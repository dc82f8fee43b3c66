#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "excel_worker.hpp"
#include "lib/cell_limit.hpp"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kBook = "Book1.xlsx";

// Per-call durations; the median goes into the report as a counter (in microseconds).
class CallTimes {
 public:
  template <typename Call>
  void time(Call call) {
    const auto start = Clock::now();
    call();
    times_.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  void report(benchmark::State& state) {
    std::nth_element(times_.begin(), times_.begin() + times_.size() / 2, times_.end());
    state.counters["median_us"] = times_[times_.size() / 2];
  }

 private:
  std::vector<double> times_;
};

kelvo::ExcelWorkerHandle start_with_workbook() {
  auto worker = kelvo::start_excel_worker(false);
  if (!worker || !worker->new_workbook(std::nullopt)) std::abort();
  return std::move(*worker);
}

// rows x columns numbers, distinct per cell.
kelvo::CellRows number_grid(std::size_t rows, std::size_t columns) {
  kelvo::CellRows grid(rows, std::vector<kelvo::CellValue>(columns));
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      grid[r][c] = kelvo::CellValue::number(static_cast<double>(r * columns + c) + 0.5);
    }
  }
  return grid;
}

void check(const kelvo::Outcome<void>& outcome) {
  if (!outcome) {
    std::fprintf(stderr, "%s\n", outcome.error().c_str());
    std::abort();
  }
}

void BM_WorkerRoundTrip(benchmark::State& state) {
  const auto worker = start_with_workbook();
  CallTimes times;
  for (auto _ : state) {
    times.time([&] { benchmark::DoNotOptimize(worker.get_calculation(std::nullopt)); });
  }
  times.report(state);
}
BENCHMARK(BM_WorkerRoundTrip)->Iterations(20000);

void BM_SetRangeValues100k(benchmark::State& state) {
  const auto worker = start_with_workbook();
  const auto grid = number_grid(10'000, 10);
  CallTimes times;
  int sheet = 0;
  for (auto _ : state) {
    // Every write goes to a fresh sheet, so each cell is a new entry.
    state.PauseTiming();
    auto rows = grid;
    const auto name = fmt::format("S{}", ++sheet);
    check(worker.create_sheets(std::nullopt, kBook, {name}));
    state.ResumeTiming();
    times.time([&] {
      check(worker.set_range_values(std::nullopt, kBook, name, "A1:J10000", std::move(rows)));
    });
  }
  times.report(state);
}
BENCHMARK(BM_SetRangeValues100k)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_ReadValues100k(benchmark::State& state) {
  const auto worker = start_with_workbook();
  check(worker.set_range_values(std::nullopt, kBook, "Sheet1", "A1:J10000", number_grid(10'000, 10)));
  CallTimes times;
  for (auto _ : state) {
    times.time([&] {
      auto read = worker.read_sheet_slice(std::nullopt, kBook, kelvo::ReadSheetSliceKind::GetValues,
                                          {{"Sheet1", {"A1:J10000"}}});
      if (!read) std::abort();
      benchmark::DoNotOptimize(read);
    });
  }
  times.report(state);
}
BENCHMARK(BM_ReadValues100k)->Iterations(30)->Unit(benchmark::kMillisecond);

double resident_megabytes() {
  long total = 0;
  long resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr || std::fscanf(statm, "%ld %ld", &total, &resident) != 2) std::abort();
  std::fclose(statm);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// Growth of resident memory while the in-memory backend takes 1,000,000 number cells, written
// 10,000 at a time so the transient grids stay small. Memory freed by the benchmarks before is
// handed back first, so it cannot hide the growth.
void BM_MillionCellsResident(benchmark::State& state) {
  for (auto _ : state) {
    const auto worker = start_with_workbook();
    const auto chunk = number_grid(1'000, 10);
    malloc_trim(0);
    const double before = resident_megabytes();
    for (int block = 0; block < 100; ++block) {
      const auto range = fmt::format("A{}:J{}", block * 1000 + 1, block * 1000 + 1000);
      check(worker.set_range_values(std::nullopt, kBook, "Sheet1", range, chunk));
    }
    state.counters["resident_mb"] = resident_megabytes() - before;
  }
}
BENCHMARK(BM_MillionCellsResident)->Iterations(1)->Unit(benchmark::kMillisecond);

// The largest read one range may ask for, with the largest cell record: time and the memory
// its result holds.
void BM_ReadStylesAtCellLimit(benchmark::State& state) {
  const auto worker = start_with_workbook();
  const auto range = fmt::format("A1:A{}", kelvo::kMaxRangeCells);
  for (auto _ : state) {
    malloc_trim(0);
    const double before = resident_megabytes();
    auto read = worker.read_sheet_slice(std::nullopt, kBook, kelvo::ReadSheetSliceKind::GetStyles,
                                        {{"Sheet1", {range}}});
    if (!read) std::abort();
    state.counters["resident_mb"] = resident_megabytes() - before;
  }
}
BENCHMARK(BM_ReadStylesAtCellLimit)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
