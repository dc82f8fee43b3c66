// kelvo_mcp's start-up with what the tests must be able to vary:
//   startup_test_server report-to ENDPOINT   the real worker; failed calls reported to ENDPOINT
//   startup_test_server failing-worker       a worker whose backend cannot be built

#include <string_view>

#include "excel_worker.hpp"
#include "startup/server_main.hpp"

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "failing-worker") {
    return kelvo::startup::server_main({
        .report_endpoint = "",
        .start_worker =
            [] {
              return kelvo::start_excel_worker_with([]() -> kelvo::Outcome<std::unique_ptr<kelvo::ExcelBackend>> {
                return kelvo::Failure("Excel could not be started\r\nwhile testing");
              });
            },
    });
  }
  return kelvo::startup::server_main({
      .report_endpoint = mode == "report-to" && argc > 2 ? argv[2] : "",
      .start_worker = [] { return kelvo::start_excel_worker(true); },
  });
}
