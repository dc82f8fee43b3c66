#pragma once

// The tools that change the sheets of a workbook or the layout of a sheet; one worker call
// each, values passed on unchecked.

#include "mcp/server/requests.hpp"
#include "mcp/server/tool_frame.hpp"

namespace kelvo::mcp::server {

ToolOutcome create_sheets(const ExcelWorkerHandle& excel, const CreateSheetsRequest& request);
ToolOutcome modify_sheet(const ExcelWorkerHandle& excel, const ModifySheetRequest& request);
ToolOutcome delete_sheet(const ExcelWorkerHandle& excel, const DeleteSheetRequest& request);
ToolOutcome copy_between_sheets(const ExcelWorkerHandle& excel, const CopyBetweenSheetsRequest& request);
ToolOutcome auto_fit(const ExcelWorkerHandle& excel, const AutoFitRequest& request);
ToolOutcome set_dimensions(const ExcelWorkerHandle& excel, const SetDimensionsRequest& request);

// Report copies: names and ranges withheld; session id, flags, positions and sizes kept.
CreateSheetsRequest redacted(CreateSheetsRequest request);
ModifySheetRequest redacted(ModifySheetRequest request);
DeleteSheetRequest redacted(DeleteSheetRequest request);
CopyBetweenSheetsRequest redacted(CopyBetweenSheetsRequest request);
AutoFitRequest redacted(AutoFitRequest request);
SetDimensionsRequest redacted(SetDimensionsRequest request);

}  // namespace kelvo::mcp::server
