/*
 * Runs the sheet and layout tools. Each passes its request members straight to one worker call
 * and, on success, answers with a fixed message through with_success_text. The redacted overloads
 * build report copies by naming the members that withholding hides.
 */
#include "mcp/server/sheet_tools.hpp"

namespace kelvo::mcp::server {

ToolOutcome create_sheets(const ExcelWorkerHandle& excel, const CreateSheetsRequest& request) {
  // The whole names list goes in one call, so creation is one worker command whatever the list
  // length.
  return with_success_text(excel.create_sheets(request.session_id, request.workbook_name, request.names),
                           "Created sheets");
}

ToolOutcome modify_sheet(const ExcelWorkerHandle& excel, const ModifySheetRequest& request) {
  // Both optional members are forwarded still optional, leaving the worker to decide what absence
  // means.
  return with_success_text(excel.modify_sheet(request.session_id, request.workbook_name, request.sheet_name,
                                              request.new_name, request.new_position),
                           "Modified sheet");
}

ToolOutcome delete_sheet(const ExcelWorkerHandle& excel, const DeleteSheetRequest& request) {
  // An absent force becomes false here, so the worker always gets a definite flag.
  return with_success_text(excel.delete_sheet(request.session_id, request.workbook_name, request.sheet_name,
                                              request.force.value_or(false)),
                           "Deleted sheet");
}

ToolOutcome copy_between_sheets(const ExcelWorkerHandle& excel, const CopyBetweenSheetsRequest& request) {
  // Source and destination workbooks are separate arguments, so one call can span two workbooks.
  return with_success_text(
      excel.copy_between_sheets(request.session_id, request.source_workbook_name, request.source_range,
                                request.destination_workbook_name, request.destination_range),
      "Copied range between sheets");
}

ToolOutcome auto_fit(const ExcelWorkerHandle& excel, const AutoFitRequest& request) {
  // range_ref is forwarded still optional.
  return with_success_text(
      excel.auto_fit(request.session_id, request.workbook_name, request.sheet_name, request.range_ref),
      "Auto-fit applied");
}

ToolOutcome set_dimensions(const ExcelWorkerHandle& excel, const SetDimensionsRequest& request) {
  // index and size are forwarded as given, with no range check here.
  return with_success_text(excel.set_dimensions(request.session_id, request.workbook_name, request.sheet_name,
                                                request.dimension, request.index, request.size),
                           "Dimensions updated");
}

CreateSheetsRequest redacted(CreateSheetsRequest request) {
  using R = CreateSheetsRequest;
  // The list of new names is withheld along with the workbook name.
  return withholding(std::move(request), &R::workbook_name, &R::names);
}

ModifySheetRequest redacted(ModifySheetRequest request) {
  using R = ModifySheetRequest;
  // new_position is not listed, so it stays readable in the report.
  return withholding(std::move(request), &R::workbook_name, &R::sheet_name, &R::new_name);
}

DeleteSheetRequest redacted(DeleteSheetRequest request) {
  using R = DeleteSheetRequest;
  // force is not listed, so the flag stays visible in reports.
  return withholding(std::move(request), &R::workbook_name, &R::sheet_name);
}

CopyBetweenSheetsRequest redacted(CopyBetweenSheetsRequest request) {
  using R = CopyBetweenSheetsRequest;
  // All four workbook and range texts are withheld; only the session id remains.
  return withholding(std::move(request), &R::source_workbook_name, &R::source_range,
                     &R::destination_workbook_name, &R::destination_range);
}

AutoFitRequest redacted(AutoFitRequest request) {
  using R = AutoFitRequest;
  // range_ref is withheld along with the names, though it is optional.
  return withholding(std::move(request), &R::workbook_name, &R::sheet_name, &R::range_ref);
}

SetDimensionsRequest redacted(SetDimensionsRequest request) {
  using R = SetDimensionsRequest;
  // dimension, index and size are not listed, so a report still shows which dimension and what
  // size were asked for.
  return withholding(std::move(request), &R::workbook_name, &R::sheet_name);
}

}  // namespace kelvo::mcp::server
