#pragma once

// The JSON codec of the server. One descriptor per type (a Codec<T> specialisation, kept
// apart from the plain type) drives reading with exact messages, writing, and the JSON
// Schema. Readers never copy their input and never look into values they refuse or skip.
//
// Parsing deeply nested text is safe: nlohmann's parser and value destructor keep their own
// stacks, and our readers only descend as far as the descriptors do.

#include "lib/json/compact_writer.hpp"
#include "lib/json/enumerations.hpp"
#include "lib/json/external_tagging.hpp"
#include "lib/json/flatten.hpp"
#include "lib/json/messages.hpp"
#include "lib/json/primitives.hpp"
#include "lib/json/record.hpp"
#include "lib/json/schema_generator.hpp"
#include "lib/json/text_writer.hpp"

namespace kelvo::json {

// Reads T from a JSON value (the tool arguments road).
template <typename T>
Outcome<T> from_json(const Value& value) {
  return Codec<T>::read(value, ReadMode{});
}

// Reads T from a tree converted from a script value.
template <typename T>
Outcome<T> from_script_tree(const Value& tree) {
  return Codec<T>::read(tree, ReadMode{.buffered = false, .script = true});
}

template <typename T>
Value to_json(const T& value) {
  return Codec<T>::write(value);
}

// The root schema of a named type: its definition with "title", "$schema" and "$defs".
template <typename T>
Value root_schema() {
  SchemaGenerator generator;
  Value body = Codec<T>::definition(generator);
  return generator.finish_root(std::move(body), Codec<T>::schema_name());
}

}  // namespace kelvo::json
