#pragma once

// Script values read as data: the JSON tree that the codec's script road reads, and the
// failure shared by every reading of a script value.

#include <expected>
#include <optional>
#include <string>
#include <utility>

#include <v8.h>

#include "lib/json/compact_writer.hpp"

namespace kelvo::mcp::process_files_with_script {

// A reading that failed. `message` is the text of the TypeError thrown into the script.
// Without it the engine already holds an exception (thrown by a getter, a proxy trap or a
// string conversion, or the run's termination) that must reach the script unchanged.
struct ReadFailure {
  std::optional<std::string> message;
};

template <typename T>
using ReadOutcome = std::expected<T, ReadFailure>;

// A reading refused with the TypeError text `message`.
inline std::unexpected<ReadFailure> refused(std::string message) {
  return std::unexpected(ReadFailure{std::move(message)});
}

// A reading stopped by the exception the engine already holds.
inline std::unexpected<ReadFailure> pending() { return std::unexpected(ReadFailure{}); }

// The text of a string or of a String object (by the language's string conversion); an
// unpaired surrogate becomes U+FFFD. Nothing for any other value.
std::optional<ReadOutcome<std::string>> read_text(v8::Isolate* isolate,
                                                  v8::Local<v8::Context> context,
                                                  v8::Local<v8::Value> value);

// The value as a JSON tree: undefined and null as null; numbers as integers when they are
// 32-bit integers (signed or unsigned), else as doubles; strings and String objects as text;
// array buffers and typed arrays as bytes; arrays element by element (a hole as null); Maps
// by their entries, whose keys must be strings; any other object by its own enumerable
// string-keyed properties, in the engine's order. An undefined member is left out. BigInts
// and symbols are refused with the converter's unsupported-type text; nesting deeper than
// the depth limit (a cyclic object among others) is refused too.
ReadOutcome<json::Value> script_value_to_tree(v8::Isolate* isolate,
                                              v8::Local<v8::Context> context,
                                              v8::Local<v8::Value> value);

}  // namespace kelvo::mcp::process_files_with_script
