/*
 * Turns a script value into a json::Value tree by recursion. TreeBuilder::convert sorts values by
 * type: primitives become leaves at once, strings go through read_text, and byte buffers are
 * copied. Arrays, Maps and other objects go to builders that call convert again one level deeper.
 * A failure travels back up unchanged. It is either refused, with a TypeError text, or pending,
 * when a V8 call came back empty because the engine already holds an exception. Each loop step
 * opens its own HandleScope, so large containers don't pile up handles.
 */
#include "mcp/process_files_with_script/script_tree.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include "mcp/process_files_with_script/script_values.hpp"

namespace kelvo::mcp::process_files_with_script {

namespace {

// Int32 is tested before Uint32, so 7 becomes uint64 7 and -5 becomes int64 -5. 3000000000 passes
// only IsUint32 and becomes uint64. Values such as 1.5 or 2^40 fall through to a double.
json::Value number_tree(v8::Local<v8::Value> value) {
  if (value->IsInt32()) {
    const std::int32_t n = value.As<v8::Int32>()->Value();
    // Non-negative integers take the unsigned kind, as parsed JSON text does.
    if (n >= 0) return static_cast<std::uint64_t>(n);
    return static_cast<std::int64_t>(n);
  }
  if (value->IsUint32()) return static_cast<std::uint64_t>(value.As<v8::Uint32>()->Value());
  return value.As<v8::Number>()->Value();
}

// A view copies only its own window: a Uint8Array over bytes 4..8 of a buffer yields 4 bytes. A
// bare ArrayBuffer copies its whole backing store.
json::Value bytes_tree(v8::Local<v8::Value> value) {
  std::vector<std::uint8_t> bytes;
  if (value->IsArrayBufferView()) {
    const auto view = value.As<v8::ArrayBufferView>();
    bytes.resize(view->ByteLength());
    view->CopyContents(bytes.data(), bytes.size());
  } else {
    const auto store = value.As<v8::ArrayBuffer>()->GetBackingStore();
    const auto* data = static_cast<const std::uint8_t*>(store->Data());
    bytes.assign(data, data + store->ByteLength());
  }
  return json::Value::binary(std::move(bytes));
}

class TreeBuilder {
 public:
  TreeBuilder(v8::Isolate* isolate, v8::Local<v8::Context> context)
      : isolate_(isolate), context_(context) {}

  // The order of checks matters. String objects are caught by read_text before the generic object
  // path. Only containers reach the depth check, so leaves never count toward the limit.
  ReadOutcome<json::Value> convert(v8::Local<v8::Value> value, std::size_t depth) {
    if (value->IsNullOrUndefined()) return nullptr;
    if (value->IsBoolean()) return value->IsTrue();
    if (value->IsNumber()) return number_tree(value);
    if (auto text = read_text(isolate_, context_, value)) {
      if (!*text) return std::unexpected(std::move(text->error()));
      return std::move(**text);
    }
    if (value->IsBigInt() || value->IsSymbol()) return refused(unsupported_type_text());
    if (value->IsArrayBuffer() || value->IsArrayBufferView()) return bytes_tree(value);
    // The root container is checked at depth 0 and its children at 1, so 1000 nested levels pass
    // and the 1001st is refused. A cyclic object recurses until it hits this.
    if (depth >= kMaxValueDepth) return refused(depth_limit_text());
    // The result holds no V8 handles, so everything made while walking this container can be freed
    // on return.
    v8::HandleScope scope(isolate_);
    if (value->IsArray()) return array_tree(value.As<v8::Array>(), depth + 1);
    if (value->IsMap()) return map_tree(value.As<v8::Map>(), depth + 1);
    return object_tree(value.As<v8::Object>(), depth + 1);
  }

 private:
  // Get may run a getter or proxy trap; an empty result means an exception is now pending. A hole
  // reads as undefined, which convert turns into null, so positions are kept.
  ReadOutcome<json::Value> array_tree(v8::Local<v8::Array> array, std::size_t depth) {
    json::Value tree = json::Value::array();
    const std::uint32_t length = array->Length();
    for (std::uint32_t index = 0; index < length; ++index) {
      v8::HandleScope scope(isolate_);
      v8::Local<v8::Value> element;
      if (!array->Get(context_, index).ToLocal(&element)) return pending();
      auto converted = convert(element, depth);
      if (!converted) return converted;
      tree.push_back(std::move(*converted));
    }
    return tree;
  }

