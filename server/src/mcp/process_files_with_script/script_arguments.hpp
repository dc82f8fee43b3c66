#pragma once

// The argument records of the script's `excel` methods, read from the one argument the
// script passes. A record is read by its declared members only: each is looked up by name as
// an ordinary property read (inherited properties and getters count), an undefined member is
// absent, and every other property is ignored. A member of the wrong kind fails at once, so
// it wins over a missing member; then the first required member still absent fails with
// "missing field `{}`". An optional member is none when absent or null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <v8.h>

#include "lib/tool_schema/cell_value.hpp"
#include "lib/tool_schema/edit_operations.hpp"
#include "mcp/process_files_with_script/script_tree.hpp"

namespace kelvo::mcp::process_files_with_script {

struct SetCellValueArgs {
  std::string sheet_name;
  std::string cell;
  CellValue value;
};

struct CreateSheetsArgs {
  std::vector<std::string> names;
};

struct ModifySheetArgs {
  std::string sheet_name;
  std::optional<std::string> new_name;
  std::optional<std::int32_t> new_position;
};

struct DeleteSheetArgs {
  std::string sheet_name;
  // Only the boolean true counts as true; any other value that is given counts as false.
  std::optional<bool> force;
};

struct AutoFitArgs {
  std::string sheet_name;
  std::optional<std::string> range_ref;
};

struct SetDimensionsArgs {
  std::string sheet_name;
  std::string dimension;
  std::int32_t index = 0;
  double size = 0;
};

// Reads one of the records above, or EditSheetOperationRequest, from the script's argument.
// Kinds: a text is a string or a String object; a 32-bit integer is a number truncated
// toward zero and clamped (NaN is 0) or a BigInt's low 32 bits; a double is a number or a
// BigInt; a list is an array read index by index; a cell value and each edit operation are
// read by the codec from the value's tree. Runs no script code beyond those property reads
// and string conversions.
template <typename Args>
ReadOutcome<Args> from_script_value(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                    v8::Local<v8::Value> value);

}  // namespace kelvo::mcp::process_files_with_script
