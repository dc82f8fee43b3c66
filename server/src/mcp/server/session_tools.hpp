#pragma once

// The tools that work on sessions and whole workbooks.

#include "mcp/server/requests.hpp"
#include "mcp/server/tool_frame.hpp"

namespace kelvo::mcp::server {

ToolOutcome list_excel_sessions(const ExcelWorkerHandle& excel, const NoParameters& request);
ToolOutcome new_excel_session(const ExcelWorkerHandle& excel, const NoParameters& request);
ToolOutcome new_workbook(const ExcelWorkerHandle& excel, const SessionOnlyRequest& request);
ToolOutcome open_excel_file(const ExcelWorkerHandle& excel, const OpenExcelFileRequest& request);
ToolOutcome list_sheets(const ExcelWorkerHandle& excel, const WorkbookOnlyRequest& request);
ToolOutcome recalculate_workbook(const ExcelWorkerHandle& excel, const WorkbookOnlyRequest& request);
ToolOutcome save_copy_as(const ExcelWorkerHandle& excel, const SaveCopyAsRequest& request);

// Report copies: the session id is kept, names and paths are withheld.
SessionOnlyRequest redacted(SessionOnlyRequest request);
OpenExcelFileRequest redacted(OpenExcelFileRequest request);
WorkbookOnlyRequest redacted(WorkbookOnlyRequest request);
SaveCopyAsRequest redacted(SaveCopyAsRequest request);

}  // namespace kelvo::mcp::server
