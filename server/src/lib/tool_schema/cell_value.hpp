#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kelvo {

// A cell's value as it crosses the system. The alternatives are in declaration order
// (text, number, boolean, empty): the order in which untagged readers try them.
struct CellValue {
  std::variant<std::string, double, bool, std::monostate> data{std::monostate{}};

  static CellValue text(std::string value) { return {std::move(value)}; }
  static CellValue number(double value) { return {value}; }
  static CellValue boolean(bool value) { return {value}; }
  static CellValue null() { return {}; }

  const std::string* as_text() const { return std::get_if<std::string>(&data); }
  const double* as_number() const { return std::get_if<double>(&data); }
  const bool* as_boolean() const { return std::get_if<bool>(&data); }
  bool is_null() const { return std::holds_alternative<std::monostate>(data); }

  // Both backends treat a text starting with "=" as a formula.
  bool is_formula() const {
    const auto* t = as_text();
    return t != nullptr && !t->empty() && t->front() == '=';
  }

  friend bool operator==(const CellValue&, const CellValue&) = default;
};

}  // namespace kelvo
