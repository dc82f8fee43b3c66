/*
 * Runs the session and workbook tools as single worker calls and turns each result into the tool's
 * text. Listings become compact JSON, and creations, opens and saves become formatted messages.
 * new_workbook returns the worker's own outcome. A worker failure is passed on as it is. The
 * redacted overloads build report copies of the requests.
 */
#include "mcp/server/session_tools.hpp"

#include <fmt/format.h>

#include "mcp/server/request_codecs.hpp"
#include "mcp/server/result_codecs.hpp"

namespace kelvo::mcp::server {

ToolOutcome list_excel_sessions(const ExcelWorkerHandle& excel, const NoParameters&) {
  auto sessions = excel.list_sessions();
  if (!sessions) return Failure(std::move(sessions.error()));
  // Written as compact JSON through the ExcelSessionInfo codec in result_codecs.hpp.
  return json::to_compact(json::to_json(*sessions));
}

ToolOutcome new_excel_session(const ExcelWorkerHandle& excel, const NoParameters&) {
  auto session_id = excel.new_excel_session();
  if (!session_id) return Failure(std::move(session_id.error()));
  // The id comes from the worker, so the message names the session actually created.
  return fmt::format("Created new Excel session '{}'", *session_id);
}

ToolOutcome new_workbook(const ExcelWorkerHandle& excel, const SessionOnlyRequest& request) {
  // The worker's outcome is returned directly, with no message of its own.
  return excel.new_workbook(request.session_id);
}

ToolOutcome open_excel_file(const ExcelWorkerHandle& excel, const OpenExcelFileRequest& request) {
  if (auto opened = excel.open_excel_file(request.session_id, request.file_path); !opened) {
    return Failure(std::move(opened.error()));
  }
  // The session as the caller named it, not the one the worker chose.
  return fmt::format("Opened '{}' in session '{}'", request.file_path, request.session_id.value_or("auto"));
}

ToolOutcome list_sheets(const ExcelWorkerHandle& excel, const WorkbookOnlyRequest& request) {
  auto sheets = excel.list_sheets(request.session_id, request.workbook_name);
  if (!sheets) return Failure(std::move(sheets.error()));
  // The listing is wrapped under a "sheets" key, so the tool text is an object, not a bare array.
  return json::to_compact(Json{{"sheets", json::to_json(*sheets)}});
}

ToolOutcome recalculate_workbook(const ExcelWorkerHandle& excel, const WorkbookOnlyRequest& request) {
  return with_success_text(excel.recalculate_workbook(request.session_id, request.workbook_name),
                           "Workbook recalculated");
}

ToolOutcome save_copy_as(const ExcelWorkerHandle& excel, const SaveCopyAsRequest& request) {
  if (auto saved = excel.save_copy_as(request.session_id, request.workbook_name, request.file_path); !saved) {
    return Failure(std::move(saved.error()));
  }
  // Both names come from the request; the worker's success value is not used.
  return fmt::format("Saved copy of '{}' to '{}'", request.workbook_name, request.file_path);
}

// Returned unchanged, since its only member is the session id.
SessionOnlyRequest redacted(SessionOnlyRequest request) { return request; }

OpenExcelFileRequest redacted(OpenExcelFileRequest request) {
  return withholding(std::move(request), &OpenExcelFileRequest::file_path);
}

WorkbookOnlyRequest redacted(WorkbookOnlyRequest request) {
  return withholding(std::move(request), &WorkbookOnlyRequest::workbook_name);
}

SaveCopyAsRequest redacted(SaveCopyAsRequest request) {
  return withholding(std::move(request), &SaveCopyAsRequest::workbook_name, &SaveCopyAsRequest::file_path);
}

}  // namespace kelvo::mcp::server
