/*
 * Gives the codecs for strings, booleans, three integer widths, doubles, optionals, vectors and
 * fixed arrays. Each read checks the JSON kind and converts the value, or returns a Failure
 * carrying a message built from messages.hpp. Each write builds a Value, and each schema builds a
 * JSON Schema fragment. The container and optional codecs recurse into Codec of their element type
 * and pass the same ReadMode down. The first failing element's message is returned unchanged, with
 * no position added.
 */
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "lib/json/messages.hpp"
#include "lib/json/schema_generator.hpp"
#include "lib/outcome.hpp"
#include "lib/text/unicode.hpp"

namespace kelvo::json {

// Codec<T> is specialised once per type, apart from the type's own header. Each gives:
//   static Outcome<T> read(const Value&, ReadMode);
//   static Value write(const T&);
//   static Value schema(SchemaGenerator&);          // the schema where T is used
// and named types (records, enumerations) also:
//   static std::string_view schema_name();
//   static Value definition(SchemaGenerator&);      // the body kept under "$defs"
template <typename T>
struct Codec;

// A string; also bytes that are valid UTF-8 (only trees converted from script values hold bytes).
template <>
struct Codec<std::string> {
  // Only trees converted from script values hold binary values. Their bytes are accepted when they
  // form valid UTF-8; otherwise control falls through, and the message describes the value as a
  // "byte array".
  static Outcome<std::string> read(const Value& value, ReadMode mode) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_binary()) {
      const auto& bytes = value.get_binary();
      std::string decoded(bytes.begin(), bytes.end());
      if (kelvo::text::is_valid_utf8(decoded)) return decoded;
    }
    return Failure(invalid_type(value, mode, "a string"));
  }
  static Value write(const std::string& value) { return value; }
  static Value schema(SchemaGenerator&) { return Value::object({{"type", "string"}}); }
};

template <>
struct Codec<bool> {
  static Outcome<bool> read(const Value& value, ReadMode mode) {
    if (!value.is_boolean()) return Failure(invalid_type(value, mode, "a boolean"));
    return value.get<bool>();
  }
  static Value write(bool value) { return value; }
  static Value schema(SchemaGenerator&) { return Value::object({{"type", "boolean"}}); }
};

// Integers accept only the JSON integer kinds, within the type's range.
template <typename I>
struct IntegerCodec {
  // The type name shown after "expected", as in "invalid type: boolean `true`, expected u8".
  static constexpr std::string_view expecting() {
    if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
    if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
    if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
  }

  static constexpr std::string_view schema_format() {
    if constexpr (std::is_same_v<I, std::int32_t>) return "int32";
    if constexpr (std::is_same_v<I, std::uint32_t>) return "uint32";
    if constexpr (std::is_same_v<I, std::uint8_t>) return "uint8";
  }

  static Outcome<I> read(const Value& value, ReadMode mode) {
    // The unsigned kind only needs an upper bound. For example, 300 read as uint8_t exceeds 255
    // and fails as "invalid value: integer `300`, expected u8".
    if (value.is_number_unsigned()) {
      const auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return out_of_range(n);
      return static_cast<I>(n);
    }
    if (value.is_number_integer()) {
      const auto n = value.get<std::int64_t>();
      // The lower bound catches negatives for unsigned types, since their min is 0, so -1 fails
      // for u32. Positive values are compared as unsigned so that the comparison against max never
      // mixes signedness. For example, 3000000000 fails for i32.
      if (n < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
          (n > 0 && static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))) {
        return out_of_range(n);
      }
      return static_cast<I>(n);
    }
    // A floating-point value fails here as a wrong type even when it has no fractional part.
    return Failure(invalid_type(value, mode, expecting()));
  }

  static Value write(I value) { return value; }

  static Value schema(SchemaGenerator&) {
    Value s = Value::object({{"type", "integer"}, {"format", schema_format()}});
    if constexpr (std::is_unsigned_v<I>) s["minimum"] = 0;
    if constexpr (std::is_same_v<I, std::uint8_t>) s["maximum"] = 255;
    return s;
  }

 private:
  template <typename N>
  static Failure out_of_range(N n) {
    // An integer out of range is an invalid value, not an invalid type, and keeps its exact
    // digits, as in "integer `-1`".
    return Failure(invalid_value(fmt::format("integer `{}`", n), expecting()));
  }
};

