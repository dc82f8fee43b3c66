/*
 * Builds the error texts that the JSON readers return. A value the reader did not expect is
 * described by its kind and, for scalars, its content, and lists of accepted names are joined in
 * one of three forms. Fixed phrases such as "invalid type: X, expected Y" then wrap these parts.
 * ReadMode changes two texts: a null in a script tree is called "unit value", and surplus elements
 * are counted against the wanted size only for buffered content.
 */
#include "lib/json/messages.hpp"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "lib/text/unicode.hpp"

namespace kelvo::json {
namespace {

// Characters shown as \u{hex} inside a described string: controls, separators and the
// invisible format characters.
bool is_non_printing(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

std::string quoted_for_message(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const auto decoded = text::decode_utf8_front(text);
    const auto character = text.substr(0, decoded.length);
    text.remove_prefix(decoded.length);
    switch (const char32_t c = decoded.code_point) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\0': out += "\\0"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      default:
        if (is_non_printing(c)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          // Appends the input's own bytes for the character rather than re-encoding code_point.
          out.append(character);
        }
    }
  }
  out += '"';
  return out;
}

std::string float_for_message(double x) {
  // Non-finite values are named here, so messages read "floating point `inf`" or "floating point
  // `NaN`".
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  return double_text(x);
}

}  // namespace

std::string describe_unexpected(const Value& value, ReadMode mode) {
  switch (value.type()) {
    // A script's unit value arrives as null, so in script mode it is named as the script would
    // name it.
    case Value::value_t::null: return mode.script ? "unit value" : "null";
    case Value::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Value::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    // Each integer kind is read at its own signedness, so a value above the int64 range prints
    // exactly.
    case Value::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Value::value_t::number_float:
      return fmt::format("floating point `{}`", float_for_message(value.get<double>()));
    case Value::value_t::string:
      return "string " + quoted_for_message(value.get_ref<const std::string&>());
    case Value::value_t::array: return "sequence";
    case Value::value_t::object: return "map";
    case Value::value_t::binary: return "byte array";
    case Value::value_t::discarded: break;
  }
  // Reached only for discarded values, which the switch leaves unhandled.
  return "unit value";
}

// For example, three names give "one of `a`, `b`, `c`". An empty span takes the default branch and
// yields just "one of "; unknown_field and unknown_variant handle the empty case before calling.
std::string name_list(std::span<const std::string_view> names) {
  switch (names.size()) {
    case 1: return fmt::format("`{}`", names[0]);
    case 2: return fmt::format("`{}` or `{}`", names[0], names[1]);
    default: {
      std::string out = "one of ";
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", names[i]);
      }
      return out;
    }
  }
}

std::string invalid_type(const Value& value, ReadMode mode, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_unexpected(value, mode), expected);
}

std::string invalid_value(std::string_view unexpected, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", unexpected, expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string too_many_elements(std::size_t length, std::size_t wanted, ReadMode mode) {
  // For example, 5 elements against a wanted 2 give "invalid length 5, expected fewer elements in
  // array" unbuffered, and "invalid length 5, expected 2 elements in sequence" when buffered. A
  // wanted count of 1 drops the plural "s".
  if (!mode.buffered) return invalid_length(length, "fewer elements in array");
  return invalid_length(length, fmt::format("{} element{} in sequence", wanted, wanted == 1 ? "" : "s"));
}

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }

std::string duplicate_field(std::string_view name) { return fmt::format("duplicate field `{}`", name); }

std::string unknown_field(std::string_view key, std::span<const std::string_view> names) {
  if (names.empty()) return fmt::format("unknown field `{}`, there are no fields", key);
  return fmt::format("unknown field `{}`, expected {}", key, name_list(names));
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  if (names.empty()) return fmt::format("unknown variant `{}`, there are no variants", name);
  return fmt::format("unknown variant `{}`, expected {}", name, name_list(names));
}

}  // namespace kelvo::json
