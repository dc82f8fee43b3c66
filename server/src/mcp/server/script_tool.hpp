#pragma once

// process_files_with_script: the script runner inside the tool frame.

#include "mcp/process_files_with_script/request.hpp"
#include "mcp/server/tool_frame.hpp"

namespace kelvo::mcp::server {

// The runner's JSON text or its "{kind}: {message}" text, passed on unchanged. Runs the engine
// on the calling thread, which needs the executor's large stack.
ToolOutcome process_files_with_script(const ToolServices& services,
                                      const process_files_with_script::ProcessFilesWithScriptRequest& request);

}  // namespace kelvo::mcp::server

namespace kelvo::mcp::process_files_with_script {

// Beside the request type, where the frame looks for it: the session id is kept, the file
// list keeps one marker per entry, the script and the workbook are withheld.
ProcessFilesWithScriptRequest redacted(ProcessFilesWithScriptRequest request);

}  // namespace kelvo::mcp::process_files_with_script
