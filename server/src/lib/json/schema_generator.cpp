/*
 * Post-processes generated schemas for null. admit_null marks one schema as also accepting null.
 * finish_root completes the root and then runs rewrite_nullable. That pass walks every subschema
 * keyword, $defs included, and turns each null-admitting "type" into "nullable": true; swap_remove
 * drops a "type" whose only entry was null. reserve and reference_to supply the names and $ref
 * objects for the definitions that SchemaGenerator::reference builds.
 */
#include "lib/json/schema_generator.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace kelvo::json {
namespace {

bool admits_null(const Value& type) {
  if (type.is_string()) return type.get_ref<const std::string&>() == "null";
  if (!type.is_array()) return false;
  return std::any_of(type.begin(), type.end(), [](const Value& t) { return t == "null"; });
}

void rewrite_own_type(Value& schema) {
  const auto type = schema.find("type");
  if (type == schema.end() || !admits_null(*type)) return;
  schema["nullable"] = true;
  Value& types = schema["type"];
  // A single type here can only be "null", since admits_null already said yes. For example,
  // {"type":"null"} gains "nullable" and then "const", so "const" is the last key and takes the
  // slot of "type", giving {"const":null,"nullable":true}.
  if (types.is_string() || types.size() == 1) {
    schema["const"] = nullptr;
    swap_remove(schema, "type");
    return;
  }
  Value others = Value::array();
  for (const auto& t : types) {
    if (t != "null") others.push_back(t);
  }
  // ["string","null","integer"] stays an array of two entries, while ["string","null"] collapses
  // to "string".
  types = others.size() == 1 ? others[0] : others;
}

bool is_schema_map_keyword(std::string_view key) {
  return key == "properties" || key == "$defs" || key == "patternProperties" || key == "dependentSchemas";
}

bool is_schema_list_keyword(std::string_view key) {
  return key == "anyOf" || key == "oneOf" || key == "allOf" || key == "prefixItems";
}

bool is_schema_keyword(std::string_view key) {
  return key == "items" || key == "additionalProperties" || key == "not" || key == "if" || key == "then" ||
         key == "else" || key == "contains" || key == "propertyNames" || key == "unevaluatedItems" ||
         key == "unevaluatedProperties";
}

}  // namespace

void swap_remove(Value& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end()) return;
  // The object is non-empty here because find succeeded. Removing b from {a,b,c} gives {a,c}, and
  // removing a gives {c,b}, because the last member fills the gap instead of everything shifting.
  const std::string last_key = object.get_ref<const Value::object_t&>().back().first;
  if (last_key == key) {
    object.erase(found);
    return;
  }
  Value rebuilt = Value::object();
  for (auto& [k, v] : object.items()) {
    if (k == last_key) continue;
    if (k == key) {
      rebuilt[last_key] = std::move(object[last_key]);
    } else {
      rebuilt[k] = std::move(v);
    }
  }
  object = std::move(rebuilt);
}

Value admit_null(Value schema) {
  const bool combined = schema.contains("$ref") || schema.contains("anyOf") || schema.contains("oneOf") ||
                        schema.contains("allOf") || schema.contains("if");
  if (!combined && schema.contains("type")) {
    Value& type = schema["type"];
    if (type.is_string()) {
      type = Value::array({type, "null"});
    } else if (!admits_null(type)) {
      type.push_back("null");
    }
    return schema;
  }
  // Under draft 2020-12 every sibling keyword of a $ref or combinator must hold, so adding "null"
  // there would not let null through. A schema with no "type" has nowhere to add it either. In
  // both cases the schema is wrapped, so {"$ref":"#/$defs/X"} becomes
  // {"anyOf":[{"$ref":"#/$defs/X"},{"type":"null"}]}.
  Value wrapped = Value::object();
  wrapped["anyOf"] = Value::array({std::move(schema), Value::object({{"type", "null"}})});
  return wrapped;
}

void rewrite_nullable(Value& schema) {
  if (!schema.is_object()) return;
  // Subschemas are rewritten before this schema's own type, so rewrite_own_type inserts keys only
  // after this loop has finished iterating the object. Non-object values, such as a boolean
  // additionalProperties, stop at the is_object check.
  for (auto& [key, sub] : schema.items()) {
    if (is_schema_map_keyword(key) && sub.is_object()) {
      for (auto& [name, entry] : sub.items()) rewrite_nullable(entry);
    } else if (is_schema_list_keyword(key) && sub.is_array()) {
      for (auto& entry : sub) rewrite_nullable(entry);
    } else if (is_schema_keyword(key)) {
      rewrite_nullable(sub);
    }
  }
  rewrite_own_type(schema);
}

Value SchemaGenerator::finish_root(Value body, std::string_view title) {
  if (!body.contains("title")) body["title"] = title;
  body["$schema"] = meta_schema;
  if (!definitions_.empty()) body["$defs"] = std::move(definitions_);
  rewrite_nullable(body);
  return body;
}

Value SchemaGenerator::reference_to(std::string_view name) {
  return Value::object({{"$ref", fmt::format("#/$defs/{}", name)}});
}

std::string SchemaGenerator::reserve(std::type_index identity, std::string_view base_name) {
  std::string name(base_name);
  for (int counter = 2; taken_.contains(name); ++counter) name = fmt::format("{}{}", base_name, counter);
  taken_.insert(name);
  names_.emplace(identity, name);
  // The false placeholder fixes the name's position in $defs before the body exists, and
  // reference() overwrites it. A recursive type meets its own name in names_ and gets a $ref
  // instead of being built again.
  definitions_[name] = false;
  return name;
}

}  // namespace kelvo::json
