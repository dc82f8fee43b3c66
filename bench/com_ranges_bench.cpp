// The COM backend's range writes and reads over the stand-in Excel: 100,000 cells each way.

#include <cstdio>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "lib/excel_windows/windows_excel_backend.hpp"
#include "platform/excel/excel.hpp"

namespace {

using kelvo::excel_windows::WindowsExcelBackend;

constexpr std::size_t kRows = 1000;
constexpr std::size_t kColumns = 100;
const std::string kRange = "A1:CV1000";  // 1000 rows x 100 columns

// Hands back the value, or prints the error and aborts, so a failed backend call ends the run
// instead of being timed; for Outcome<void> it returns nothing.
template <typename T>
T checked(kelvo::Outcome<T> outcome) {
  if (!outcome) {
    std::fprintf(stderr, "%s\n", outcome.error().c_str());
    std::abort();
  }
  if constexpr (!std::is_void_v<T>) return std::move(*outcome);
}

// Keeps the backend next to the instance it drives, so the benchmarks can reach that instance's
// journal.
struct Session {
  std::unique_ptr<WindowsExcelBackend> backend;
  std::shared_ptr<kelvo::excel_standin::Instance> excel;
};

Session open_session() {
  kelvo::excel_windows::BackendOptions options;
  options.progress = [](std::string_view) {};
  // excel starts null and is filled only after new_excel_session, since last_created_instance is
  // read after that call has made the instance.
  Session session{checked(WindowsExcelBackend::create(std::move(options))), nullptr};
  checked(session.backend->new_excel_session());
  session.excel = kelvo::excel_standin::last_created_instance();
  checked(session.backend->new_workbook(std::nullopt));
  return session;
}

// Numbers and texts, one in four a text.
kelvo::CellRows mixed_grid() {
  // 1000 x 100 = 100,000 cells; columns 3, 7, 11 and so on hold text, e.g. row 5 column 3 is "item
  // 5" and row 5 column 2 is the number 502.
  kelvo::CellRows grid(kRows, std::vector<kelvo::CellValue>(kColumns));
  for (std::size_t r = 0; r < kRows; ++r) {
    for (std::size_t c = 0; c < kColumns; ++c) {
      grid[r][c] = c % 4 == 3 ? kelvo::CellValue::text("item " + std::to_string(r))
                              : kelvo::CellValue::number(static_cast<double>(r * kColumns + c));
    }
  }
  return grid;
}

void BM_SetRangeValues100kCells(benchmark::State& state) {
  auto session = open_session();
  const auto grid = mixed_grid();
  for (auto _ : state) {
    checked(session.backend->set_range_values(std::nullopt, "Book1", "Sheet1", kRange, grid));
    // Clearing the journal each pass stops its records from piling up across iterations.
    session.excel->journal.clear();
  }
}
BENCHMARK(BM_SetRangeValues100kCells)->Unit(benchmark::kMillisecond);

void BM_ReadValues100kCells(benchmark::State& state) {
  auto session = open_session();
  // The range is filled once before timing, so every iteration reads the same 100,000 cells.
  checked(session.backend->set_range_values(std::nullopt, "Book1", "Sheet1", kRange, mixed_grid()));
  const std::vector<kelvo::ReadSheetRangesEntry> request{{"Sheet1", {kRange}}};
  for (auto _ : state) {
    auto slice = checked(session.backend->read_sheet_slice(
        std::nullopt, "Book1", kelvo::ReadSheetSliceKind::GetValues, request));
    benchmark::DoNotOptimize(slice);
    session.excel->journal.clear();
  }
}
BENCHMARK(BM_ReadValues100kCells)->Unit(benchmark::kMillisecond);

}  // namespace
