/*
 * Puts the script runner inside the tool frame. The tool passes the shared worker and the script
 * limits from ToolServices to the runner, and the report copy withholds the files, the script and
 * the workbook id.
 */
#include "mcp/server/script_tool.hpp"

#include <utility>

#include "mcp/process_files_with_script/script_runner.hpp"

namespace kelvo::mcp::server {

ToolOutcome process_files_with_script(const ToolServices& services,
                                      const process_files_with_script::ProcessFilesWithScriptRequest& request) {
  // The limits are the ones given to the ExcelMcpServer constructor.
  return process_files_with_script::run_process_files_script(services.excel_worker, request, services.script_limits);
}

}  // namespace kelvo::mcp::server

namespace kelvo::mcp::process_files_with_script {

ProcessFilesWithScriptRequest redacted(ProcessFilesWithScriptRequest request) {
  return server::withholding(std::move(request), &ProcessFilesWithScriptRequest::files,
                             &ProcessFilesWithScriptRequest::script, &ProcessFilesWithScriptRequest::workbook_id);
}

}  // namespace kelvo::mcp::process_files_with_script
