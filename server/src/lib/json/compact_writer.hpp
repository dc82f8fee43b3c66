#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kelvo::json {

// Every JSON value of the server keeps its keys in insertion order.
using Value = nlohmann::ordered_json;

// Appends `value` as compact JSON text: no white space; strings escape only the quotation
// mark, the backslash and control bytes; invalid UTF-8 becomes U+FFFD, so writing never
// fails; doubles as by append_double.
void append_compact(std::string& out, const Value& value);
std::string to_compact(const Value& value);

// The shortest text that reads back to the same double, always with a fraction or an
// exponent: 1.0, 1000000000000000.0, 1e16, 0.00001, 1.5e-7, -0.0. Decimal notation is used
// for magnitudes from 1e-5 up to (not including) 1e16. NaN and infinities give "null".
void append_double(std::string& out, double x);
std::string double_text(double x);

// Appends `text` as a quoted JSON string (escaping as append_compact does).
void append_quoted(std::string& out, std::string_view text);

}  // namespace kelvo::json