  // Entries come as key, value, key, value, ...
  ReadOutcome<json::Value> map_tree(v8::Local<v8::Map> map, std::size_t depth) {
    json::Value tree = json::Value::object();
    const auto entries = map->AsArray();
    // The bound check also stops a trailing key that has no value.
    for (std::uint32_t index = 0; index + 1 < entries->Length(); index += 2) {
      v8::HandleScope scope(isolate_);
      v8::Local<v8::Value> key;
      v8::Local<v8::Value> element;
      if (!entries->Get(context_, index).ToLocal(&key) ||
          !entries->Get(context_, index + 1).ToLocal(&element)) {
        return pending();
      }
      // A Map with key 1 is refused as "expected: string, got: Number".
      if (!key->IsString()) return refused(conversion_mismatch_text("string", key));
      if (auto stored = member(tree, script_string_to_utf8(isolate_, key.As<v8::String>()),
                               element, depth);
          !stored) {
        return std::unexpected(std::move(stored.error()));
      }
    }
    return tree;
  }

  // Symbol keys are skipped and integer keys arrive as strings, so {1: 'a'} yields member "1". On
  // a proxy, listing keys can run a trap and throw.
  ReadOutcome<json::Value> object_tree(v8::Local<v8::Object> object, std::size_t depth) {
    v8::Local<v8::Array> keys;
    if (!object
             ->GetOwnPropertyNames(context_,
                                   static_cast<v8::PropertyFilter>(v8::ONLY_ENUMERABLE |
                                                                   v8::SKIP_SYMBOLS),
                                   v8::KeyConversionMode::kConvertToString)
             .ToLocal(&keys)) {
      return pending();
    }
    json::Value tree = json::Value::object();
    for (std::uint32_t index = 0; index < keys->Length(); ++index) {
      v8::HandleScope scope(isolate_);
      v8::Local<v8::Value> key;
      v8::Local<v8::Value> element;
      if (!keys->Get(context_, index).ToLocal(&key) ||
          !object->Get(context_, key).ToLocal(&element)) {
        return pending();
      }
      // The cast relies on kConvertToString having made every key a string.
      if (auto stored = member(tree, script_string_to_utf8(isolate_, key.As<v8::String>()),
                               element, depth);
          !stored) {
        return std::unexpected(std::move(stored.error()));
      }
    }
    return tree;
  }

  // An undefined member counts as absent.
  ReadOutcome<void> member(json::Value& tree, std::string key, v8::Local<v8::Value> element,
                           std::size_t depth) {
    if (element->IsUndefined()) return {};
    auto converted = convert(element, depth);
    if (!converted) return std::unexpected(std::move(converted.error()));
    tree[std::move(key)] = std::move(*converted);
    return {};
  }

  v8::Isolate* isolate_;
  v8::Local<v8::Context> context_;
};

}  // namespace

// A primitive string is read directly with no script code running. A String object goes through
// ToString, which can throw and then yields pending.
std::optional<ReadOutcome<std::string>> read_text(v8::Isolate* isolate,
                                                  v8::Local<v8::Context> context,
                                                  v8::Local<v8::Value> value) {
  if (value->IsString()) return script_string_to_utf8(isolate, value.As<v8::String>());
  if (!value->IsStringObject()) return std::nullopt;
  v8::Local<v8::String> text;
  if (!value->ToString(context).ToLocal(&text)) return pending();
  return script_string_to_utf8(isolate, text);
}

ReadOutcome<json::Value> script_value_to_tree(v8::Isolate* isolate,
                                              v8::Local<v8::Context> context,
                                              v8::Local<v8::Value> value) {
  return TreeBuilder(isolate, context).convert(value, 0);
}

}  // namespace kelvo::mcp::process_files_with_script
