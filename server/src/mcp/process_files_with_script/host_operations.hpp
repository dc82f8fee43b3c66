#pragma once

#include <span>
#include <string>
#include <string_view>

#include <v8.h>

#include "mcp/process_files_with_script/script_error.hpp"
#include "mcp/process_files_with_script/script_runtime_state.hpp"

namespace kelvo::mcp::process_files_with_script {

// The clock of the run's time limit, which counts JavaScript execution only. An operation
// stops it while it works outside the script (files, Excel commands), but not while it reads
// its argument: property reads may run the script's own getters.
class ScriptClock {
 public:
  virtual void pause() = 0;
  virtual void resume() = 0;

 protected:
  ~ScriptClock() = default;
};

// Stops the clock for its lifetime.
class ClockPause {
 public:
  explicit ClockPause(ScriptClock& clock) : clock_(clock) { clock_.pause(); }
  ClockPause(const ClockPause&) = delete;
  ClockPause& operator=(const ClockPause&) = delete;
  ~ClockPause() { clock_.resume(); }

 private:
  ScriptClock& clock_;
};

// Runs one host operation: reads its arguments from the call, sets the return value or
// throws into the script. Runs on the script's thread with the engine entered.
using HostOperationBody = void (*)(const v8::FunctionCallbackInfo<v8::Value>& call,
                                   const ScriptRuntimeState& state, ScriptClock& clock);

// One row of the engine extension: the operation, the script method the prelude binds to it
// and the method's parameter ("" for none).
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

// Throws an Error (or TypeError) with the message into the running script.
void throw_error(v8::Isolate* isolate, std::string_view message);
void throw_type_error(v8::Isolate* isolate, std::string_view message);

// A failed operation: an Error whose message is the error's text.
void throw_script_error(v8::Isolate* isolate, const ScriptError& error);

// The files.* operations.
void op_process_files_list_files(const v8::FunctionCallbackInfo<v8::Value>& call,
                                 const ScriptRuntimeState& state, ScriptClock& clock);
void op_process_files_read_text_file(const v8::FunctionCallbackInfo<v8::Value>& call,
                                     const ScriptRuntimeState& state, ScriptClock& clock);
void op_process_files_read_json_file(const v8::FunctionCallbackInfo<v8::Value>& call,
                                     const ScriptRuntimeState& state, ScriptClock& clock);

// The excel.* operations: each reads its argument (a TypeError when it does not read, with
// nothing sent), sends its commands on the run's session and workbook, and gives null or
// throws the excel_error of the failure.
void op_process_files_excel_set_cell_value(const v8::FunctionCallbackInfo<v8::Value>& call,
                                           const ScriptRuntimeState& state, ScriptClock& clock);
void op_process_files_excel_edit_sheet(const v8::FunctionCallbackInfo<v8::Value>& call,
                                       const ScriptRuntimeState& state, ScriptClock& clock);
void op_process_files_excel_create_sheets(const v8::FunctionCallbackInfo<v8::Value>& call,
                                          const ScriptRuntimeState& state, ScriptClock& clock);
void op_process_files_excel_modify_sheet(const v8::FunctionCallbackInfo<v8::Value>& call,
                                         const ScriptRuntimeState& state, ScriptClock& clock);
void op_process_files_excel_delete_sheet(const v8::FunctionCallbackInfo<v8::Value>& call,
                                         const ScriptRuntimeState& state, ScriptClock& clock);
void op_process_files_excel_auto_fit(const v8::FunctionCallbackInfo<v8::Value>& call,
                                     const ScriptRuntimeState& state, ScriptClock& clock);
void op_process_files_excel_set_dimensions(const v8::FunctionCallbackInfo<v8::Value>& call,
                                           const ScriptRuntimeState& state, ScriptClock& clock);
void op_process_files_excel_recalculate_workbook(const v8::FunctionCallbackInfo<v8::Value>& call,
                                                 const ScriptRuntimeState& state,
                                                 ScriptClock& clock);

}  // namespace kelvo::mcp::process_files_with_script
