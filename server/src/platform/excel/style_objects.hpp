#pragma once

// Cell formats as Excel's object model shows them: the Font and Interior objects of a range and
// the format members of Range itself (NumberFormat, alignment, WrapText). A member read over
// several cells answers their common value, or VT_NULL when they differ, as Excel does.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/excel/dispatch.hpp"
#include "platform/excel/model.hpp"

namespace kelvo::excel_standin {

// One format member's value as a cell holds it; becomes VT_I4, VT_R8, VT_BOOL or VT_BSTR.
using StyleValue = std::variant<std::int32_t, double, bool, std::string>;
using StyleReader = StyleValue (*)(const Cell& cell);

// The value every cell of `areas` shares (a cell not stored has Excel's defaults), or VT_NULL.
Reply read_common_style(const Sheet& sheet, const std::vector<RangeBounds>& areas,
                        StyleReader read);

// Readers of Range's own format members.
StyleValue number_format_of(const Cell& cell);
StyleValue horizontal_alignment_of(const Cell& cell);
StyleValue vertical_alignment_of(const Cell& cell);
StyleValue wrap_text_of(const Cell& cell);

// The cells a Font or Interior object formats.
struct StyledCells {
  std::shared_ptr<Instance> instance;
  std::shared_ptr<Sheet> sheet;
  std::vector<RangeBounds> areas;
};

// New Font / Interior objects of a range; one reference for the caller.
ExcelObject* new_font(StyledCells cells);
ExcelObject* new_interior(StyledCells cells);

}  // namespace kelvo::excel_standin
