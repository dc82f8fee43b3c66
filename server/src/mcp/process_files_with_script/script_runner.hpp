#pragma once

// The script runner of process_files_with_script: one fresh JavaScript engine per call that
// may read the request's files and act on the request's workbook, with the session's
// calculation held on manual while it runs.

#include <memory>
#include <string>

#include "excel_worker.hpp"
#include "lib/outcome.hpp"
#include "mcp/process_files_with_script/request.hpp"
#include "mcp/process_files_with_script/script_engine.hpp"
#include "mcp/process_files_with_script/script_error.hpp"

namespace kelvo::mcp::process_files_with_script {

// Switches the session to manual calculation, builds the allow-list, runs the script and
// puts the calculation mode back. Gives the JSON text of the script's value, or the text
// "{kind}: {message}" of a ScriptError. Runs the engine on the calling thread.
Outcome<std::string> run_process_files_script(
    std::shared_ptr<const ExcelWorkerHandle> excel_worker, ProcessFilesWithScriptRequest request,
    const ScriptLimits& limits = {});

}  // namespace kelvo::mcp::process_files_with_script
