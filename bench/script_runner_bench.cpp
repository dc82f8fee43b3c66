#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "excel_worker.hpp"
#include "mcp/process_files_with_script/script_runner.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A trivial script through the whole runner: calculation switch and restore over the worker,
// a fresh engine, the prelude and the result text. The median goes into the report in
// microseconds.
void BM_TrivialScriptRun(benchmark::State& state) {
  auto started = kelvo::start_excel_worker(false);
  if (!started) std::abort();
  auto worker = std::make_shared<const kelvo::ExcelWorkerHandle>(std::move(*started));
  auto session = worker->new_excel_session();
  if (!session) std::abort();
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto outcome = kelvo::mcp::process_files_with_script::run_process_files_script(
        worker, {{}, "return {sum: 1 + 2};", *session, "Book1.xlsx"});
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!outcome || *outcome != R"({"sum":3})") {
      std::fprintf(stderr, "unexpected outcome\n");
      std::abort();
    }
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  state.counters["median_us"] = times[times.size() / 2];
}
BENCHMARK(BM_TrivialScriptRun)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
