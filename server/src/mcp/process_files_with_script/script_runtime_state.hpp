#pragma once

#include <memory>
#include <string>

#include "excel_worker.hpp"
#include "mcp/process_files_with_script/allow_list.hpp"

namespace kelvo::mcp::process_files_with_script {

// Everything the host operations of one run read; nothing changes it while the script runs.
struct ScriptRuntimeState {
  AllowList allow_list;
  std::string session_id;
  std::string workbook_id;
  std::shared_ptr<const ExcelWorkerHandle> excel_worker;
};

}  // namespace kelvo::mcp::process_files_with_script
