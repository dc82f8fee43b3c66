#pragma once

#include "excel_backend.hpp"
#include "lib/json/codec.hpp"
#include "lib/tool_schema/read_result_codecs.hpp"

// JSON descriptors of the worker results that the listing tools write (the sheet summary
// comes with the read results).
namespace kelvo::json {

template <>
struct Codec<ExcelSessionInfo> : RecordCodec<ExcelSessionInfo> {
  using R = ExcelSessionInfo;
  static constexpr RecordInfo info{.name = "ExcelSessionInfo"};
  static constexpr std::tuple fields{field("id", &R::id), field("source", &R::source),
                                     field("workbook_names", &R::workbook_names)};
};

}  // namespace kelvo::json
