#pragma once

// Range texts as the COM backend reads them from Excel or from its callers.

#include <string>
#include <string_view>

#include "lib/excel_windows/com_helpers.hpp"

namespace kelvo::excel_windows {

// "$A$1:$D$20" -> "A1:D20"; a text without "$" comes back as it was.
std::string strip_dollar_signs(std::string text);

// A sheet-qualified range split at its first "!"; both parts view the input.
struct SheetRange {
  std::string_view sheet;
  std::string_view range;
};

// "'My Sheet' ! A1:B2" -> {My Sheet, A1:B2}: white space around both parts and apostrophes
// around the sheet name are removed. A text without "!" or with an empty part is refused.
ComResult<SheetRange> parse_sheet_range(std::string_view text);

}  // namespace kelvo::excel_windows
