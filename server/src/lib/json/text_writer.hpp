#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "lib/json/compact_writer.hpp"
#include "lib/json/enumerations.hpp"
#include "lib/json/record.hpp"

namespace kelvo::json {

// Appends a value as compact JSON text straight from its descriptor, without building a
// JSON value first: the road of large outputs. The text is what append_compact would make
// of Codec<T>::write(value). Records write their members in declaration order (absent
// optional ones left out unless the record writes them as null), untagged enumerations
// the bare value of their alternative; a descriptor may instead give its own
// `static void append_text(std::string&, const T&)`.
template <typename T>
void append_text(std::string& out, const T& value);

template <typename T>
inline constexpr bool is_vector = false;
template <typename T>
inline constexpr bool is_vector<std::vector<T>> = true;

template <typename T>
concept HasOwnTextWriter = requires(std::string& out, const T& value) { Codec<T>::append_text(out, value); };

template <typename T>
void append_record_text(std::string& out, const T& record) {
  out += '{';
  bool first = true;
  Codec<T>::for_each_field([&](const auto& f) {
    using F = std::decay_t<decltype(f)>;
    const auto& member = record.*(f.member);
    if constexpr (!F::required) {
      if (!member && !Codec<T>::info.writes_absent_as_null) return;
    }
    if (!first) out += ',';
    first = false;
    // Member names are plain identifiers: nothing to escape.
    out += '"';
    out += f.name;
    out += "\":";
    append_text(out, member);
  });
  out += '}';
}

template <typename T>
void append_text(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    append_quoted(out, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, double>) {
    append_double(out, value);
  } else if constexpr (std::is_integral_v<T>) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
  } else if constexpr (std::is_same_v<T, std::monostate>) {
    out += "null";
  } else if constexpr (is_optional<T>) {
    if (value) {
      append_text(out, *value);
    } else {
      out += "null";
    }
  } else if constexpr (is_vector<T>) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ',';
      append_text(out, value[i]);
    }
    out += ']';
  } else if constexpr (HasOwnTextWriter<T>) {
    Codec<T>::append_text(out, value);
  } else if constexpr (std::is_base_of_v<UntaggedCodec<T>, Codec<T>>) {
    std::visit([&](const auto& alternative) { append_text(out, alternative); }, variant_of(value));
  } else {
    static_assert(std::is_base_of_v<RecordCodec<T>, Codec<T>>, "no text writer for this type");
    append_record_text(out, value);
  }
}

}  // namespace kelvo::json
