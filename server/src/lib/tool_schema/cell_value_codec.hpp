#pragma once

#include "lib/json/codec.hpp"
#include "lib/tool_schema/cell_value.hpp"

namespace kelvo::json {

// Untagged: text, number (non-finite written as null), boolean, empty as null. Read only
// from script trees, where the alternatives are tried in that order.
template <>
struct Codec<CellValue> : UntaggedCodec<CellValue> {
  static constexpr std::string_view name = "CellValue";
  static constexpr auto variant = &CellValue::data;
};

}  // namespace kelvo::json
