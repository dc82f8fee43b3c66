#pragma once

#include <span>
#include <string>
#include <string_view>

#include <v8.h>

#include "mcp/process_files_with_script/allow_list.hpp"
#include "mcp/process_files_with_script/script_error.hpp"

namespace kelvo::mcp::process_files_with_script {

// Runs one host operation: reads its arguments from the call, sets the return value or
// throws into the script. Runs on the script's thread with the engine entered.
using HostOperationBody = void (*)(const v8::FunctionCallbackInfo<v8::Value>& call,
                                   const ScriptRuntimeState& state);

// One row of the engine extension: the operation, the script method the prelude binds to it
// and the method's parameter ("" for none). A row without a body throws a plain Error.
struct HostOperation {
  std::string_view name;
  std::string_view object;
  std::string_view method;
  std::string_view parameter;
  HostOperationBody body;
};

inline constexpr std::string_view kExtensionName = "process_files_with_script_runtime";
inline constexpr std::string_view kProgramResourceName = "process_files_with_script.js";
// The global object through which the prelude reaches the operations.
inline constexpr std::string_view kOperationTableName = "__ops";

// The 11 operations in registration order (files, then excel).
std::span<const HostOperation> host_operations();

// The prelude with the user's script inserted verbatim; the script's first line is line 20.
std::string build_script_program(std::string_view user_script);

// The Error a script sees for a failed operation: its message is the error's text.
v8::Local<v8::Value> script_error_to_js(v8::Isolate* isolate, const ScriptError& error);

// Throws an Error (or TypeError) with the message into the running script.
void throw_script_error(v8::Isolate* isolate, const ScriptError& error);
void throw_type_error(v8::Isolate* isolate, std::string_view message);

// The files.* operations.
void op_process_files_list_files(const v8::FunctionCallbackInfo<v8::Value>& call,
                                 const ScriptRuntimeState& state);
void op_process_files_read_text_file(const v8::FunctionCallbackInfo<v8::Value>& call,
                                     const ScriptRuntimeState& state);
void op_process_files_read_json_file(const v8::FunctionCallbackInfo<v8::Value>& call,
                                     const ScriptRuntimeState& state);

}  // namespace kelvo::mcp::process_files_with_script
