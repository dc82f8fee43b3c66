#pragma once

// The object classes that one source file of the stand-in Excel creates or looks into while
// another defines them.

#include <memory>
#include <optional>
#include <vector>

#include "platform/excel/dispatch.hpp"
#include "platform/excel/model.hpp"

namespace kelvo::excel_standin {

// A Range of `sheet`; one reference for the caller.
ExcelObject* new_range(std::shared_ptr<Instance> instance, std::shared_ptr<Workbook> workbook,
                       std::shared_ptr<Sheet> sheet, std::vector<RangeBounds> areas);

struct RangeTarget {
  std::shared_ptr<Sheet> sheet;
  std::vector<RangeBounds> areas;
};
// What a Range object covers; none for any other object.
std::optional<RangeTarget> range_target(IDispatch* object);

// The FormatConditions collection of a range: the rules touching `areas`.
ExcelObject* new_format_conditions(std::shared_ptr<Instance> instance,
                                   std::shared_ptr<Workbook> workbook,
                                   std::shared_ptr<Sheet> sheet, std::vector<RangeBounds> areas);

}  // namespace kelvo::excel_standin
