#pragma once

#include <string_view>

namespace kelvo {

// Appended to the names of the programs this project starts or looks up.
#ifdef _WIN32
inline constexpr std::string_view executable_suffix = ".exe";
#else
inline constexpr std::string_view executable_suffix = "";
#endif

}  // namespace kelvo
