#include "mcp/server/run_server.hpp"

#include <utility>

#include "mcp/crash_report/report_client.hpp"
#include "mcp/server/excel_mcp_server.hpp"

namespace kelvo::mcp::server {

Outcome<void> run_server(const ServerSetup& setup, StdioTransport transport) {
  // Released last, after the session and the server value are gone.
  const crash_report::ReportGuard reports(crash_report::start_report_client(setup.report_endpoint));
  Outcome<ExcelWorkerHandle> worker = setup.start_worker();
  if (!worker) return Failure(std::move(worker.error()));
  const ExcelMcpServer server(std::move(*worker), reports.client());
  return serve_session(server.tool_router(), transport);
}

}  // namespace kelvo::mcp::server
