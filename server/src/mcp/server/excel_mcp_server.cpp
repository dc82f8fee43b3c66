/*
 * Builds the server value: wraps the worker in a shared read-only handle, makes the shared tool
 * lock, then fills the tool registry from those services.
 */
#include "mcp/server/excel_mcp_server.hpp"

#include <utility>

#include "mcp/server/tool_registry.hpp"

namespace kelvo::mcp::server {

ExcelMcpServer::ExcelMcpServer(ExcelWorkerHandle excel_worker,
                               std::shared_ptr<crash_report::FailureReporter> reporter,
                               process_files_with_script::ScriptLimits script_limits)
    : services_{std::make_shared<const ExcelWorkerHandle>(std::move(excel_worker)), std::make_shared<std::mutex>(),
                std::move(reporter), script_limits} {
  // services_ is declared before tool_router_, so it is fully built when the tools are registered
  // with it.
  register_tools(tool_router_, services_);
}

}  // namespace kelvo::mcp::server
