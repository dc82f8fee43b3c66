#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "lib/json/record.hpp"

namespace kelvo::json {

// A second spelling that a string enumeration's reader accepts (never written or offered).
template <typename E>
struct Alias {
  std::string_view name;
  E value;
};

// Whether `value` stands for a variant without data: null, or {} in buffered content.
inline bool is_unit_data(const Value& value, ReadMode mode) {
  return value.is_null() || (mode.buffered && value.is_object() && value.empty());
}

// Enumeration of names only. The descriptor (a Codec<E> deriving from StringEnumCodec<E>)
// declares `static constexpr std::string_view name`, `static constexpr std::array names`
// (indexed by the enumerator's value) and optionally `static constexpr std::array aliases`
// and `static constexpr std::array listed`: every accepted name, second spellings included,
// in the order the unknown-variant message lists them (without it the message lists `names`).
template <typename E>
struct StringEnumCodec {
  static std::string_view schema_name() { return Codec<E>::name; }

  static Outcome<E> variant_from_name(std::string_view text) {
    const auto& names = Codec<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == text) return static_cast<E>(i);
    }
    if constexpr (requires { Codec<E>::aliases; }) {
      for (const auto& alias : Codec<E>::aliases) {
        if (alias.name == text) return alias.value;
      }
    }
    if constexpr (requires { Codec<E>::listed; }) {
      static_assert(Codec<E>::listed.size() == names.size() + Codec<E>::aliases.size());
      return Failure(unknown_variant(text, Codec<E>::listed));
    } else {
      return Failure(unknown_variant(text, names));
    }
  }

  // A name, or a one-member object {name: null} ({} also stands for null in buffered content).
  static Outcome<E> read(const Value& value, ReadMode mode) {
    if (value.is_string()) return variant_from_name(value.get_ref<const std::string&>());
    if (value.is_object()) {
      if (value.size() != 1) return Failure(invalid_value("map", "map with a single key"));
      const auto member = value.begin();
      auto variant = variant_from_name(member.key());
      if (!variant) return variant;
      if (!is_unit_data(*member, mode)) return Failure(invalid_type(*member, mode, "unit"));
      return variant;
    }
    return Failure(invalid_type(value, mode, "string or map"));
  }

  static Value write(E value) { return std::string(Codec<E>::names[static_cast<std::size_t>(value)]); }

  static Value schema(SchemaGenerator& generator) { return generator.reference<E>(); }

  static Value definition(SchemaGenerator&) {
    Value names = Value::array();
    for (auto name : Codec<E>::names) names.push_back(name);
    return Value::object({{"type", "string"}, {"enum", std::move(names)}});
  }
};

template <typename T>
inline constexpr bool is_variant = false;
template <typename... A>
inline constexpr bool is_variant<std::variant<A...>> = true;

// The std::variant of an enumeration: the member its descriptor points at
// (`Codec<T>::variant`), or the value itself when T is a std::variant.
template <typename T>
auto& variant_of(T& value) {
  if constexpr (is_variant<std::remove_const_t<T>>) {
    return value;
  } else {
    return value.*(Codec<std::remove_const_t<T>>::variant);
  }
}

template <typename T>
using VariantOf = std::remove_cvref_t<decltype(variant_of(std::declval<T&>()))>;

// Calls fn(std::integral_constant<std::size_t, I>) for the alternative index I == index.
template <std::size_t N, typename Fn>
void with_alternative(std::size_t index, Fn&& fn) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((index == I ? fn(std::integral_constant<std::size_t, I>{}) : void()), ...);
  }(std::make_index_sequence<N>{});
}

// Enumeration internally tagged by "type": each alternative of the std::variant member
// (`static constexpr auto variant = &T::data`) is a record; `tags` names them in order.
// `static constexpr std::string_view name` gives "internally tagged enum <name>".
template <typename T>
struct InternallyTaggedCodec {
  static constexpr std::string_view tag_key = "type";

  static std::string_view schema_name() { return Codec<T>::name; }

