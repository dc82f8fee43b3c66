#pragma once

#include "excel_backend.hpp"
#include "lib/json/codec.hpp"

// JSON descriptors of the worker results that the listing tools write.
namespace kelvo::json {

template <>
struct Codec<ExcelSessionInfo> : RecordCodec<ExcelSessionInfo> {
  using R = ExcelSessionInfo;
  static constexpr RecordInfo info{.name = "ExcelSessionInfo"};
  static constexpr std::tuple fields{field("id", &R::id), field("source", &R::source),
                                     field("workbook_names", &R::workbook_names)};
};

template <>
struct Codec<SheetSummary> : RecordCodec<SheetSummary> {
  using R = SheetSummary;
  static constexpr RecordInfo info{.name = "SheetSummary"};
  static constexpr std::tuple fields{field("name", &R::name), field("cell_range", &R::cell_range),
                                     field("num_formulae", &R::num_formulae),
                                     field("num_conditional_formats", &R::num_conditional_formats)};
};

}  // namespace kelvo::json
