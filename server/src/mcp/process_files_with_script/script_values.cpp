/*
 * Helpers for turning JSON into script values, plus the shared error texts and type names for the
 * opposite direction. A table of V8 type tests, tried in order, names a value for mismatch
 * messages. JsonToScript walks an ordered_json document recursively and builds V8 values, with its
 * own depth and termination checks. The string helpers convert between UTF-8 and V8 strings and
 * check the engine's length limit before any size is narrowed to int. Every error text starts with
 * the same converter prefix.
 */
#include "mcp/process_files_with_script/script_values.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace kelvo::mcp::process_files_with_script {

namespace {

// Prefix of every error text produced here and by the tree reader.
constexpr std::string_view kConverter = "script value converter";
// Largest integer a double holds exactly; integers past it become BigInts.
constexpr std::int64_t kMaxSafeInteger = 9007199254740991;  // 2^53 - 1

// Pairs a V8 type predicate, as a member function pointer, with the name shown in messages.
struct TypeTest {
  bool (v8::Value::*test)() const;
  std::string_view name;
};

// The first test that holds names the value.
constexpr std::array<TypeTest, 40> kTypeTests = {{
    {&v8::Value::IsModuleNamespaceObject, "Module"},
    {&v8::Value::IsWasmModuleObject, "WASM module"},
    {&v8::Value::IsWasmMemoryObject, "WASM memory object"},
    {&v8::Value::IsProxy, "Proxy"},
    {&v8::Value::IsSharedArrayBuffer, "SharedArrayBuffer"},
    {&v8::Value::IsDataView, "DataView"},
    {&v8::Value::IsBigUint64Array, "BigUint64Array"},
    {&v8::Value::IsBigInt64Array, "BigInt64Array"},
    {&v8::Value::IsFloat64Array, "Float64Array"},
    {&v8::Value::IsFloat32Array, "Float32Array"},
    {&v8::Value::IsInt32Array, "Int32Array"},
    {&v8::Value::IsUint32Array, "Uint32Array"},
    {&v8::Value::IsInt16Array, "Int16Array"},
    {&v8::Value::IsUint16Array, "Uint16Array"},
    {&v8::Value::IsInt8Array, "Int8Array"},
    {&v8::Value::IsUint8ClampedArray, "Uint8ClampedArray"},
    {&v8::Value::IsUint8Array, "Uint8Array"},
    {&v8::Value::IsTypedArray, "TypedArray"},
    {&v8::Value::IsArrayBufferView, "ArrayBufferView"},
    {&v8::Value::IsArrayBuffer, "ArrayBuffer"},
    {&v8::Value::IsWeakSet, "WeakSet"},
    {&v8::Value::IsWeakMap, "WeakMap"},
    {&v8::Value::IsSetIterator, "Set Iterator"},
    {&v8::Value::IsMapIterator, "Map Iterator"},
    {&v8::Value::IsSet, "Set"},
    {&v8::Value::IsMap, "Map"},
    {&v8::Value::IsPromise, "Promise"},
    {&v8::Value::IsGeneratorFunction, "Generator function"},
    {&v8::Value::IsAsyncFunction, "Async function"},
    {&v8::Value::IsRegExp, "RegExp"},
    {&v8::Value::IsDate, "Date"},
    {&v8::Value::IsNumber, "Number"},
    {&v8::Value::IsBoolean, "Boolean"},
    {&v8::Value::IsBigInt, "bigint"},
    {&v8::Value::IsArray, "array"},
    {&v8::Value::IsFunction, "function"},
    {&v8::Value::IsSymbol, "symbol"},
    {&v8::Value::IsString, "string"},
    {&v8::Value::IsNull, "null"},
    {&v8::Value::IsUndefined, "undefined"},
}};

// Builds script values from JSON inside the caller's isolate and context; the handles it returns
// belong to the caller's handle scope.
class JsonToScript {
 public:
  JsonToScript(v8::Isolate* isolate, v8::Local<v8::Context> context)
      : isolate_(isolate), context_(context) {}

  std::expected<v8::Local<v8::Value>, std::string> convert(const nlohmann::ordered_json& json,
                                                           std::size_t depth) {
    using Type = nlohmann::ordered_json::value_t;
    switch (json.type()) {
      case Type::null:
        return v8::Null(isolate_).As<v8::Value>();
      case Type::boolean:
        return v8::Boolean::New(isolate_, json.get<bool>()).As<v8::Value>();
      case Type::number_integer: {
        // 9007199254740991 stays a Number, while 9007199254740992 and -9007199254740992 become
        // BigInts, so no integer is silently rounded.
        const auto value = json.get<std::int64_t>();
        if (value >= -kMaxSafeInteger && value <= kMaxSafeInteger) {
          return v8::Number::New(isolate_, static_cast<double>(value)).As<v8::Value>();
        }
        return v8::BigInt::New(isolate_, value).As<v8::Value>();
      }
      case Type::number_unsigned: {
        const auto value = json.get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(kMaxSafeInteger)) {
          return v8::Number::New(isolate_, static_cast<double>(value)).As<v8::Value>();
        }
        // Unsigned values above 2^53 - 1, up to 2^64 - 1, become BigInts without a sign flip.
        return v8::BigInt::NewFromUnsigned(isolate_, value).As<v8::Value>();
      }
      case Type::number_float:
        return v8::Number::New(isolate_, json.get<double>()).As<v8::Value>();
      case Type::string: {
        v8::Local<v8::String> text;
        // The only failure here is a string longer than the engine allows.
        if (!make_script_string(isolate_, json.get_ref<const std::string&>()).ToLocal(&text)) {
          return std::unexpected(fmt::format("{}: string exceeds the maximum length", kConverter));
        }
        return text.As<v8::Value>();
      }
      case Type::array:
      case Type::object:
        // The root container gets depth 1 and is refused when depth exceeds 1000, so 1000 levels
        // pass. That matches the reading direction.
        return convert_container(json, depth + 1);
      // Binary data and discarded values have no script form; they fall through to the unsupported
      // error.
      case Type::binary:
      case Type::discarded:
        break;
    }
    return std::unexpected(fmt::format("{}: unsupported JSON value", kConverter));
  }

