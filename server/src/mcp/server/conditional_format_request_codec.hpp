/*
 * Declares the JSON codec of ConditionalFormatRequest as a record codec over its five members,
 * with its record info taken from tool_request.
 */
#pragma once

#include "lib/json/codec.hpp"
#include "lib/tool_schema/conditional_format_codecs.hpp"
#include "mcp/server/conditional_format_request.hpp"

namespace kelvo::json {

template <>
struct Codec<mcp::server::ConditionalFormatRequest> : RecordCodec<mcp::server::ConditionalFormatRequest> {
  using R = mcp::server::ConditionalFormatRequest;
  static constexpr RecordInfo info = tool_request("ConditionalFormatRequest");
  // Each JSON member name equals its struct member; the action's codec comes from
  // conditional_format_codecs.hpp.
  static constexpr std::tuple fields{field("session_id", &R::session_id),
                                     field("workbook_name", &R::workbook_name),
                                     field("sheet_name", &R::sheet_name), field("action", &R::action),
                                     field("user_note", &R::user_note)};
};

}  // namespace kelvo::json
