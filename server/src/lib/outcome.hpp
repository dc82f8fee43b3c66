#pragma once

#include <expected>
#include <string>

namespace kelvo {

// Every fallible operation gives its value or one error text; nothing is thrown
// across module boundaries.
template <typename T>
using Outcome = std::expected<T, std::string>;

using Failure = std::unexpected<std::string>;

}  // namespace kelvo
