#pragma once

#include <optional>
#include <string>

#include "lib/tool_schema/conditional_format_items.hpp"

namespace kelvo::mcp::server {

// The arguments of conditional_format. Its JSON codec lives in conditional_format_request_codec.hpp.
struct ConditionalFormatRequest {
  std::optional<std::string> session_id;
  std::string workbook_name;
  std::string sheet_name;
  ConditionalFormatAction action;
  std::optional<std::string> user_note;
};

}  // namespace kelvo::mcp::server