 private:
  std::expected<v8::Local<v8::Value>, std::string> convert_container(
      const nlohmann::ordered_json& json, std::size_t depth) {
    if (depth > kMaxValueDepth) {
      return std::unexpected(depth_limit_text());
    }
    // Once the run is being terminated, building stops with an error rather than allocating more
    // containers.
    if (isolate_->IsExecutionTerminating()) {
      return std::unexpected(fmt::format("{}: execution is terminating", kConverter));
    }
    // Only the finished container leaves this scope; handles for the elements built inside are
    // released when it closes.
    v8::EscapableHandleScope scope(isolate_);
    v8::Local<v8::Object> container;
    if (json.is_array()) {
      // The array is created at its final length and then filled index by index.
      container = v8::Array::New(isolate_, static_cast<int>(json.size()));
    } else {
      // A null prototype means no inherited members such as toString show up next to the
      // document's own keys.
      container = v8::Object::New(isolate_, v8::Null(isolate_), nullptr, nullptr, 0);
    }
    std::uint32_t index = 0;
    // index is only used for arrays. Iteration follows ordered_json's insertion order, which keeps
    // the document's member order.
    for (auto it = json.begin(); it != json.end(); ++it, ++index) {
      auto element = convert(*it, depth);
      // The first failing element ends the walk and its error is returned; the partly built
      // container is dropped.
      if (!element) return element;
      bool stored = false;
      if (json.is_array()) {
        // FromMaybe(false) turns an empty result, an exception in the engine, into a plain
        // failure.
        stored = container->CreateDataProperty(context_, index, *element).FromMaybe(false);
      } else {
        v8::Local<v8::String> key;
        stored = make_script_string(isolate_, it.key()).ToLocal(&key) &&
                 container->CreateDataProperty(context_, key, *element).FromMaybe(false);
      }
      if (!stored) return std::unexpected(fmt::format("{}: failed to store a member", kConverter));
    }
    // Escape hands the container to the caller's scope; without it the handle would die with this
    // scope.
    return scope.Escape(container).As<v8::Value>();
  }

  v8::Isolate* isolate_;
  v8::Local<v8::Context> context_;
};

}  // namespace

// Specific tests come first: an Int32Array also passes IsTypedArray and IsArrayBufferView but is
// named "Int32Array". A plain object, or a Number wrapper object, matches nothing and gives
// "unknown".
std::string_view script_type_name(v8::Local<v8::Value> value) {
  for (const auto& [test, name] : kTypeTests) {
    // Calls the predicate through its member pointer on the Value.
    if ((*value->*test)()) return name;
  }
  return "unknown";
}

// A number where a string was wanted gives "script value converter: invalid type; expected:
// string, got: Number".
std::string conversion_mismatch_text(std::string_view expected, v8::Local<v8::Value> value) {
  return fmt::format("{}: invalid type; expected: {}, got: {}", kConverter, expected,
                     script_type_name(value));
}

std::string unsupported_type_text() { return fmt::format("{}: unsupported type", kConverter); }

std::string depth_limit_text() {
  return fmt::format("{}: nesting exceeds the depth limit of {}", kConverter, kMaxValueDepth);
}

std::string script_string_to_utf8(v8::Isolate* isolate, v8::Local<v8::String> text) {
  // The buffer is sized by Utf8Length first and then filled without a terminator, so the string
  // holds exactly the encoded bytes.
  std::string out(static_cast<std::size_t>(text->Utf8Length(isolate)), '\0');
  text->WriteUtf8(isolate, out.data(), static_cast<int>(out.size()), nullptr,
                  v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8);
  return out;
}

v8::MaybeLocal<v8::String> make_script_string(v8::Isolate* isolate, std::string_view text) {
  // Checked before the int cast so oversize text gives an empty result instead of a wrapped
  // length. The byte count is at least the UTF-16 count the limit is measured in.
  if (text.size() > static_cast<std::size_t>(v8::String::kMaxLength)) return {};
  return v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()));
}

v8::Local<v8::String> script_literal(v8::Isolate* isolate, std::string_view text) {
  // ToLocalChecked ends the process if creation fails; it is only for short fixed texts.
  return make_script_string(isolate, text).ToLocalChecked();
}

// Conversion starts at depth 0; the first container gets depth 1.
std::expected<v8::Local<v8::Value>, std::string> json_to_script_value(
    v8::Isolate* isolate, v8::Local<v8::Context> context, const nlohmann::ordered_json& json) {
  return JsonToScript(isolate, context).convert(json, 0);
}

}  // namespace kelvo::mcp::process_files_with_script
