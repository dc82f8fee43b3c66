#pragma once

// Cell formats as Excel's object model shows them: the Font, Interior and Borders objects of a
// range, the format members of Range itself (NumberFormat, alignment) and the Font and Interior
// of a conditional-format rule. A member read over several cells answers their common value, or
// VT_NULL when they differ, as Excel does; a put checks the value once and gives it to every
// cell.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/excel/dispatch.hpp"
#include "platform/excel/model.hpp"

namespace kelvo::excel_standin {

// One format member's value as a cell holds it; becomes VT_I4, VT_R8, VT_BOOL or VT_BSTR.
using StyleValue = std::variant<std::int32_t, double, bool, std::string>;
using StyleReader = StyleValue (*)(const Cell& cell);
// The value a put gives, as stored; none when Excel refuses it.
using StyleAccept = std::optional<StyleValue> (*)(const VARIANT& value);
using StyleStore = void (*)(Cell& cell, const StyleValue& value);

// One format member: how it reads, what it accepts and where it stores.
struct StyleMember {
  std::string_view name;
  StyleReader read;
  StyleAccept accept;
  StyleStore store;
};

// The value every cell of `areas` shares (a cell not stored has Excel's defaults), or VT_NULL.
Reply read_common_style(const Sheet& sheet, const std::vector<RangeBounds>& areas,
                        StyleReader read);

// The cells a format object formats, or with `rule` set the format of that conditional-format
// rule of `sheet`.
struct StyledCells {
  std::shared_ptr<Instance> instance;
  std::shared_ptr<Sheet> sheet;
  std::vector<RangeBounds> areas;
  std::optional<std::uint64_t> rule = std::nullopt;
};

Reply read_style(const StyledCells& cells, const StyleMember& member);
// `class_name` names the object in Excel's refusal.
PutReply write_style(const StyledCells& cells, const StyleMember& member, const VARIANT& value,
                     std::string_view class_name);

// Range's own format members.
extern const StyleMember kNumberFormat;
extern const StyleMember kHorizontalAlignment;
extern const StyleMember kVerticalAlignment;
extern const StyleMember kWrapText;
extern const StyleMember kShrinkToFit;
extern const StyleMember kOrientation;
extern const StyleMember kIndentLevel;
extern const StyleMember kReadingOrder;

// New Font / Interior / Borders objects; one reference for the caller.
ExcelObject* new_font(StyledCells cells);
ExcelObject* new_interior(StyledCells cells);
ExcelObject* new_borders(StyledCells cells);

}  // namespace kelvo::excel_standin
