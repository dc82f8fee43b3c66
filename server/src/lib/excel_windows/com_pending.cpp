// Operations the COM backend does not offer yet: range writing and copying, and range reading.
// Each answers with the same refusal until its own source file replaces it.

#include <fmt/format.h>

#include "lib/excel_windows/windows_excel_backend.hpp"

namespace kelvo::excel_windows {

namespace {

// Builds the refusal text from the operation name, for example "copy_range is not supported by the
// COM backend yet".
Failure not_yet(std::string_view operation) {
  return Failure(fmt::format("{} is not supported by the COM backend yet", operation));
}

}  // namespace

// The parameters are left unnamed because none of them is read. The call never contacts Excel and
// never opens a session.
Outcome<void> WindowsExcelBackend::edit_sheet(SessionId, std::string_view, std::string_view,
                                              std::string_view, const CellValue&) {
  return not_yet("edit_sheet");
}

// Refuses every grid, whatever its size or content.
Outcome<void> WindowsExcelBackend::set_range_values(SessionId, std::string_view,
                                                    std::string_view, std::string_view,
                                                    const CellRows&) {
  return not_yet("set_range_values");
}

// Like copy_range, cut_range and copy_between_sheets do nothing and change no cell.
Outcome<void> WindowsExcelBackend::copy_range(SessionId, std::string_view, std::string_view,
                                              std::string_view, std::optional<std::string_view>,
                                              std::string_view) {
  return not_yet("copy_range");
}

Outcome<void> WindowsExcelBackend::cut_range(SessionId, std::string_view, std::string_view,
                                             std::string_view, std::optional<std::string_view>,
                                             std::string_view) {
  return not_yet("cut_range");
}

Outcome<void> WindowsExcelBackend::copy_between_sheets(SessionId, std::string_view,
                                                       std::string_view, std::string_view,
                                                       std::string_view) {
  return not_yet("copy_between_sheets");
}

Outcome<void> WindowsExcelBackend::clear_range(SessionId, std::string_view, std::string_view,
                                               std::string_view) {
  // Refuses without resolving the workbook, sheet or range.
  return not_yet("clear_range");
}

Outcome<ReadSheetSliceResult> WindowsExcelBackend::read_sheet_slice(
    SessionId, std::string_view, ReadSheetSliceKind, const std::vector<ReadSheetRangesEntry>&) {
  // The same Failure serves here for a call that would otherwise return a read result, so the
  // caller gets a failed outcome and no slice.
  return not_yet("read_sheet_slice");
}

}  // namespace kelvo::excel_windows
