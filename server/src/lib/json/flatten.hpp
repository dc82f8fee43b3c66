#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "lib/json/record.hpp"

namespace kelvo::json {

// A record that embeds another record whose members stand beside its own, without nesting.
// The descriptor (a Codec<T> deriving from FlattenedRecordCodec<T>) declares `info` and
// `fields` (T's own members) as for a record, plus
//   static constexpr auto flattened = &T::embedded;      // the embedded record
//   static constexpr std::size_t flattened_at = k;       // own members written before it
//
// Reading takes an object only. Own members are read as met; every other member is kept
// aside, unread. After the own required members are checked, the kept members are read as
// the embedded record (buffered content), and a kept member that it does not declare either
// is refused last, as "unknown field `<key>`" with no list: neither record alone knows all
// the names that would have been accepted.
template <typename T>
using EmbeddedOf = std::remove_cvref_t<decltype(std::declval<T&>().*(Codec<T>::flattened))>;

template <typename T>
struct FlattenedRecordCodec : RecordCodec<T> {
  using Own = RecordCodec<T>;

  static Outcome<T> read(const Value& value, ReadMode mode) {
    using Embedded = EmbeddedOf<T>;
    if (!value.is_object()) return Failure(invalid_type(value, mode, Own::expecting()));
    T out{};
    auto seen = Own::none_seen();
    std::vector<const Value::object_t::value_type*> kept;
    for (const auto& member : value.get_ref<const Value::object_t&>()) {
      auto taken = Own::read_member(out, seen, member.first, member.second, mode);
      if (!taken) return Failure(std::move(taken.error()));
      if (!*taken) kept.push_back(&member);
    }
    if (auto error = Own::check_required(seen)) return Failure(std::move(*error));

    const ReadMode content{.buffered = true, .script = mode.script};
    Embedded& embedded = out.*(Codec<T>::flattened);
    auto embedded_seen = Codec<Embedded>::none_seen();
    const Value::object_t::value_type* unknown = nullptr;
    for (const auto* member : kept) {
      auto taken = Codec<Embedded>::read_member(embedded, embedded_seen, member->first, member->second, content);
      if (!taken) return Failure(std::move(taken.error()));
      if (!*taken && unknown == nullptr) unknown = member;
    }
    if (auto error = Codec<Embedded>::check_required(embedded_seen)) return Failure(std::move(*error));
    if (unknown != nullptr) return Failure(fmt::format("unknown field `{}`", unknown->first));
    return out;
  }

  // Own members in declaration order, the embedded record's members in place after the
  // first `flattened_at` of them.
  static Value write(const T& record) {
    static constexpr auto names = Own::field_names();
    const auto written_before = [](const std::string& key) {
      const auto end = names.begin() + Codec<T>::flattened_at;
      return std::find(names.begin(), end, key) != end;
    };
    Value own = Own::write(record);
    Value embedded = Codec<EmbeddedOf<T>>::write(record.*(Codec<T>::flattened));
    Value out = Value::object();
    bool spliced = false;
    const auto splice = [&] {
      for (auto& [key, member] : embedded.items()) out[key] = std::move(member);
      spliced = true;
    };
    for (auto& [key, member] : own.items()) {
      if (!spliced && !written_before(key)) splice();
      out[key] = std::move(member);
    }
    if (!spliced) splice();
    return out;
  }

  // The record schema of the own members, with the embedded record's schema merged in at
  // its place: its "properties" and "required" entries are appended, keys the schema lacks
  // are added, and its "additionalProperties" is dropped (the whole decides what it denies).
  static Value definition(SchemaGenerator& generator) {
    Value out = Value::object({{"type", "object"}});
    if (Codec<T>::info.denies_unknown_fields) out["additionalProperties"] = false;
    std::size_t index = 0;
    Own::for_each_field([&](const auto& f) {
      if (index++ == Codec<T>::flattened_at) merge_embedded(out, generator);
      using F = std::decay_t<decltype(f)>;
      Value part = Value::object();
      part["properties"][std::string(f.name)] = Codec<typename F::Type>::schema(generator);
      if (F::required) part["required"] = Value::array({f.name});
      merge(out, std::move(part));
    });
    if (index <= Codec<T>::flattened_at) merge_embedded(out, generator);
    return out;
  }

 private:
  static void merge_embedded(Value& out, SchemaGenerator& generator) {
    Value embedded = Codec<EmbeddedOf<T>>::definition(generator);
    swap_remove(embedded, "additionalProperties");
    merge(out, std::move(embedded));
  }

  static void merge(Value& into, Value from) {
    for (auto& [key, value] : from.items()) {
      if (!into.contains(key)) {
        into[key] = std::move(value);
      } else if (key == "properties") {
        for (auto& [name, schema] : value.items()) into[key][name] = std::move(schema);
      } else if (key == "required") {
        for (auto& name : value) into[key].push_back(std::move(name));
      }
    }
  }
};

}  // namespace kelvo::json
