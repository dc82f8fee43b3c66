#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "lib/json/enumerations.hpp"

namespace kelvo::json {

// A name that an externally tagged enumeration's reader accepts, and the alternative it
// selects; lets a second spelling ("Argb" for "Rgb") stand in the declared order of names.
struct VariantName {
  std::string_view name;
  std::size_t alternative;
};

namespace detail {

// How a variant carries its data: none (std::monostate), one value of its own type
// (newtype), or the members of a record declared as the enumeration's struct variant.
enum class VariantShape { unit, newtype, structure };

template <typename A>
consteval VariantShape shape_of() {
  if constexpr (std::is_same_v<A, std::monostate>) {
    return VariantShape::unit;
  } else if constexpr (requires { Codec<A>::info.variant_of; }) {
    return Codec<A>::info.variant_of.empty() ? VariantShape::newtype : VariantShape::structure;
  } else {
    return VariantShape::newtype;
  }
}

}  // namespace detail

// Enumeration tagged by its variant's name: a variant without data is the bare name (or
// {name: null}); a variant with data is the one-member object {name: data}. The descriptor
// declares `name`, `variant` (pointer to the std::variant member), `tags` (the written name
// of each alternative, in declaration order) and optionally `accepted` (every name the
// reader takes, in the order its messages list them).
template <typename T>
struct ExternallyTaggedCodec {
  static std::string_view schema_name() { return Codec<T>::name; }

  static Outcome<T> read(const Value& value, ReadMode mode) {
    if (value.is_string()) {
      auto index = alternative_named(value.get_ref<const std::string&>());
      if (!index) return Failure(std::move(index.error()));
      return read_bare(*index);
    }
    if (value.is_object()) {
      if (value.size() != 1) return Failure(invalid_value("map", "map with a single key"));
      const auto member = value.begin();
      auto index = alternative_named(member.key());
      if (!index) return Failure(std::move(index.error()));
      return read_data(*index, *member, mode);
    }
    return Failure(invalid_type(value, mode, "string or map"));
  }

  static Value write(const T& value) {
    const auto& data = value.*(Codec<T>::variant);
    const std::string_view tag = Codec<T>::tags[data.index()];
    return std::visit(
        [&](const auto& alternative) -> Value {
          using A = std::remove_cvref_t<decltype(alternative)>;
          if constexpr (detail::shape_of<A>() == detail::VariantShape::unit) {
            return std::string(tag);
          } else {
            return Value::object({{tag, Codec<A>::write(alternative)}});
          }
        },
        data);
  }

  static Value schema(SchemaGenerator& generator) { return generator.reference<T>(); }

  static Value definition(SchemaGenerator& generator) {
    Value units = Value::array();
    Value variants = Value::array();
    for_each_alternative([&]<std::size_t I, typename A>() {
      const std::string_view tag = Codec<T>::tags[I];
      if constexpr (detail::shape_of<A>() == detail::VariantShape::unit) {
        units.push_back(tag);
      } else {
        // A struct variant's members are written in place, never as a named definition.
        Value payload;
        if constexpr (detail::shape_of<A>() == detail::VariantShape::structure) {
          payload = Codec<A>::definition(generator);
        } else {
          payload = Codec<A>::schema(generator);
        }
        variants.push_back(Value::object({{"type", "object"},
                                          {"properties", Value::object({{tag, std::move(payload)}})},
                                          {"required", Value::array({tag})},
                                          {"additionalProperties", false}}));
      }
    });
    Value one_of = Value::array();
    if (!units.empty()) one_of.push_back(Value::object({{"type", "string"}, {"enum", std::move(units)}}));
    for (auto& v : variants) one_of.push_back(std::move(v));
    return Value::object({{"oneOf", std::move(one_of)}});
  }

 private:
  // Functions, not class members: the descriptor deriving from this class is still
  // incomplete while the class itself is instantiated.
  static constexpr std::size_t alternative_count() { return std::variant_size_v<VariantOf<T>>; }

  template <typename Fn>
  static void for_each_alternative(Fn&& fn) {
    using Variant = VariantOf<T>;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (fn.template operator()<I, std::variant_alternative_t<I, Variant>>(), ...);
    }(std::make_index_sequence<alternative_count()>{});
  }

  static constexpr auto accepted_names() {
    if constexpr (requires { Codec<T>::accepted; }) {
      return Codec<T>::accepted;
    } else {
      std::array<VariantName, alternative_count()> names{};
      for (std::size_t i = 0; i < alternative_count(); ++i) names[i] = {Codec<T>::tags[i], i};
      return names;
    }
  }

  static Outcome<std::size_t> alternative_named(std::string_view name) {
    static constexpr auto accepted = accepted_names();
    for (const auto& entry : accepted) {
      if (entry.name == name) return entry.alternative;
    }
    static constexpr auto names = [] {
      std::array<std::string_view, accepted.size()> out{};
      for (std::size_t i = 0; i < accepted.size(); ++i) out[i] = accepted[i].name;
      return out;
    }();
    return Failure(unknown_variant(name, names));
  }

  template <std::size_t I, typename A>
  static T make(A&& data) {
    using Variant = VariantOf<T>;
    T out{};
    out.*(Codec<T>::variant) = Variant(std::in_place_index<I>, std::forward<A>(data));
    return out;
  }

  // A bare name: only a variant without data can stand alone.
  static Outcome<T> read_bare(std::size_t index) {
    Outcome<T> out = Failure(std::string());
    with_alternative<alternative_count()>(index, [&](auto I) {
      using A = std::variant_alternative_t<I, VariantOf<T>>;
      constexpr auto shape = detail::shape_of<A>();
      if constexpr (shape == detail::VariantShape::unit) {
        out = make<I>(std::monostate{});
      } else {
        const auto wanted = shape == detail::VariantShape::newtype ? "newtype variant" : "struct variant";
        out = Failure(fmt::format("invalid type: unit variant, expected {}", wanted));
      }
    });
    return out;
  }

  static Outcome<T> read_data(std::size_t index, const Value& data, ReadMode mode) {
    Outcome<T> out = Failure(std::string());
    with_alternative<alternative_count()>(index, [&](auto I) {
      using A = std::variant_alternative_t<I, VariantOf<T>>;
      constexpr auto shape = detail::shape_of<A>();
      if constexpr (shape == detail::VariantShape::unit) {
        if (!is_unit_data(data, mode)) {
          out = Failure(invalid_type(data, mode, "unit"));
        } else {
          out = make<I>(std::monostate{});
        }
      } else if constexpr (shape == detail::VariantShape::structure) {
        if (!data.is_object()) {
          out = Failure(invalid_type(data, mode, "struct variant"));
          return;
        }
        auto record = Codec<A>::read_object(data, mode);
        if (!record) {
          out = Failure(std::move(record.error()));
        } else {
          out = make<I>(std::move(*record));
        }
      } else {
        auto inner = Codec<A>::read(data, mode);
        if (!inner) {
          out = Failure(std::move(inner.error()));
        } else {
          out = make<I>(std::move(*inner));
        }
      }
    });
    return out;
  }
};

}  // namespace kelvo::json
