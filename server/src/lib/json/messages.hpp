#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "lib/json/compact_writer.hpp"

namespace kelvo::json {

// How a reader meets its input. `buffered`: the value was first taken whole by an enclosing
// enumeration or flattened record (integer variant tags are accepted; surplus array elements
// are "N elements in sequence"). `script`: the value is a tree converted from a script value
// (null reads as "unit value" in messages).
struct ReadMode {
  bool buffered = false;
  bool script = false;
};

// The description of a value that a reader did not expect, as in "integer `5`".
std::string describe_unexpected(const Value& value, ReadMode mode);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string name_list(std::span<const std::string_view> names);

std::string invalid_type(const Value& value, ReadMode mode, std::string_view expected);
std::string invalid_value(std::string_view unexpected, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
// "fewer elements in array", or for buffered content "N elements in sequence".
std::string too_many_elements(std::size_t length, std::size_t wanted, ReadMode mode);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string unknown_field(std::string_view key, std::span<const std::string_view> names);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);

}  // namespace kelvo::json
