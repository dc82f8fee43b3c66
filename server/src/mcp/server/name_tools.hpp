#pragma once

// Defined names, and insertion and deletion of cells, rows and columns. Keywords (the name
// action, the insert/delete operation) are judged by the worker.

#include "mcp/server/requests.hpp"
#include "mcp/server/tool_frame.hpp"

namespace kelvo::mcp::server {

ToolOutcome manage_names(const ExcelWorkerHandle& excel, const ManageNameRequest& request);
// One worker command per item, in order; the first failure ends the call, and the items
// before it stay applied.
ToolOutcome insert_delete(const ExcelWorkerHandle& excel, const InsertDeleteRequest& request);

ManageNameRequest redacted(ManageNameRequest request);
// Every item keeps its operation; the note never reaches a report.
InsertDeleteRequest redacted(InsertDeleteRequest request);

}  // namespace kelvo::mcp::server
