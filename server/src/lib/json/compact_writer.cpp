/*
 * Writes JSON values as compact text. append_compact walks a value with its own stack of open
 * containers. It passes scalars to append_scalar and strings and keys to append_quoted, which
 * copies safe runs whole, escapes ASCII and lets well-formed UTF-8 through. append_double lays out
 * the shortest round-trip digits from to_chars itself, picking decimal or exponent form by
 * magnitude.
 */
#include "lib/json/compact_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lib/text/unicode.hpp"

namespace kelvo::json {
namespace {

// The three UTF-8 bytes of U+FFFD, written in place of each ill-formed part.
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

void append_escaped_ascii(std::string& out, char c) {
  static constexpr char hex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20) {
    out += "\\u00";
    out += hex[u >> 4];
    out += hex[u & 0xF];
  } else {
    out += c;
  }
}

// Bytes from 0x80 up fail here so that the UTF-8 check sees them; 0x7F is copied unescaped.
bool needs_no_escape(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of characters that need no escape are copied whole.
    const std::size_t run = i;
    while (i < text.size() && needs_no_escape(static_cast<unsigned char>(text[i]))) ++i;
    out.append(text.substr(run, i - run));
    if (i == text.size()) break;
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      append_escaped_ascii(out, text[i]);
      ++i;
      continue;
    }
    // An ill-formed part becomes one U+FFFD as a whole.
    const auto decoded = text::decode_utf8_front(text.substr(i));
    if (decoded.well_formed) {
      out.append(text.substr(i, decoded.length));
    } else {
      out += replacement_character;
    }
    i += decoded.length;
  }
  out += '"';
}

void append_double(std::string& out, double x) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  // Zero lies outside the decimal range below and would come out as "0e0"; handled here, it keeps
  // a fraction and the sign of -0.0.
  if (x == 0.0) {
    out += std::signbit(x) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits, laid out by us: to_chars gives "d.ddde-07" style text.
  char buffer[40];
  // Without a precision, to_chars gives the shortest digits that read back exactly: 1.5e-7 yields
  // "1.5e-07".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const auto e = text.find('e');
  char digit_buffer[20];
  std::size_t digit_count = 0;
  // Keeps only the significant digits, dropping sign and point: "-1.234e+03" gives "1234". A
  // double needs at most 17 of them.
  for (char c : text.substr(0, e)) {
    if (c >= '0' && c <= '9') digit_buffer[digit_count++] = c;
  }
  const std::string_view digits(digit_buffer, digit_count);
  auto exponent_text = text.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  if (x < 0) out += '-';
  const double magnitude = std::fabs(x);
  if (magnitude >= 1e-5 && magnitude < 1e16) {
    if (exponent >= 0) {
      // Exponent e leaves e + 1 digits before the point: 1234.5 gives digits "12345" and exponent
      // 3, so "1234.5". For 1e15 the single digit "1" is padded with fifteen zeros and ".0".
      const auto whole = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, whole);
        out += '.';
        out += digits.substr(whole);
      }
    } else {
      // Exponent -k puts k - 1 zeros after the point: 1.5e-5 gives "0.0000" then "15".
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return;
  }
  // The point appears only when there is more than one digit. The exponent is written from the
  // int, so it has no plus sign or padding: 1e16 gives "1e16" and 1.5e-7 gives "1.5e-7".
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += 'e';
  char exponent_buffer[8];
  out.append(exponent_buffer, std::to_chars(exponent_buffer, exponent_buffer + sizeof exponent_buffer, exponent).ptr);
}

std::string double_text(double x) {
  std::string out;
  append_double(out, x);
  return out;
}

namespace {

void append_scalar(std::string& out, const Value& value) {
  switch (value.type()) {
    case Value::value_t::string:
      append_quoted(out, value.get_ref<const std::string&>());
      return;
    case Value::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Value::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case Value::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Value::value_t::number_float:
      append_double(out, value.get<double>());
      return;
    default:
      // Our parsers never produce binary or discarded values; null covers them too.
      out += "null";
      return;
  }
}

// One open array or object while writing; the walk keeps its own stack so that deeply
// nested values cannot exhaust the thread's stack.
struct OpenContainer {
  const Value* container;
  std::size_t next;
};

}  // namespace

void append_compact(std::string& out, const Value& value) {
  // Each entry is a container opened but not yet closed, with the index of its next member.
  // current is a value still to be written, or null when the top container should go on.
  std::vector<OpenContainer> open;
  const Value* current = &value;
  for (;;) {
    if (current != nullptr) {
      if (current->is_object()) {
        out += '{';
        open.push_back({current, 0});
      } else if (current->is_array()) {
        out += '[';
        open.push_back({current, 0});
      } else {
        append_scalar(out, *current);
      }
      current = nullptr;
    }
    if (open.empty()) return;
    auto& top = open.back();
    const bool is_object = top.container->is_object();
    if (top.next == top.container->size()) {
      out += is_object ? '}' : ']';
      open.pop_back();
      continue;
    }
    if (top.next > 0) out += ',';
    if (is_object) {
      // Object members are reached by position in their insertion order.
      const auto& member = *(top.container->get_ref<const Value::object_t&>().begin() +
                             static_cast<std::ptrdiff_t>(top.next));
      append_quoted(out, member.first);
      out += ':';
      current = &member.second;
    } else {
      current = &(*top.container)[top.next];
    }
    // Advanced now, before the next pass pushes onto open and may move the entry that top refers
    // to.
    ++top.next;
  }
}

std::string to_compact(const Value& value) {
  std::string out;
  append_compact(out, value);
  return out;
}

}  // namespace kelvo::json
