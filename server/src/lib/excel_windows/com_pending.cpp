// Operations the COM backend does not offer yet: cell styles and conditional formats. Each
// answers with the same refusal until its own source file replaces it.

#include <fmt/format.h>

#include "lib/excel_windows/windows_excel_backend.hpp"

namespace kelvo::excel_windows {

namespace {

Failure not_yet(std::string_view operation) {
  return Failure(fmt::format("{} is not supported by the COM backend yet", operation));
}

}  // namespace

Outcome<void> WindowsExcelBackend::set_cell_styles(SessionId, std::string_view, std::string_view,
                                                   std::string_view, const CellStylePatch&) {
  return not_yet("set_cell_styles");
}

Outcome<void> WindowsExcelBackend::conditional_format(SessionId, std::string_view,
                                                      std::string_view,
                                                      const ConditionalFormatOperation&) {
  return not_yet("conditional_format");
}

}  // namespace kelvo::excel_windows
