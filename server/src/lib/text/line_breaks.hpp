#pragma once

#include <string>
#include <string_view>

namespace kelvo::text {

// Every carriage return and line feed becomes a space, so a message prints as one line.
std::string replace_line_breaks(std::string_view text);

}  // namespace kelvo::text
