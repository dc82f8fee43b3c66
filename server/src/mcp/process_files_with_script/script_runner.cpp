/*
 * Runs one script request with the Excel session's calculation switched to manual. It reads the
 * current mode, switches to manual, then places a guard that puts the saved mode back on every
 * return path. Under the guard it builds the allow-list from the request's files, packs it with
 * the session, workbook and worker into a ScriptRuntimeState, and hands that to
 * run_script_program. The public entry turns any ScriptError into Failure text.
 */
#include "mcp/process_files_with_script/script_runner.hpp"

#include <utility>

#include <fmt/format.h>

#include "mcp/process_files_with_script/allow_list.hpp"
#include "mcp/process_files_with_script/calculation_mode_guard.hpp"

namespace kelvo::mcp::process_files_with_script {

namespace {

// Tags a worker failure as an ExcelError so it reaches the caller the same way script errors do.
ScriptError excel_error(std::string message) {
  return {ScriptErrorKind::ExcelError, std::move(message)};
}

std::expected<std::string, ScriptError> run_with_manual_calculation(
    const std::shared_ptr<const ExcelWorkerHandle>& excel_worker,
    ProcessFilesWithScriptRequest request, const ScriptLimits& limits) {
  // Read before switching so the guard can restore exactly this value; if this fails, nothing has
  // been touched yet.
  const auto mode = excel_worker->get_calculation(request.session_id);
  if (!mode) {
    return std::unexpected(
        excel_error(fmt::format("failed to get calculation mode: {}", mode.error())));
  }
  // No guard exists when this fails, so no restore is attempted.
  if (auto manual = excel_worker->set_calculation(request.session_id, kCalculationManual);
      !manual) {
    return std::unexpected(
        excel_error(fmt::format("failed to disable calculation: {}", manual.error())));
  }
  // Destroyed last, after the engine: every way out restores the saved mode.
  const CalculationModeGuard guard(request.session_id, excel_worker, *mode);
  // Built after the guard, so a rejected file list still gets calculation restored.
  auto allow_list = build_allow_list(request.files);
  if (!allow_list) return std::unexpected(std::move(allow_list.error()));
  ScriptRuntimeState state{
      .allow_list = std::move(*allow_list),
      .session_id = request.session_id,
      .workbook_id = std::move(request.workbook_id),
      .excel_worker = excel_worker,
  };
  // request.script is still intact here: only workbook_id was moved out of the request.
  return run_script_program(std::move(state), request.script, limits);
}

}  // namespace

Outcome<std::string> run_process_files_script(
    std::shared_ptr<const ExcelWorkerHandle> excel_worker, ProcessFilesWithScriptRequest request,
    const ScriptLimits& limits) {
  // The shared worker handle stays owned by this frame for the whole run, because the helper only
  // borrows it.
  auto outcome = run_with_manual_calculation(excel_worker, std::move(request), limits);
  if (!outcome) return Failure(outcome.error().text());
  return std::move(*outcome);
}

}  // namespace kelvo::mcp::process_files_with_script
