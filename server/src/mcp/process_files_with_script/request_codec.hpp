/*
 * Registers ProcessFilesWithScriptRequest with the JSON codec as a tool request record whose four
 * members are matched by the JSON names listed in fields.
 */
#pragma once

#include "lib/json/codec.hpp"
#include "mcp/process_files_with_script/request.hpp"

namespace kelvo::json {

template <>
struct Codec<mcp::process_files_with_script::ProcessFilesWithScriptRequest>
    : RecordCodec<mcp::process_files_with_script::ProcessFilesWithScriptRequest> {
  using R = mcp::process_files_with_script::ProcessFilesWithScriptRequest;
  static constexpr RecordInfo info = tool_request("ProcessFilesWithScriptRequest");
  // Each JSON name here is the same as the member it binds.
  static constexpr std::tuple fields{field("files", &R::files), field("script", &R::script),
                                     field("session_id", &R::session_id), field("workbook_id", &R::workbook_id)};
};

}  // namespace kelvo::json
