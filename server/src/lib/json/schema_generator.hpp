#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

#include "lib/json/compact_writer.hpp"

namespace kelvo::json {

template <typename T>
struct Codec;

// Builds one root schema (draft 2020-12). Named types are described once under "$defs" and
// referenced everywhere else; a type's entry is reserved when the type is first referenced,
// before its own body is built, so "$defs" lists types in the order a depth-first walk first
// meets them. Names clash by base name only: the second type called "Patch" becomes
// "Patch2", and so on.
class SchemaGenerator {
 public:
  // The reference to T, building T's definition (Codec<T>::definition) on first use.
  template <typename T>
  Value reference() {
    const std::type_index identity(typeid(T));
    if (const auto known = names_.find(identity); known != names_.end()) return reference_to(known->second);
    const std::string name = reserve(identity, Codec<T>::schema_name());
    Value body = Codec<T>::definition(*this);
    definitions_[name] = std::move(body);
    return reference_to(name);
  }

  // The root schema around the body of the root type: "title" (unless the body has one),
  // "$schema", "$defs" when not empty, then the nullable rewrite over everything.
  Value finish_root(Value body, std::string_view title);

 private:
  static Value reference_to(std::string_view name);
  std::string reserve(std::type_index identity, std::string_view base_name);

  Value definitions_ = Value::object();
  std::map<std::type_index, std::string> names_;
  std::set<std::string, std::less<>> taken_;
};

inline constexpr std::string_view meta_schema = "https://json-schema.org/draft/2020-12/schema";

// The null-admitting form of a schema, before the final rewrite: "null" joins an inline
// "type"; a reference or a combination is wrapped as {"anyOf": [schema, {"type": "null"}]}.
Value admit_null(Value schema);

// Rewrites every schema whose "type" admits null: "nullable": true is appended; "null" leaves
// the type list (a single remaining type becomes a plain string), and a schema whose only
// type was null gets "const": null with "type" removed, the last key taking its slot.
void rewrite_nullable(Value& schema);

// Removes `key`, moving the object's last member into its slot.
void swap_remove(Value& object, std::string_view key);

}  // namespace kelvo::json
