/*
 * Prepares range texts for the COM backend. strip_dollar_signs drops absolute-reference markers.
 * parse_sheet_range splits a sheet-qualified text at its first "!", trims white space and the
 * apostrophes around the sheet name, and reports a missing mark or an empty part as a COM error.
 */
#include "lib/excel_windows/range_text.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "lib/text/unicode.hpp"

namespace kelvo::excel_windows {

std::string strip_dollar_signs(std::string text) {
  std::erase(text, '$');
  return text;
}

ComResult<SheetRange> parse_sheet_range(std::string_view text) {
  const auto mark = text.find('!');
  if (mark == std::string_view::npos) {
    return std::unexpected(com_error(
        fmt::format("range '{}' must include a sheet name, e.g. Sheet1!A1:B2", text)));
  }
  std::string_view sheet = text::trim_unicode_white_space(text.substr(0, mark));
  // All leading and trailing apostrophes go, not only one pair: for "'My Sheet'" the name runs
  // from 1 to 8, giving "My Sheet". A name made only of apostrophes ends up empty and is refused
  // below.
  const auto first = sheet.find_first_not_of('\'');
  sheet = first == std::string_view::npos
              ? std::string_view{}
              : sheet.substr(first, sheet.find_last_not_of('\'') - first + 1);
  const std::string_view range = text::trim_unicode_white_space(text.substr(mark + 1));
  if (sheet.empty() || range.empty()) {
    return std::unexpected(
        com_error(fmt::format("range '{}' must include a non-empty sheet and range", text)));
  }
  return SheetRange{sheet, range};
}

}  // namespace kelvo::excel_windows
