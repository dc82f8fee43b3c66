#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/cell_styles_schema/cell_style_patch.hpp"

// The arguments of set_cell_styles, as plain data; their JSON codecs live in
// cell_style_request_codecs.hpp.
namespace kelvo::mcp::server {

// One style applied to each range text of `cells`, separately, in the order given.
struct SetCellStylesUpdate {
  std::optional<std::vector<std::string>> cells;
  CellStylePatch style;
};

struct SetCellStylesRequest {
  std::optional<std::string> session_id;
  std::string workbook_name;
  std::string sheet_name;
  std::optional<std::vector<SetCellStylesUpdate>> updates;  // applied in list order
  std::optional<std::string> user_note;
};

}  // namespace kelvo::mcp::server
