#pragma once

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "excel_backend.hpp"

namespace kelvo::test {

// The error text, or a marker that cannot equal one.
template <typename T>
std::string error_of(const Outcome<T>& outcome) {
  return outcome ? std::string("<success>") : outcome.error();
}

// The values of the first range of the first sheet of a values read, row-major.
inline std::vector<CellValue> first_range_values(const Outcome<ReadSheetSliceResult>& read) {
  EXPECT_TRUE(read) << error_of(read);
  std::vector<CellValue> values;
  if (!read) return values;
  for (const auto& cell : std::get<ReadSheetSheetsResult<ReadSheetValueCell>>(*read)
                              .sheets.at(0)
                              .ranges.at(0)
                              .cells) {
    values.push_back(cell.value);
  }
  return values;
}

}  // namespace kelvo::test
