#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "excel_backend.hpp"
#include "lib/channel.hpp"
#include "lib/outcome.hpp"

namespace kelvo {

// One command for the worker: it owns the operation's arguments and the sending end of its
// one-shot reply channel, calls the operation on the backend and sends the result back.
using ExcelCommand = std::move_only_function<void(ExcelBackend&)>;

// Builds the worker's backend; called once, on the worker thread.
using ExcelBackendFactory = std::function<Outcome<std::unique_ptr<ExcelBackend>>()>;

// The sending side of the worker's command channel. Every function sends one command and
// blocks until its reply arrives; any thread may call them, several at once. Once the worker
// is gone each call fails with "Failed to send {command} command: sending on a closed channel".
class ExcelWorkerHandle {
 public:
  using OptionalText = std::optional<std::string>;

  explicit ExcelWorkerHandle(Sender<ExcelCommand> commands) : commands_(std::move(commands)) {}

  Outcome<std::vector<ExcelSessionInfo>> list_sessions() const;
  Outcome<std::string> new_excel_session() const;
  Outcome<std::string> new_workbook(OptionalText session_id) const;
  Outcome<void> open_excel_file(OptionalText session_id, std::string file_path) const;
  Outcome<std::vector<SheetSummary>> list_sheets(OptionalText session_id,
                                                 std::string workbook_name) const;
  Outcome<void> create_sheets(OptionalText session_id, std::string workbook_name,
                              std::vector<std::string> names) const;
  Outcome<void> modify_sheet(OptionalText session_id, std::string workbook_name,
                             std::string sheet_name, OptionalText new_name,
                             std::optional<std::int32_t> new_position) const;
  Outcome<void> delete_sheet(OptionalText session_id, std::string workbook_name,
                             std::string sheet_name, bool force) const;
  Outcome<void> edit_sheet(OptionalText session_id, std::string workbook_name,
                           std::string sheet_name, std::string cell, CellValue value) const;
  Outcome<void> set_range_values(OptionalText session_id, std::string workbook_name,
                                 std::string sheet_name, std::string range, CellRows rows) const;
  Outcome<void> auto_fit(OptionalText session_id, std::string workbook_name,
                         std::string sheet_name, OptionalText range_ref) const;
  Outcome<void> set_dimensions(OptionalText session_id, std::string workbook_name,
                               std::string sheet_name, std::string dimension, std::int32_t index,
                               double size) const;
  Outcome<CalculationMode> get_calculation(OptionalText session_id) const;
  Outcome<void> set_calculation(OptionalText session_id, CalculationMode mode) const;
  Outcome<void> recalculate_workbook(OptionalText session_id, std::string workbook_name) const;
  Outcome<void> save_copy_as(OptionalText session_id, std::string workbook_name,
                             std::string file_path) const;
  Outcome<void> set_cell_styles(OptionalText session_id, std::string workbook_name,
                                std::string sheet_name, std::string range,
                                CellStylePatch style) const;
  Outcome<void> conditional_format(OptionalText session_id, std::string workbook_name,
                                   std::string sheet_name,
                                   ConditionalFormatOperation operation) const;
  Outcome<void> manage_name(OptionalText session_id, std::string workbook_name,
                            std::string action, std::string name, OptionalText refers_to) const;
  Outcome<void> insert_delete(OptionalText session_id, std::string workbook_name,
                              std::string sheet_name, std::string range,
                              std::string operation) const;
  Outcome<ReadSheetSliceResult> read_sheet_slice(OptionalText session_id,
                                                 std::string workbook_name,
                                                 ReadSheetSliceKind kind,
                                                 std::vector<ReadSheetRangesEntry> sheets) const;
  Outcome<void> copy_range(OptionalText session_id, std::string workbook_name,
                           std::string sheet_name, std::string to_range,
                           OptionalText from_sheet_name, std::string from_range) const;
  Outcome<void> cut_range(OptionalText session_id, std::string workbook_name,
                          std::string sheet_name, std::string to_range,
                          OptionalText from_sheet_name, std::string from_range) const;
  Outcome<void> copy_between_sheets(OptionalText session_id, std::string source_workbook_name,
                                    std::string source_range,
                                    std::string destination_workbook_name,
                                    std::string destination_range) const;
  Outcome<void> clear_range(OptionalText session_id, std::string workbook_name,
                            std::string sheet_name, std::string range) const;

 private:
  template <typename Result, typename... Params, typename... Args>
  Outcome<Result> call(const char* command, Outcome<Result> (ExcelBackend::*operation)(Params...),
                       Args... args) const;

  Sender<ExcelCommand> commands_;
};

// Starts the worker thread with the COM (true) or in-memory (false) backend and waits until
// the backend exists. Gives the handle, or the backend's error text.
Outcome<ExcelWorkerHandle> start_excel_worker(bool use_com);

// As start_excel_worker, with the backend built by make_backend on the worker thread.
Outcome<ExcelWorkerHandle> start_excel_worker_with(ExcelBackendFactory make_backend);

// The worker thread's body: builds the backend, reports start-up, then runs commands one at a
// time in arrival order until every handle is gone, and destroys the backend on this thread.
// An exception escaping an operation ends the worker: its command is released unanswered and
// later sends fail.
void run_excel_worker(Sender<Outcome<void>> startup, Receiver<ExcelCommand> commands,
                      ExcelBackendFactory make_backend);

}  // namespace kelvo
