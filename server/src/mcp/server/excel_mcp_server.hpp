#pragma once

#include <memory>
#include <mutex>

#include "excel_worker.hpp"
#include "mcp/crash_report/failure_report.hpp"
#include "mcp/protocol/server_session.hpp"
#include "mcp/server/tool_frame.hpp"

namespace kelvo::mcp::server {

// The value the MCP session serves: the worker, the tool lock and the registry of every tool.
// Built once before the handshake and only read afterwards, from any thread.
class ExcelMcpServer {
 public:
  // Registers every tool. Failed tool calls are reported to `reporter`; null means no report
  // client is active. Every script run is bounded by `script_limits`.
  ExcelMcpServer(ExcelWorkerHandle excel_worker, std::shared_ptr<crash_report::FailureReporter> reporter,
                 process_files_with_script::ScriptLimits script_limits = {});

  const ToolRegistry& tool_router() const { return tool_router_; }
  // Held by every tool body for its whole run, failure report included.
  std::mutex& tool_call_lock() const { return *services_.tool_call_lock; }

 private:
  ToolServices services_;
  ToolRegistry tool_router_;
};

}  // namespace kelvo::mcp::server
