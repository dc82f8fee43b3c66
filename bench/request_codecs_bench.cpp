// Reading a large edit_sheet request and writing a large read_sheet values result.
// Run with --benchmark_repetitions=10 to compare medians.
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "lib/a1_reference.hpp"
#include "lib/tool_schema/read_result_codecs.hpp"
#include "mcp/server/request_codecs.hpp"

namespace {

using kelvo::json::Value;

// An edit_sheet call whose one seed operation holds 1,000 rows of 100 cells.
std::string seed_request_text() {
  // Builds 1,000 JSON strings of 100 cells joined by an escaped tab; columns 0, 3, 6 and so on are
  // labels and the rest are numbers, e.g. row 2 column 1 gives "201.25".
  std::string rows;
  for (int r = 0; r < 1000; ++r) {
    if (r > 0) rows += ',';
    rows += '"';
    for (int c = 0; c < 100; ++c) {
      if (c > 0) rows += "\\t";
      rows += (c % 3 == 0) ? fmt::format("label {}", r) : fmt::format("{}.25", r * 100 + c);
    }
    rows += '"';
  }
  // A1:CV1000 covers 1,000 rows and the 100 columns A to CV, matching the generated rows.
  return R"({"workbook_name":"Book1.xlsx","sheet_name":"Data","operations":[{"type":"seed","to_range":"A1:CV1000","rows":[)" +
         rows + "]}]}";
}

void BM_ReadEditSheetRequest(benchmark::State& state) {
  const std::string text = seed_request_text();
  for (auto _ : state) {
    // Times the JSON parse and the request decode together, unlike the benchmark that starts from
    // a parsed value.
    auto request = kelvo::json::from_json<kelvo::mcp::server::EditSheetRequest>(Value::parse(text));
    benchmark::DoNotOptimize(request);
  }
  // Bytes processed counts only the input text, so throughput is measured against the request's
  // JSON size.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadEditSheetRequest)->Unit(benchmark::kMillisecond);

// The same request already parsed: the reader alone.
void BM_ReadEditSheetRequestFromValue(benchmark::State& state) {
  const Value arguments = Value::parse(seed_request_text());
  for (auto _ : state) {
    auto request = kelvo::json::from_json<kelvo::mcp::server::EditSheetRequest>(arguments);
    benchmark::DoNotOptimize(request);
  }
}
BENCHMARK(BM_ReadEditSheetRequestFromValue)->Unit(benchmark::kMillisecond);

// A values slice of 1,000 rows by 100 columns: numbers, texts, booleans and empty cells.
kelvo::ReadSheetResponse values_response() {
  kelvo::ReadSheetSheetsResult<kelvo::ReadSheetValueCell> result;
  // Creates one sheet holding one range; sheets[0] on the next line is that same sheet.
  auto& range = result.sheets.emplace_back().ranges.emplace_back();
  result.sheets[0].sheet_name = "Data";
  range.range = "A1:CV1000";
  // Reserving all 1,000 x 100 cells keeps push_back from reallocating while the grid is built.
  range.cells.reserve(100'000);
  for (std::uint32_t r = 1; r <= 1000; ++r) {
    for (std::uint32_t c = 1; c <= 100; ++c) {
      kelvo::CellValue value;
      // c % 4 picks the kind: 0 a number, 1 text, 2 a boolean, 3 a default CellValue; e.g. r=2,
      // c=4 gives 3 + 4/7.0.
      switch (c % 4) {
        case 0: value = kelvo::CellValue::number(r * 1.5 + c / 7.0); break;
        case 1: value = kelvo::CellValue::text(fmt::format("item {}", r)); break;
        case 2: value = kelvo::CellValue::boolean(r % 2 == 0); break;
        default: break;
      }
      range.cells.push_back({kelvo::format_cell_address(r, c), std::move(value)});
    }
  }
  // Wraps the values result in a slice result, then in a response holding only that slice.
  return {{kelvo::ReadSheetSliceResult(std::move(result))}};
}

void BM_WriteValuesResult(benchmark::State& state) {
  const kelvo::ReadSheetResponse response = values_response();
  std::size_t size = 0;
  for (auto _ : state) {
    std::string out;
    kelvo::json::append_text(out, response);
    size = out.size();
    benchmark::DoNotOptimize(out);
  }
  // Reports the size of the last text written; every iteration writes the same response.
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_WriteValuesResult)->Unit(benchmark::kMillisecond);

}  // namespace
