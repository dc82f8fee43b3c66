#pragma once

// Range texts as the COM backend reads them from Excel.

#include <string>

namespace kelvo::excel_windows {

// "$A$1:$D$20" -> "A1:D20"; a text without "$" comes back as it was.
std::string strip_dollar_signs(std::string text);

}  // namespace kelvo::excel_windows