  static Outcome<std::size_t> read_tag(const Value& tag, ReadMode mode) {
    const auto& tags = Codec<T>::tags;
    if (tag.is_string()) {
      const auto& text = tag.get_ref<const std::string&>();
      for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i] == text) return i;
      }
      return Failure(unknown_variant(text, tags));
    }
    if (mode.script) return Failure(invalid_type(tag, mode, "a string"));
    if (mode.buffered && tag.is_number_unsigned()) {
      const auto index = tag.get<std::uint64_t>();
      if (index < tags.size()) return static_cast<std::size_t>(index);
      return Failure(invalid_value(fmt::format("integer `{}`", index),
                                   fmt::format("variant index 0 <= i < {}", tags.size())));
    }
    return Failure(invalid_type(tag, mode, "variant identifier"));
  }

  static Outcome<T> read(const Value& value, ReadMode mode) {
    using Variant = VariantOf<T>;
    std::optional<std::size_t> index;
    if (value.is_object()) {
      for (const auto& [key, member] : value.items()) {
        if (key != tag_key) continue;
        if (index) return Failure(duplicate_field(tag_key));
        auto tag = read_tag(member, mode);
        if (!tag) return Failure(std::move(tag.error()));
        index = *tag;
      }
    } else if (value.is_array()) {
      if (!value.empty()) {
        auto tag = read_tag(value[0], mode);
        if (!tag) return Failure(std::move(tag.error()));
        index = *tag;
      }
    } else {
      return Failure(invalid_type(value, mode, fmt::format("internally tagged enum {}", Codec<T>::name)));
    }
    if (!index) return Failure(missing_field(tag_key));
    // The variant's data is content the enumeration took whole.
    const ReadMode content{.buffered = true, .script = mode.script};
    Outcome<T> out = Failure(std::string());
    with_alternative<std::variant_size_v<Variant>>(*index, [&](auto I) {
      using Alternative = std::variant_alternative_t<I, Variant>;
      auto data = value.is_object() ? Codec<Alternative>::read_object(value, content, tag_key)
                                    : Codec<Alternative>::read_array(value, content, 1);
      if (!data) {
        out = Failure(std::move(data.error()));
        return;
      }
      T result{};
      result.*(Codec<T>::variant) = Variant(std::in_place_index<I>, std::move(*data));
      out = std::move(result);
    });
    return out;
  }

  static Value write(const T& value) {
    using Variant = VariantOf<T>;
    const Variant& data = value.*(Codec<T>::variant);
    Value out = Value::object({{tag_key, Codec<T>::tags[data.index()]}});
    std::visit(
        [&](const auto& alternative) {
          using Alternative = std::remove_cvref_t<decltype(alternative)>;
          Value members = Codec<Alternative>::write(alternative);
          for (auto& [key, member] : members.items()) out[key] = std::move(member);
        },
        data);
    return out;
  }

  static Value schema(SchemaGenerator& generator) { return generator.reference<T>(); }

  static Value definition(SchemaGenerator& generator) {
    using Variant = VariantOf<T>;
    Value variants = Value::array();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (variants.push_back(tagged_definition<I>(generator)), ...);
    }(std::make_index_sequence<std::variant_size_v<Variant>>{});
    return Value::object({{"oneOf", std::move(variants)}});
  }

 private:
  // The variant's record schema with the tag property appended and first in "required".
  template <std::size_t I>
  static Value tagged_definition(SchemaGenerator& generator) {
    using Variant = VariantOf<T>;
    Value schema = Codec<std::variant_alternative_t<I, Variant>>::definition(generator);
    schema["properties"][std::string(tag_key)] =
        Value::object({{"type", "string"}, {"const", Codec<T>::tags[I]}});
    Value required = Value::array({tag_key});
    for (auto& name : schema["required"]) required.push_back(std::move(name));
    schema["required"] = std::move(required);
    return schema;
  }
};

template <>
struct Codec<std::monostate> {
  static Outcome<std::monostate> read(const Value& value, ReadMode mode) {
    if (!value.is_null()) return Failure(invalid_type(value, mode, "unit"));
    return std::monostate{};
  }
  static Value write(std::monostate) { return nullptr; }
  static Value schema(SchemaGenerator&) { return Value::object({{"type", "null"}}); }
};

// Untagged enumeration: the alternatives of the std::variant member are tried in order on
// the whole input, as buffered content; the first that reads gives the value.
template <typename T>
struct UntaggedCodec {
  static std::string_view schema_name() { return Codec<T>::name; }

  static Outcome<T> read(const Value& value, ReadMode mode) {
    using Variant = VariantOf<T>;
    const ReadMode content{.buffered = true, .script = mode.script};
    std::optional<T> out;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (try_alternative<I>(value, content, out), ...);
    }(std::make_index_sequence<std::variant_size_v<Variant>>{});
    if (!out) return Failure(fmt::format("data did not match any variant of untagged enum {}", Codec<T>::name));
    return std::move(*out);
  }

  static Value write(const T& value) {
    return std::visit(
        [](const auto& alternative) { return Codec<std::remove_cvref_t<decltype(alternative)>>::write(alternative); },
        variant_of(value));
  }

  static Value schema(SchemaGenerator& generator) { return generator.reference<T>(); }

  static Value definition(SchemaGenerator& generator) {
    using Variant = VariantOf<T>;
    Value variants = Value::array();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (variants.push_back(Codec<std::variant_alternative_t<I, Variant>>::schema(generator)), ...);
    }(std::make_index_sequence<std::variant_size_v<Variant>>{});
    return Value::object({{"anyOf", std::move(variants)}});
  }

 private:
  template <std::size_t I>
  static void try_alternative(const Value& value, ReadMode mode, std::optional<T>& out) {
    using Variant = VariantOf<T>;
    if (out) return;
    auto data = Codec<std::variant_alternative_t<I, Variant>>::read(value, mode);
    if (!data) return;
    T result{};
    variant_of(result) = Variant(std::in_place_index<I>, std::move(*data));
    out = std::move(result);
  }
};

}  // namespace kelvo::json
