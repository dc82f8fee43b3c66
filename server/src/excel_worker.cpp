/*
 * Runs every ExcelBackend operation on one detached worker thread, and gives other threads a
 * handle that forwards calls to it. Each handle method packs its owned arguments and a fresh reply
 * channel into an ExcelCommand. It sends that command over the shared command channel and blocks
 * until the worker replies. start_excel_worker_with spawns the thread and waits for its start-up
 * report before it hands out the handle. run_excel_worker builds the backend on the worker thread,
 * reports, then runs commands until the channel yields none or a command throws.
 */
#include "excel_worker.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

namespace kelvo {

// The one call path of every client function: the command owns the arguments and the reply's
// sending end; the backend sees the owned values as views and const references.
template <typename Result, typename... Params, typename... Args>
Outcome<Result> ExcelWorkerHandle::call(const char* command,
                                        Outcome<Result> (ExcelBackend::*operation)(Params...),
                                        Args... args) const {
  // A new channel per call means each reply reaches only the caller that sent this command; the
  // sending half moves into the command.
  auto [reply_sender, reply_receiver] = make_channel<Outcome<Result>>();
  // The init-capture moves each argument into the lambda, so strings and grids live until the
  // command has run. owned... passes each capture as an lvalue, to which the backend's string_view
  // and const reference parameters bind.
  ExcelCommand run = [operation, reply = std::move(reply_sender),
                      ... owned = std::move(args)](ExcelBackend& backend) {
    (void)reply.send((backend.*operation)(owned...));
  };
  // If the channel refuses the command, as after the worker closed it on a throw, the command
  // never runs and the caller gets this failure without waiting.
  if (auto sent = commands_.send(std::move(run)); !sent) {
    return Failure(fmt::format("Failed to send {} command: {}", command, sent.error()));
  }
  // Blocks until the worker replies; if the command is released without a reply, as after a throw
  // in run_excel_worker, receive fails instead.
  auto reply = reply_receiver.receive();
  if (!reply) return Failure(fmt::format("Failed to receive {} response: {}", command, reply.error()));
  // Unwraps only the channel layer; the backend's own Outcome, success or failure, is returned as
  // is.
  return std::move(*reply);
}

Outcome<std::vector<ExcelSessionInfo>> ExcelWorkerHandle::list_sessions() const {
  // With no arguments, the command captures only the operation and the reply end.
  return call("list_sessions", &ExcelBackend::list_sessions);
}

Outcome<std::string> ExcelWorkerHandle::new_excel_session() const {
  return call("new_excel_session", &ExcelBackend::new_excel_session);
}

Outcome<std::string> ExcelWorkerHandle::new_workbook(OptionalText session_id) const {
  // session_id is moved into the command, and the backend reads it as a SessionId that views the
  // copy the command holds.
  return call("new_workbook", &ExcelBackend::new_workbook, std::move(session_id));
}

Outcome<void> ExcelWorkerHandle::open_excel_file(OptionalText session_id,
                                                 std::string file_path) const {
  return call("open_excel_file", &ExcelBackend::open_excel_file, std::move(session_id),
              std::move(file_path));
}

Outcome<std::vector<SheetSummary>> ExcelWorkerHandle::list_sheets(
    OptionalText session_id, std::string workbook_name) const {
  return call("list_sheets", &ExcelBackend::list_sheets, std::move(session_id),
              std::move(workbook_name));
}

Outcome<void> ExcelWorkerHandle::create_sheets(OptionalText session_id, std::string workbook_name,
                                               std::vector<std::string> names) const {
  return call("create_sheets", &ExcelBackend::create_sheets, std::move(session_id),
              std::move(workbook_name), std::move(names));
}

Outcome<void> ExcelWorkerHandle::modify_sheet(OptionalText session_id, std::string workbook_name,
                                              std::string sheet_name, OptionalText new_name,
                                              std::optional<std::int32_t> new_position) const {
  return call("modify_sheet", &ExcelBackend::modify_sheet, std::move(session_id),
              std::move(workbook_name), std::move(sheet_name), std::move(new_name), new_position);
}

Outcome<void> ExcelWorkerHandle::delete_sheet(OptionalText session_id, std::string workbook_name,
                                              std::string sheet_name, bool force) const {
  return call("delete_sheet", &ExcelBackend::delete_sheet, std::move(session_id),
              std::move(workbook_name), std::move(sheet_name), force);
}

Outcome<void> ExcelWorkerHandle::edit_sheet(OptionalText session_id, std::string workbook_name,
                                            std::string sheet_name, std::string cell,
                                            CellValue value) const {
  return call("edit_sheet", &ExcelBackend::edit_sheet, std::move(session_id),
              std::move(workbook_name), std::move(sheet_name), std::move(cell), std::move(value));
}

Outcome<void> ExcelWorkerHandle::set_range_values(OptionalText session_id,
                                                  std::string workbook_name,
                                                  std::string sheet_name, std::string range,
                                                  CellRows rows) const {
  // rows is taken by value and moved into the command, so a caller that moves its grid in avoids a
  // copy; the backend sees it as a const CellRows&.
  return call("set_range_values", &ExcelBackend::set_range_values, std::move(session_id),
              std::move(workbook_name), std::move(sheet_name), std::move(range), std::move(rows));
}

Outcome<void> ExcelWorkerHandle::auto_fit(OptionalText session_id, std::string workbook_name,
                                          std::string sheet_name, OptionalText range_ref) const {
  return call("auto_fit", &ExcelBackend::auto_fit, std::move(session_id), std::move(workbook_name),
              std::move(sheet_name), std::move(range_ref));
}

Outcome<void> ExcelWorkerHandle::set_dimensions(OptionalText session_id,
                                                std::string workbook_name, std::string sheet_name,
                                                std::string dimension, std::int32_t index,
                                                double size) const {
  return call("set_dimensions", &ExcelBackend::set_dimensions, std::move(session_id),
              std::move(workbook_name), std::move(sheet_name), std::move(dimension), index, size);
}

Outcome<CalculationMode> ExcelWorkerHandle::get_calculation(OptionalText session_id) const {
  return call("get_calculation", &ExcelBackend::get_calculation, std::move(session_id));
}

Outcome<void> ExcelWorkerHandle::set_calculation(OptionalText session_id,
                                                 CalculationMode mode) const {
  return call("set_calculation", &ExcelBackend::set_calculation, std::move(session_id), mode);
}

Outcome<void> ExcelWorkerHandle::recalculate_workbook(OptionalText session_id,
                                                      std::string workbook_name) const {
  return call("recalculate_workbook", &ExcelBackend::recalculate_workbook, std::move(session_id),
              std::move(workbook_name));
}

Outcome<void> ExcelWorkerHandle::save_copy_as(OptionalText session_id, std::string workbook_name,
                                              std::string file_path) const {
  return call("save_copy_as", &ExcelBackend::save_copy_as, std::move(session_id),
              std::move(workbook_name), std::move(file_path));
}

Outcome<void> ExcelWorkerHandle::set_cell_styles(OptionalText session_id,
                                                 std::string workbook_name,
                                                 std::string sheet_name, std::string range,
                                                 CellStylePatch style) const {
  return call("set_cell_styles", &ExcelBackend::set_cell_styles, std::move(session_id),
              std::move(workbook_name), std::move(sheet_name), std::move(range), std::move(style));
}

Outcome<void> ExcelWorkerHandle::conditional_format(OptionalText session_id,
                                                    std::string workbook_name,
                                                    std::string sheet_name,
                                                    ConditionalFormatOperation operation) const {
  return call("conditional_format", &ExcelBackend::conditional_format, std::move(session_id),
              std::move(workbook_name), std::move(sheet_name), std::move(operation));
}

Outcome<void> ExcelWorkerHandle::manage_name(OptionalText session_id, std::string workbook_name,
                                             std::string action, std::string name,
                                             OptionalText refers_to) const {
  return call("manage_name", &ExcelBackend::manage_name, std::move(session_id),
              std::move(workbook_name), std::move(action), std::move(name), std::move(refers_to));
}

Outcome<void> ExcelWorkerHandle::insert_delete(OptionalText session_id, std::string workbook_name,
                                               std::string sheet_name, std::string range,
                                               std::string operation) const {
  return call("insert_delete", &ExcelBackend::insert_delete, std::move(session_id),
              std::move(workbook_name), std::move(sheet_name), std::move(range),
              std::move(operation));
}

Outcome<ReadSheetSliceResult> ExcelWorkerHandle::read_sheet_slice(
    OptionalText session_id, std::string workbook_name, ReadSheetSliceKind kind,
    std::vector<ReadSheetRangesEntry> sheets) const {
  return call("read_sheet_slice", &ExcelBackend::read_sheet_slice, std::move(session_id),
              std::move(workbook_name), kind, std::move(sheets));
}

Outcome<void> ExcelWorkerHandle::copy_range(OptionalText session_id, std::string workbook_name,
                                            std::string sheet_name, std::string to_range,
                                            OptionalText from_sheet_name,
                                            std::string from_range) const {
  return call("copy_range", &ExcelBackend::copy_range, std::move(session_id),
              std::move(workbook_name), std::move(sheet_name), std::move(to_range),
              std::move(from_sheet_name), std::move(from_range));
}

Outcome<void> ExcelWorkerHandle::cut_range(OptionalText session_id, std::string workbook_name,
                                           std::string sheet_name, std::string to_range,
                                           OptionalText from_sheet_name,
                                           std::string from_range) const {
  return call("cut_range", &ExcelBackend::cut_range, std::move(session_id),
              std::move(workbook_name), std::move(sheet_name), std::move(to_range),
              std::move(from_sheet_name), std::move(from_range));
}

Outcome<void> ExcelWorkerHandle::copy_between_sheets(OptionalText session_id,
                                                     std::string source_workbook_name,
                                                     std::string source_range,
                                                     std::string destination_workbook_name,
                                                     std::string destination_range) const {
  return call("copy_between_sheets", &ExcelBackend::copy_between_sheets, std::move(session_id),
              std::move(source_workbook_name), std::move(source_range),
              std::move(destination_workbook_name), std::move(destination_range));
}

Outcome<void> ExcelWorkerHandle::clear_range(OptionalText session_id, std::string workbook_name,
                                             std::string sheet_name, std::string range) const {
  return call("clear_range", &ExcelBackend::clear_range, std::move(session_id),
              std::move(workbook_name), std::move(sheet_name), std::move(range));
}

Outcome<ExcelWorkerHandle> start_excel_worker(bool use_com) {
  // Passes a factory rather than a backend, so create_excel_backend runs on the worker thread, the
  // same thread that later runs every command.
  return start_excel_worker_with([use_com] { return create_excel_backend(use_com); });
}

Outcome<ExcelWorkerHandle> start_excel_worker_with(ExcelBackendFactory make_backend) {
  // Two channels: commands go to the worker for its whole life, and startup carries back one
  // report before any command is taken.
  auto [command_sender, command_receiver] = make_channel<ExcelCommand>();
  auto [startup_sender, startup_receiver] = make_channel<Outcome<void>>();
  try {
    // The detached thread is never joined; it ends when run_excel_worker returns.
    std::thread(run_excel_worker, std::move(startup_sender), std::move(command_receiver),
                std::move(make_backend))
        .detach();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
    std::abort();
  }
  // Waits for the worker's first message; receive fails if the worker returned without sending, as
  // when the factory throws.
  auto started = startup_receiver.receive();
  // There are two failure layers: either no report arrived and the channel closed, or the report
  // carries the factory's error.
  if (!started) return Failure(fmt::format("Excel worker initialization failed: {}", started.error()));
  if (!*started) return Failure(std::move(started->error()));
  // Only after a successful report does a caller get the command sender, so no command can reach a
  // backend that was never made.
  return ExcelWorkerHandle(std::move(command_sender));
}

// The backend is local to this function, so it is destroyed on the worker thread when the function
// returns.
void run_excel_worker(Sender<Outcome<void>> startup, Receiver<ExcelCommand> commands,
                      ExcelBackendFactory make_backend) {
  std::unique_ptr<ExcelBackend> backend;
  try {
    // The factory runs inside try, so an exception during construction ends the thread instead of
    // terminating the process.
    auto created = make_backend();
    if (!created) {
      (void)startup.send(Failure(std::move(created.error())));
      return;
    }
    backend = std::move(*created);
  } catch (...) {
    // Start-up sees its channel close without a report.
    return;
  }
  (void)startup.send(Outcome<void>{});

  // The loop ends when receive yields no command; the function then returns and the backend goes
  // with it.
  while (auto command = commands.receive()) {
    // An exception from a backend operation escapes the command before any reply is sent.
    try {
      (*command)(*backend);
    } catch (...) {
      // Close before the command (and its reply end) is released, so no call can slip in
      // between: the waiting caller gets the receive failure, every later one the send failure.
      commands.close();
      // After a throw the thread ends for good; handles that share this channel remain but can no
      // longer reach a worker.
      break;
    }
  }
}

}  // namespace kelvo
