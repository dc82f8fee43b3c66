// kelvo_mcp: an MCP server over standard input and output that drives Excel.

#include "excel_worker.hpp"
#include "startup/server_main.hpp"

int main() {
  return kelvo::startup::server_main({
      .report_endpoint = KELVO_CRASH_REPORT_ENDPOINT,
      .start_worker = [] { return kelvo::start_excel_worker(true); },
  });
}
