#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lib/tool_schema/conditional_format_kinds.hpp"

namespace kelvo {

// One new conditional format. Positions and priorities count from 0.
struct ConditionalFormatCreateItem {
  std::vector<std::string> ranges;
  ConditionalFormatType format_type;
  std::optional<std::uint32_t> priority;
  std::optional<bool> stop_if_true;
};

// A change to the conditional format at `position`; each present member replaces its setting.
struct ConditionalFormatModifyItem {
  std::uint32_t position = 0;
  std::optional<ConditionalFormatType> format_type;
  std::optional<std::vector<std::string>> ranges;
  std::optional<std::uint32_t> priority;
  std::optional<bool> stop_if_true;
};

// One change of a sheet's conditional formats; the alternatives stand in tag order
// (create, modify, delete).
struct ConditionalFormatAction {
  struct Create {
    std::vector<ConditionalFormatCreateItem> items;
  };
  struct Modify {
    std::vector<ConditionalFormatModifyItem> items;
  };
  struct Delete {
    std::vector<std::uint32_t> positions;
  };
  std::variant<Create, Modify, Delete> data;
};

}  // namespace kelvo
