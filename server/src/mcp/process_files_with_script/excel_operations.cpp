// The host operations behind the script's `excel` object. Every command goes to the run's
// session and workbook; the script cannot name others.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "mcp/process_files_with_script/host_operations.hpp"
#include "mcp/process_files_with_script/script_arguments.hpp"
#include "mcp/server/seed_grid.hpp"

namespace kelvo::mcp::process_files_with_script {

namespace {

// Stands for the argument of an operation that reads none.
struct NoArguments {};

// "{method} failed: {worker's text}".
Outcome<void> failed_as(std::string_view what, Outcome<void> done) {
  // A failure gets the method name as prefix, e.g. "setCellValue failed: " followed by the
  // worker's text; success passes through unchanged.
  if (!done) return Failure(fmt::format("{} failed: {}", what, done.error()));
  return done;
}

// Every operation reaches Excel through the worker held in the run's state.
const ExcelWorkerHandle& excel(const ScriptRuntimeState& state) { return *state.excel_worker; }

// The session and workbook always come from the run's state; only sheet, cell and value come from
// the script's argument.
Outcome<void> set_cell_value(const ScriptRuntimeState& state, SetCellValueArgs args) {
  return failed_as("setCellValue",
                   excel(state).edit_sheet(state.session_id, state.workbook_id,
                                           std::move(args.sheet_name), std::move(args.cell),
                                           std::move(args.value)));
}

Outcome<void> create_sheets(const ScriptRuntimeState& state, CreateSheetsArgs args) {
  return failed_as("createSheets", excel(state).create_sheets(state.session_id, state.workbook_id,
                                                              std::move(args.names)));
}

Outcome<void> modify_sheet(const ScriptRuntimeState& state, ModifySheetArgs args) {
  return failed_as("modifySheet",
                   excel(state).modify_sheet(state.session_id, state.workbook_id,
                                             std::move(args.sheet_name), std::move(args.new_name),
                                             args.new_position));
}

Outcome<void> delete_sheet(const ScriptRuntimeState& state, DeleteSheetArgs args) {
  // A script that omits force gets false.
  return failed_as("deleteSheet",
                   excel(state).delete_sheet(state.session_id, state.workbook_id,
                                             std::move(args.sheet_name), args.force.value_or(false)));
}

Outcome<void> auto_fit(const ScriptRuntimeState& state, AutoFitArgs args) {
  return failed_as("autoFit", excel(state).auto_fit(state.session_id, state.workbook_id,
                                                    std::move(args.sheet_name),
                                                    std::move(args.range_ref)));
}

Outcome<void> set_dimensions(const ScriptRuntimeState& state, SetDimensionsArgs args) {
  return failed_as("setDimensions",
                   excel(state).set_dimensions(state.session_id, state.workbook_id,
                                               std::move(args.sheet_name),
                                               std::move(args.dimension), args.index, args.size));
}

// Taking NoArguments lets this share run_operation, which then reads nothing from the call.
Outcome<void> recalculate_workbook(const ScriptRuntimeState& state, NoArguments) {
  return failed_as("recalculateWorkbook",
                   excel(state).recalculate_workbook(state.session_id, state.workbook_id));
}

// One edit of editSheet on the request's sheet.
Outcome<void> edit(const ScriptRuntimeState& state, const std::string& sheet_name,
                   const EditSheetOperation::CopyFromRange& copy) {
  // The target sheet is the request's sheet; the source sheet comes from the edit itself.
  return failed_as("editSheet copy_from_range",
                   excel(state).copy_range(state.session_id, state.workbook_id, sheet_name,
                                           copy.to_range, copy.from_sheet_name, copy.from_range));
}

Outcome<void> edit(const ScriptRuntimeState& state, const std::string& sheet_name,
                   const EditSheetOperation::CutFromRange& cut) {
  return failed_as("editSheet cut_from_range",
                   excel(state).cut_range(state.session_id, state.workbook_id, sheet_name,
                                          cut.to_range, cut.from_sheet_name, cut.from_range));
}

Outcome<void> edit(const ScriptRuntimeState& state, const std::string& sheet_name,
                   const EditSheetOperation::Clear& clear) {
  return failed_as("editSheet clear", excel(state).clear_range(state.session_id, state.workbook_id,
                                                               sheet_name, clear.to_range));
}

Outcome<void> edit(const ScriptRuntimeState& state, const std::string& sheet_name,
                   const EditSheetOperation::Seed& seed) {
  // The grid is built on the host before any command, so a seed whose rows do not fit its range
  // sends nothing for this edit.
  auto grid = server::seed_grid(seed.to_range, seed.rows);
  // The range parser's text and the size mismatch carry no prefix.
  if (!grid) return Failure(server::seed_error_text(grid.error(), "seed grid"));
  return failed_as("editSheet seed",
                   excel(state).set_range_values(state.session_id, state.workbook_id, sheet_name,
                                                 seed.to_range, std::move(*grid)));
}

// Every edit is read before the first is sent; the first failure ends the call and the
// edits before it stay applied.
Outcome<void> edit_sheet(const ScriptRuntimeState& state, EditSheetOperationRequest args) {
  // An empty list is refused before anything reaches Excel.
  if (args.operations.empty()) return Failure("editSheet requires at least one operation");
  for (const EditSheetOperation& operation : args.operations) {
    // std::visit picks the edit overload matching the alternative held: copy, cut, clear or seed.
    const Outcome<void> done = std::visit(
        [&](const auto& alternative) { return edit(state, args.sheet_name, alternative); },
        operation.data);
    // The edits already sent are not undone; the script sees only this failure.
    if (!done) return done;
  }
  return {};
}

template <typename Args>
ReadOutcome<Args> read_argument(const v8::FunctionCallbackInfo<v8::Value>& call) {
  // For NoArguments the call's arguments are never looked at, so recalculateWorkbook ignores
  // whatever the script passes.
  if constexpr (std::is_same_v<Args, NoArguments>) {
    return NoArguments{};
  } else {
    auto* isolate = call.GetIsolate();
    // A missing argument reads as undefined, and from_script_value decides whether that is
    // acceptable for Args.
    return from_script_value<Args>(isolate, isolate->GetCurrentContext(), call[0]);
  }
}

// The frame of every operation: read the argument with the clock running (it may run the
// script's getters), then work with the clock stopped.
template <typename Args>
void run_operation(const v8::FunctionCallbackInfo<v8::Value>& call,
                   const ScriptRuntimeState& state, ScriptClock& clock,
                   Outcome<void> (*work)(const ScriptRuntimeState&, Args)) {
  auto* isolate = call.GetIsolate();
  // Reading happens before the pause because converting the argument may run the script's getters,
  // which must count against the time limit.
  auto args = read_argument<Args>(call);
  if (!args) {
    // Without a message the engine already holds the exception to pass on.
    if (args.error().message) throw_type_error(isolate, *args.error().message);
    // Returning leaves any pending exception for the engine to raise in the script.
    return;
  }
  Outcome<void> done;
  {
    // The scope ends the pause before the result is thrown or returned, so the clock runs again
    // once control goes back to the script.
    ClockPause paused(clock);
    done = work(state, std::move(*args));
  }
  if (!done) {
    // Every worker failure is thrown as an ExcelError, whose text becomes the message of a plain
    // Error.
    return throw_script_error(isolate,
                              ScriptError{ScriptErrorKind::ExcelError, std::move(done.error())});
  }
  // A successful operation gives the script null.
  call.GetReturnValue().SetNull();
}

}  // namespace

// Args is deduced from the work function's second parameter, so each operation's argument type is
// fixed by the function passed here.
void op_process_files_excel_set_cell_value(const v8::FunctionCallbackInfo<v8::Value>& call,
                                           const ScriptRuntimeState& state, ScriptClock& clock) {
  run_operation(call, state, clock, &set_cell_value);
}

void op_process_files_excel_edit_sheet(const v8::FunctionCallbackInfo<v8::Value>& call,
                                       const ScriptRuntimeState& state, ScriptClock& clock) {
  run_operation(call, state, clock, &edit_sheet);
}

void op_process_files_excel_create_sheets(const v8::FunctionCallbackInfo<v8::Value>& call,
                                          const ScriptRuntimeState& state, ScriptClock& clock) {
  run_operation(call, state, clock, &create_sheets);
}

void op_process_files_excel_modify_sheet(const v8::FunctionCallbackInfo<v8::Value>& call,
                                         const ScriptRuntimeState& state, ScriptClock& clock) {
  run_operation(call, state, clock, &modify_sheet);
}

void op_process_files_excel_delete_sheet(const v8::FunctionCallbackInfo<v8::Value>& call,
                                         const ScriptRuntimeState& state, ScriptClock& clock) {
  run_operation(call, state, clock, &delete_sheet);
}

void op_process_files_excel_auto_fit(const v8::FunctionCallbackInfo<v8::Value>& call,
                                     const ScriptRuntimeState& state, ScriptClock& clock) {
  run_operation(call, state, clock, &auto_fit);
}

void op_process_files_excel_set_dimensions(const v8::FunctionCallbackInfo<v8::Value>& call,
                                           const ScriptRuntimeState& state, ScriptClock& clock) {
  run_operation(call, state, clock, &set_dimensions);
}

void op_process_files_excel_recalculate_workbook(const v8::FunctionCallbackInfo<v8::Value>& call,
                                                 const ScriptRuntimeState& state,
                                                 ScriptClock& clock) {
  run_operation(call, state, clock, &recalculate_workbook);
}

}  // namespace kelvo::mcp::process_files_with_script
