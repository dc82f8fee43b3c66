#pragma once

#include <string>

namespace kelvo::text {

// A number as a cell shows it without a number format: the shortest fixed-notation digits that
// read back to the same double (1e21 is "1" and 21 zeros, -0 is "-0"), "NaN", "inf" or "-inf".
std::string fixed_number_text(double number);

}  // namespace kelvo::text
