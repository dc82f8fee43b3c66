/*
 * Runs the defined-name and insert/delete tools as worker calls, and builds their report copies,
 * which withhold workbook, sheet, name and range texts but keep the keywords and session id.
 */
#include "mcp/server/name_tools.hpp"

namespace kelvo::mcp::server {

ToolOutcome manage_names(const ExcelWorkerHandle& excel, const ManageNameRequest& request) {
  return with_success_text(excel.manage_name(request.session_id, request.workbook_name, request.action,
                                             request.name, request.refers_to),
                           "Workbook name operation completed");
}

ToolOutcome insert_delete(const ExcelWorkerHandle& excel, const InsertDeleteRequest& request) {
  // An empty list answers with plain text and never calls the worker.
  if (request.operations.empty()) return "No insert/delete operations requested";
  const Outcome<void> done = send_each(request.operations, [&](const InsertDeleteItem& item) {
    return excel.insert_delete(request.session_id, request.workbook_name, request.sheet_name, item.range,
                               item.operation);
  });
  return with_success_text(done, "Insert/delete operation completed");
}

ManageNameRequest redacted(ManageNameRequest request) {
  using R = ManageNameRequest;
  return withholding(std::move(request), &R::workbook_name, &R::name, &R::refers_to);
}

InsertDeleteRequest redacted(InsertDeleteRequest request) {
  using R = InsertDeleteRequest;
  request = withholding(std::move(request), &R::workbook_name, &R::sheet_name);
  // Ranges sit inside the items, so each is withheld in place; operation is left readable.
  for (InsertDeleteItem& item : request.operations) withhold(item.range);
  // reset leaves the note absent, so a report cannot tell whether one was given.
  request.user_note.reset();
  return request;
}

}  // namespace kelvo::mcp::server
