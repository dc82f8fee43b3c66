// The host operations behind the script's `files` object.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "lib/text/unicode.hpp"
#include "mcp/process_files_with_script/allow_list.hpp"
#include "mcp/process_files_with_script/host_operations.hpp"
#include "mcp/process_files_with_script/script_values.hpp"

namespace kelvo::mcp::process_files_with_script {

namespace {

// The TypeError text used whenever a result cannot become an engine string.
constexpr std::string_view kStringTooLong =
    "failed to allocate string; buffer exceeds maximum length";
// The UTF-8 encoding of U+FEFF.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Only a plain string names a path; anything else counts as the empty path.
std::string path_argument(const v8::FunctionCallbackInfo<v8::Value>& call) {
  // A number or a String wrapper object thus becomes "", which fails canonicalisation in
  // open_allowlisted like any bad path.
  if (!call[0]->IsString()) return {};
  return script_string_to_utf8(call.GetIsolate(), call[0].As<v8::String>());
}

// The parser's own text without its "[json.exception...] " tag.
std::string parse_error_text(const nlohmann::json::parse_error& error) {
  std::string_view text = error.what();
  if (const auto tag_end = text.find("] "); text.starts_with('[') && tag_end != text.npos) {
    text.remove_prefix(tag_end + 2);
  }
  return std::string(text);
}

std::expected<nlohmann::ordered_json, ScriptError> parse_json_document(std::string_view path,
                                                                       const std::string& text) {
  const auto fail = [&](std::string_view reason) {
    return std::unexpected(ScriptError{
        ScriptErrorKind::SerializationError,
        fmt::format("failed to parse JSON in '{}': {}", text::to_lossy_utf8(path), reason)});
  };
  // The parser would skip a byte-order mark silently; a document must not start with one.
  if (text.starts_with(kByteOrderMark)) {
    // The message mimics the parser's own position format for the same spot.
    return fail("byte-order mark before the value at line 1, column 1");
  }
  try {
    // ordered_json keeps the document's key order, so the script's objects list keys as the file
    // does.
    return nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    return fail(parse_error_text(error));
  }
}

}  // namespace

void op_process_files_list_files(const v8::FunctionCallbackInfo<v8::Value>& call,
                                 const ScriptRuntimeState& state, ScriptClock& clock) {
  // The whole operation runs paused: it reads no argument, so no script code can run inside it.
  ClockPause paused(clock);
  auto* isolate = call.GetIsolate();
  std::vector<v8::Local<v8::Value>> names;
  names.reserve(state.allow_list.files.size());
  for (const auto& file : state.allow_list.files) {
    v8::Local<v8::String> name;
    // One name that cannot become a string ends the call with a TypeError and no array.
    if (!make_script_string(isolate, file).ToLocal(&name)) return throw_type_error(isolate, kStringTooLong);
    names.push_back(name);
  }
  // Names come in allow-list order: first mention, each once.
  call.GetReturnValue().Set(v8::Array::New(isolate, names.data(), names.size()));
}

void op_process_files_read_text_file(const v8::FunctionCallbackInfo<v8::Value>& call,
                                     const ScriptRuntimeState& state, ScriptClock& clock) {
  ClockPause paused(clock);
  auto* isolate = call.GetIsolate();
  // path_argument calls no script code, so reading it while paused is fine.
  auto file = open_allowlisted(state.allow_list, path_argument(call));
  if (!file) return throw_script_error(isolate, file.error());
  // Checked before reading, so an oversized file is never loaded only to be refused.
  if (file->size() > static_cast<std::uint64_t>(v8::String::kMaxLength)) {
    return throw_type_error(isolate, kStringTooLong);
  }
  // Reads through the descriptor already opened and checked, without looking the path up again.
  auto text = file->read_text();
  if (!text) return throw_script_error(isolate, text.error());
  v8::Local<v8::String> result;
  // Valid UTF-8 within the size limit can still fail to become a string; that also throws the
  // length TypeError.
  if (!make_script_string(isolate, *text).ToLocal(&result)) {
    return throw_type_error(isolate, kStringTooLong);
  }
  call.GetReturnValue().Set(result);
}

void op_process_files_read_json_file(const v8::FunctionCallbackInfo<v8::Value>& call,
                                     const ScriptRuntimeState& state, ScriptClock& clock) {
  ClockPause paused(clock);
  auto* isolate = call.GetIsolate();
  // The path is kept as given so parse errors name it as the script wrote it.
  const auto path = path_argument(call);
  // Opens and reads in one step; unlike readTextFile there is no size check before reading.
  auto text = read_allowlisted_text(state.allow_list, path);
  if (!text) return throw_script_error(isolate, text.error());
  auto document = parse_json_document(path, *text);
  if (!document) return throw_script_error(isolate, document.error());
  // A document the converter cannot represent throws a TypeError with its text.
  auto value = json_to_script_value(isolate, isolate->GetCurrentContext(), *document);
  if (!value) return throw_type_error(isolate, value.error());
  call.GetReturnValue().Set(*value);
}

}  // namespace kelvo::mcp::process_files_with_script
