#include "lib/excel_windows/range_text.hpp"

#include <algorithm>

namespace kelvo::excel_windows {

std::string strip_dollar_signs(std::string text) {
  std::erase(text, '$');
  return text;
}

}  // namespace kelvo::excel_windows
