#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <v8.h>

namespace kelvo::mcp::process_files_with_script {

// Deepest nesting turned into script values (and back); deeper documents are refused
// rather than exhausting the native stack.
inline constexpr std::size_t kMaxValueDepth = 1000;

// The type name of a value as conversion errors show it ("Number", "string", "array", ...;
// "unknown" for plain objects and wrapper objects).
std::string_view script_type_name(v8::Local<v8::Value> value);

// "{converter}: invalid type; expected: {expected}, got: {type name}".
std::string conversion_mismatch_text(std::string_view expected, v8::Local<v8::Value> value);

// "{converter}: unsupported type": a value that has no data form (a BigInt, a symbol).
std::string unsupported_type_text();

// "{converter}: nesting exceeds the depth limit of {kMaxValueDepth}".
std::string depth_limit_text();

// The string as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string script_string_to_utf8(v8::Isolate* isolate, v8::Local<v8::String> text);

// A script string of UTF-8 text; empty when the text is beyond the engine's string length.
v8::MaybeLocal<v8::String> make_script_string(v8::Isolate* isolate, std::string_view text);

// A script string of a short text of our own (a name or a key), which always fits.
v8::Local<v8::String> script_literal(v8::Isolate* isolate, std::string_view text);

// The script value of a JSON document: integers beyond 2^53 - 1 that fit 64 bits become
// BigInts, objects have no prototype and keep the document's member order. Fails with the
// converter's text when the nesting exceeds kMaxValueDepth or the engine is terminating.
std::expected<v8::Local<v8::Value>, std::string> json_to_script_value(
    v8::Isolate* isolate, v8::Local<v8::Context> context, const nlohmann::ordered_json& json);

}  // namespace kelvo::mcp::process_files_with_script
