#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "lib/json/primitives.hpp"

namespace kelvo::json {

template <typename T>
inline constexpr bool is_optional = false;
template <typename T>
inline constexpr bool is_optional<std::optional<T>> = true;

// One member of a record: its JSON name and the C++ member it fills. The member's C++ type
// chooses its codec; std::optional members may be absent or null.
template <typename Record, typename Member>
struct Field {
  using Type = Member;
  std::string_view name;
  Member Record::*member;
  // An optional member with a default may also be left off an array form.
  bool has_default = false;

  static constexpr bool required = !is_optional<Member>;
};

template <typename Record, typename Member>
constexpr Field<Record, Member> field(std::string_view name, Member Record::*member) {
  return {name, member, false};
}

template <typename Record, typename Member>
constexpr Field<Record, Member> defaulted_field(std::string_view name, Member Record::*member) {
  static_assert(is_optional<Member>, "only optional members carry a default");
  return {name, member, true};
}

struct RecordInfo {
  // Type name: schema name and expecting text "struct <name>".
  std::string_view name;
  // For the data of an enumeration's variant: the enumeration's name, making the expecting
  // text "struct variant <variant_of>::<name>".
  std::string_view variant_of = {};
  // Tool request records write an absent optional member as null; all others leave it out.
  bool writes_absent_as_null = false;
  // Most records refuse undeclared keys; a few payloads skip them (and their schemas carry
  // no "additionalProperties").
  bool denies_unknown_fields = true;
};

constexpr RecordInfo tool_request(std::string_view name) { return {.name = name, .writes_absent_as_null = true}; }

// Reading, writing and schema of a record from its descriptor: a Codec<T> specialisation
// deriving from RecordCodec<T> and declaring `static constexpr RecordInfo info` and
// `static constexpr std::tuple fields` (in declaration order).
template <typename T>
struct RecordCodec {
  static std::string_view schema_name() { return Codec<T>::info.name; }

  static std::string expecting() {
    const RecordInfo& info = Codec<T>::info;
    if (info.variant_of.empty()) return fmt::format("struct {}", info.name);
    return fmt::format("struct variant {}::{}", info.variant_of, info.name);
  }

  static Outcome<T> read(const Value& value, ReadMode mode) {
    if (value.is_object()) return read_object(value, mode);
    if (value.is_array()) return read_array(value, mode);
    return Failure(invalid_type(value, mode, expecting()));
  }

  // Which members have been read so far, one flag per member.
  static auto none_seen() { return std::array<bool, field_count()>{}; }

  // The data of an internally tagged variant: the object's members other than `tag_key`,
  // or the array's elements from `first` on. Values of keys that are refused or skipped are
  // never looked into.
  static Outcome<T> read_object(const Value& value, ReadMode mode, std::string_view tag_key = {}) {
    auto seen = none_seen();
    T out{};
    for (const auto& [key, member] : value.items()) {
      if (!tag_key.empty() && key == tag_key) continue;
      auto taken = read_member(out, seen, key, member, mode);
      if (!taken) return Failure(std::move(taken.error()));
      if (!*taken && Codec<T>::info.denies_unknown_fields) return Failure(unknown_field(key, field_names()));
    }
    if (auto error = check_required(seen)) return Failure(std::move(*error));
    return out;
  }

  // Reads the member named `key` into `out`; false when the record declares no such member.
  static Outcome<bool> read_member(T& out, std::span<bool> seen, std::string_view key, const Value& value, ReadMode mode) {
    static constexpr auto names = field_names();
    std::size_t index = 0;
    while (index < names.size() && names[index] != key) ++index;
    if (index == names.size()) return false;
    if (seen[index]) return Failure(duplicate_field(names[index]));
    seen[index] = true;
    if (auto error = read_field(index, out, value, mode)) return Failure(std::move(*error));
    return true;
  }

  // "missing field" for the first required member, in declaration order, not read.
  static std::optional<std::string> check_required(std::span<const bool> seen) {
    static constexpr auto names = field_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!seen[i] && is_required(i)) return missing_field(names[i]);
    }
    return std::nullopt;
  }

  static Outcome<T> read_array(const Value& value, ReadMode mode, std::size_t first = 0) {
    constexpr std::size_t count = field_count();
    const std::size_t given = value.size() - first;
    T out{};
    for (std::size_t i = 0; i < count; ++i) {
      if (i >= given) {
        if (has_default(i)) continue;
        return Failure(invalid_length(i, fmt::format("{} with {} element{}", expecting(), count, count == 1 ? "" : "s")));
      }
      if (auto error = read_field(i, out, value[first + i], mode)) return Failure(std::move(*error));
    }
    if (given > count) return Failure(too_many_elements(given, count, mode));
    return out;
  }

  static Value write(const T& record) {
    Value out = Value::object();
    for_each_field([&](const auto& f) {
      const auto& member = record.*(f.member);
      if constexpr (!std::decay_t<decltype(f)>::required) {
        if (!member && !Codec<T>::info.writes_absent_as_null) return;
      }
      out[std::string(f.name)] = Codec<typename std::decay_t<decltype(f)>::Type>::write(member);
    });
    return out;
  }

  static Value schema(SchemaGenerator& generator) { return generator.reference<T>(); }

  static Value definition(SchemaGenerator& generator) {
    Value out = Value::object({{"type", "object"}});
    if (Codec<T>::info.denies_unknown_fields) out["additionalProperties"] = false;
    Value properties = Value::object();
    Value required = Value::array();
    for_each_field([&](const auto& f) {
      using F = std::decay_t<decltype(f)>;
      properties[std::string(f.name)] = Codec<typename F::Type>::schema(generator);
      if (F::required) required.push_back(f.name);
    });
    if (!properties.empty()) out["properties"] = std::move(properties);
    if (!required.empty()) out["required"] = std::move(required);
    return out;
  }

  static constexpr std::size_t field_count() { return std::tuple_size_v<decltype(Codec<T>::fields)>; }

  static constexpr auto field_names() {
    return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; },
                      Codec<T>::fields);
  }

  // Calls fn(field) for each member descriptor in declaration order.
  template <typename Fn>
  static void for_each_field(Fn&& fn) {
    std::apply([&](const auto&... f) { (fn(f), ...); }, Codec<T>::fields);
  }

 private:
  template <typename Fn>
  static void with_field(std::size_t index, Fn&& fn) {
    std::size_t i = 0;
    for_each_field([&](const auto& f) {
      if (i++ == index) fn(f);
    });
  }

  static std::optional<std::string> read_field(std::size_t index, T& out, const Value& value, ReadMode mode) {
    std::optional<std::string> error;
    with_field(index, [&](const auto& f) {
      auto member = Codec<typename std::decay_t<decltype(f)>::Type>::read(value, mode);
      if (member) {
        out.*(f.member) = std::move(*member);
      } else {
        error = std::move(member.error());
      }
    });
    return error;
  }

  static bool is_required(std::size_t index) {
    bool required = false;
    with_field(index, [&](const auto& f) { required = std::decay_t<decltype(f)>::required; });
    return required;
  }

  static bool has_default(std::size_t index) {
    bool result = false;
    with_field(index, [&](const auto& f) { result = f.has_default; });
    return result;
  }
};

}  // namespace kelvo::json
