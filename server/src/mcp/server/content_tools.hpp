#pragma once

// The tools that change or read the contents of a sheet: edits, reads, cell styles and
// conditional formats. Each sends one worker command per item, in request order, and stops at
// the first failure; what was applied before it stays applied.

#include <vector>

#include "mcp/server/cell_style_requests.hpp"
#include "mcp/server/conditional_format_request.hpp"
#include "mcp/server/requests.hpp"
#include "mcp/server/tool_frame.hpp"

namespace kelvo::mcp::server {

ToolOutcome edit_sheet(const ExcelWorkerHandle& excel, const EditSheetRequest& request);
ToolOutcome read_sheet(const ExcelWorkerHandle& excel, const ReadSheetRequest& request);
ToolOutcome set_cell_styles(const ExcelWorkerHandle& excel, const SetCellStylesRequest& request);
ToolOutcome conditional_format(const ExcelWorkerHandle& excel, const ConditionalFormatRequest& request);

// Removes the cells that carry nothing of the slice's kind: values keep all but empty cells,
// formatted values all but empty texts, formulas only cells with a formula, styles every
// cell. Sheet and range entries always stay.
void drop_blank_cells(ReadSheetSliceResult& slice);

// The worker commands of an action in sending order. Deletes go largest position first, each
// position once, so that no rule moves before its own turn and none is deleted twice.
std::vector<ConditionalFormatOperation> conditional_format_operations(const ConditionalFormatAction& action);

// Report copies: names, ranges, formulas and comparison texts withheld, the note dropped;
// session id, kinds, positions, flags and styles kept.
EditSheetRequest redacted(EditSheetRequest request);
ReadSheetRequest redacted(ReadSheetRequest request);
SetCellStylesRequest redacted(SetCellStylesRequest request);
ConditionalFormatRequest redacted(ConditionalFormatRequest request);

}  // namespace kelvo::mcp::server
