#pragma once

#include "lib/cell_styles_schema/codec.hpp"
#include "mcp/server/cell_style_requests.hpp"

// JSON descriptors of the set_cell_styles arguments. Both records need every position of
// their array form, and both write an absent member as null in the report copy.
namespace kelvo::json {

template <>
struct Codec<mcp::server::SetCellStylesUpdate> : RecordCodec<mcp::server::SetCellStylesUpdate> {
  using R = mcp::server::SetCellStylesUpdate;
  static constexpr RecordInfo info{.name = "SetCellStylesUpdate", .writes_absent_as_null = true};
  static constexpr std::tuple fields{field("cells", &R::cells), field("style", &R::style)};
};

template <>
struct Codec<mcp::server::SetCellStylesRequest> : RecordCodec<mcp::server::SetCellStylesRequest> {
  using R = mcp::server::SetCellStylesRequest;
  static constexpr RecordInfo info = tool_request("SetCellStylesRequest");
  static constexpr std::tuple fields{field("session_id", &R::session_id), field("workbook_name", &R::workbook_name),
                                     field("sheet_name", &R::sheet_name), field("updates", &R::updates),
                                     field("user_note", &R::user_note)};
};

}  // namespace kelvo::json