template <>
struct Codec<std::int32_t> : IntegerCodec<std::int32_t> {};
template <>
struct Codec<std::uint32_t> : IntegerCodec<std::uint32_t> {};
template <>
struct Codec<std::uint8_t> : IntegerCodec<std::uint8_t> {};

// Any JSON number; integers are converted. A non-finite double is written as null.
template <>
struct Codec<double> {
  static Outcome<double> read(const Value& value, ReadMode mode) {
    // Every number kind passes, and integers are converted to double; 64-bit integers beyond 2^53
    // may lose precision.
    if (!value.is_number()) return Failure(invalid_type(value, mode, "f64"));
    return value.get<double>();
  }
  // JSON has no literal for NaN or infinity, so these are written as null.
  static Value write(double value) { return std::isfinite(value) ? Value(value) : Value(nullptr); }
  static Value schema(SchemaGenerator&) { return Value::object({{"type", "number"}, {"format", "double"}}); }
};

// Absent when null; otherwise read as T. Records decide whether an absent member is written.
template <typename T>
struct Codec<std::optional<T>> {
  static Outcome<std::optional<T>> read(const Value& value, ReadMode mode) {
    // A JSON null reads as an empty optional before T's codec sees it. Any other value must then
    // read as T.
    if (value.is_null()) return std::optional<T>{};
    auto inner = Codec<T>::read(value, mode);
    if (!inner) return Failure(std::move(inner.error()));
    return std::optional<T>{std::move(*inner)};
  }
  static Value write(const std::optional<T>& value) {
    return value ? Codec<T>::write(*value) : Value(nullptr);
  }
  static Value schema(SchemaGenerator& generator) { return admit_null(Codec<T>::schema(generator)); }
};

template <typename T>
struct Codec<std::vector<T>> {
  static Outcome<std::vector<T>> read(const Value& value, ReadMode mode) {
    if (!value.is_array()) return Failure(invalid_type(value, mode, "a sequence"));
    std::vector<T> out;
    // Reserves room for every element up front. The first element that fails aborts the whole read
    // with that element's own message.
    out.reserve(value.size());
    for (const auto& element : value) {
      auto item = Codec<T>::read(element, mode);
      if (!item) return Failure(std::move(item.error()));
      out.push_back(std::move(*item));
    }
    return out;
  }
  static Value write(const std::vector<T>& values) {
    Value out = Value::array();
    for (const auto& v : values) out.push_back(Codec<T>::write(v));
    return out;
  }
  static Value schema(SchemaGenerator& generator) {
    return Value::object({{"type", "array"}, {"items", Codec<T>::schema(generator)}});
  }
};

// Exactly N elements.
template <typename T, std::size_t N>
struct Codec<std::array<T, N>> {
  static Outcome<std::array<T, N>> read(const Value& value, ReadMode mode) {
    const auto expecting = fmt::format("an array of length {}", N);
    if (!value.is_array()) return Failure(invalid_type(value, mode, expecting));
    std::array<T, N> out{};
    // Elements are read before the surplus check, so a bad element is reported ahead of too many
    // elements. For example, with N = 3, [1,2] stops at i = 2 with "invalid length 2, expected an
    // array of length 3", while [1,2,3,4] reads three elements and then fails through
    // too_many_elements(4, 3, mode).
    for (std::size_t i = 0; i < N; ++i) {
      if (i == value.size()) return Failure(invalid_length(i, expecting));
      auto item = Codec<T>::read(value[i], mode);
      if (!item) return Failure(std::move(item.error()));
      out[i] = std::move(*item);
    }
    if (value.size() > N) return Failure(too_many_elements(value.size(), N, mode));
    return out;
  }
  static Value write(const std::array<T, N>& values) {
    Value out = Value::array();
    for (const auto& v : values) out.push_back(Codec<T>::write(v));
    return out;
  }
  static Value schema(SchemaGenerator& generator) {
    return Value::object(
        {{"type", "array"}, {"items", Codec<T>::schema(generator)}, {"minItems", N}, {"maxItems", N}});
  }
};

}  // namespace kelvo::json
