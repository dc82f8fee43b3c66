/*
 * Test doubles and call helpers for the server: a backend that records each command as text and
 * fails one chosen record, a reporter that stores crash events, and functions that push a
 * tools/call request through the server's router. The backend is built by a factory that
 * start_excel_worker_with runs, so it lives with the worker while the test reads and writes the
 * same CommandScript, and the backend takes that script's mutex for each access. ServerOver ties
 * the pieces together: its reporter and a started worker go to the server, and call_tool unwraps
 * each answer into text and an error flag.
 */
#include "server_test_support.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "lib/cell_styles_schema/codec.hpp"
#include "lib/tool_schema/cell_value_codec.hpp"
#include "lib/tool_schema/read_result_codecs.hpp"
#include "mcp/protocol/request_handling.hpp"

namespace kelvo::test {

// Hands over and empties the record list in one locked step, so the next take sees only commands
// received after this one.
std::vector<std::string> CommandScript::taken_commands() {
  std::lock_guard lock(mutex);
  return std::exchange(commands, {});
}

namespace {

// Each describe overload turns one backend argument into its text in a command record; step picks
// the overload by the argument's type.
std::string describe(std::string_view text) { return std::string(text); }
std::string describe(bool flag) { return flag ? "true" : "false"; }
// Numbers print through fmt, so -3 gives "-3" and 12.5 gives "12.5", as the expected records in
// the tests spell them.
std::string describe(std::int32_t number) { return fmt::format("{}", number); }
std::string describe(double number) { return fmt::format("{}", number); }
// A list prints as "[Q1, Q2, Q3]"; an empty list gives "[]".
std::string describe(const std::vector<std::string>& texts) { return fmt::format("[{}]", fmt::join(texts, ", ")); }
template <typename T>
std::string describe(const std::optional<T>& value) {
  // An absent value prints as "null", and a present one uses its own overload, so modify_sheet
  // with neither a new name nor a position ends in "null, null".
  return value ? describe(*value) : "null";
}
// Grids and styles as their JSON text, so that an empty cell (null) and a text stay apart.
std::string describe(const CellRows& rows) { return json::to_compact(json::to_json(rows)); }
std::string describe(const CellValue& value) { return json::to_compact(json::to_json(value)); }
std::string describe(const CellStylePatch& style) { return json::to_compact(json::to_json(style)); }
std::string describe(ReadSheetSliceKind kind) {
  // The kind's numeric value indexes slice_kind_keys, so the record shows the kind by its key,
  // such as get_values.
  return std::string(json::slice_kind_keys[static_cast<std::size_t>(kind)]);
}
std::string describe(const std::vector<ReadSheetRangesEntry>& sheets) {
  std::vector<std::string> described;
  for (const ReadSheetRangesEntry& entry : sheets) {
    // Each sheet prints as "name: [ranges]", so two sheets give "[Q1: [A1, B2], Q2: []]".
    described.push_back(fmt::format("{}: {}", entry.sheet_name, describe(entry.ranges)));
  }
  return fmt::format("[{}]", fmt::join(described, ", "));
}
// A rule by its ranges, a change or a deletion by its position.
std::string describe(const ConditionalFormatOperation& operation) {
  if (const auto* create = std::get_if<ConditionalFormatCreateItem>(&operation)) {
    return fmt::format("create {}", describe(create->ranges));
  }
  if (const auto* modify = std::get_if<ConditionalFormatModifyItem>(&operation)) {
    return fmt::format("modify {}", modify->position);
  }
  // Any operation that is neither a create nor a modify is read as the delete alternative.
  return fmt::format("delete {}", std::get<ConditionalFormatDelete>(operation).position);
}

// Each override passes its name and arguments to step. Commands with no result return step's
// outcome directly, and the others go through then, which swaps a success for a fixed value.
class ScriptedBackend : public ExcelBackend {
 public:
  explicit ScriptedBackend(std::shared_ptr<CommandScript> script) : script_(std::move(script)) {}

  // Successful answers are fixed: no sessions here, "session-9" for a new session, "Book9.xlsx"
  // for a new workbook, and automatic calculation for get_calculation.
  Outcome<std::vector<ExcelSessionInfo>> list_sessions() override {
    return then(step("list_sessions"), std::vector<ExcelSessionInfo>{});
  }
  Outcome<std::string> new_excel_session() override { return then(step("new_excel_session"), "session-9"); }
  Outcome<std::string> new_workbook(SessionId s) override { return then(step("new_workbook", s), "Book9.xlsx"); }
  Outcome<void> open_excel_file(SessionId s, std::string_view path) override {
    return step("open_excel_file", s, path);
  }
  Outcome<std::vector<SheetSummary>> list_sheets(SessionId s, std::string_view workbook) override {
    return then(step("list_sheets", s, workbook), std::vector<SheetSummary>{});
  }
  Outcome<void> create_sheets(SessionId s, std::string_view workbook, const std::vector<std::string>& names) override {
    return step("create_sheets", s, workbook, names);
  }
  Outcome<void> modify_sheet(SessionId s, std::string_view workbook, std::string_view sheet,
                             std::optional<std::string_view> new_name,
                             std::optional<std::int32_t> new_position) override {
    return step("modify_sheet", s, workbook, sheet, new_name, new_position);
  }
  Outcome<void> delete_sheet(SessionId s, std::string_view workbook, std::string_view sheet, bool force) override {
    return step("delete_sheet", s, workbook, sheet, force);
  }
  Outcome<void> edit_sheet(SessionId s, std::string_view workbook, std::string_view sheet, std::string_view cell,
                           const CellValue& value) override {
    return step("edit_sheet", s, workbook, sheet, cell, value);
  }
  Outcome<void> set_range_values(SessionId s, std::string_view workbook, std::string_view sheet,
                                 std::string_view range, const CellRows& rows) override {
    return step("set_range_values", s, workbook, sheet, range, rows);
  }
  Outcome<void> copy_range(SessionId s, std::string_view workbook, std::string_view sheet, std::string_view to,
                           std::optional<std::string_view> from_sheet, std::string_view from) override {
    return step("copy_range", s, workbook, sheet, to, from_sheet, from);
  }
  Outcome<void> cut_range(SessionId s, std::string_view workbook, std::string_view sheet, std::string_view to,
                          std::optional<std::string_view> from_sheet, std::string_view from) override {
    return step("cut_range", s, workbook, sheet, to, from_sheet, from);
  }
  Outcome<void> copy_between_sheets(SessionId s, std::string_view source_workbook, std::string_view source_range,
                                    std::string_view destination_workbook,
                                    std::string_view destination_range) override {
    return step("copy_between_sheets", s, source_workbook, source_range, destination_workbook, destination_range);
  }
  Outcome<void> clear_range(SessionId s, std::string_view workbook, std::string_view sheet,
                            std::string_view range) override {
    return step("clear_range", s, workbook, sheet, range);
  }
  Outcome<void> auto_fit(SessionId s, std::string_view workbook, std::string_view sheet,
                         std::optional<std::string_view> range_ref) override {
    return step("auto_fit", s, workbook, sheet, range_ref);
  }
  Outcome<void> set_dimensions(SessionId s, std::string_view workbook, std::string_view sheet,
                               std::string_view dimension, std::int32_t index, double size) override {
    return step("set_dimensions", s, workbook, sheet, dimension, index, size);
  }
  Outcome<CalculationMode> get_calculation(SessionId s) override {
    return then(step("get_calculation", s), kCalculationAutomatic);
  }
  Outcome<void> set_calculation(SessionId s, CalculationMode mode) override {
    return step("set_calculation", s, mode);
  }
  Outcome<void> recalculate_workbook(SessionId s, std::string_view workbook) override {
    return step("recalculate_workbook", s, workbook);
  }
  Outcome<void> save_workbook(SessionId s, std::string_view workbook) override {
    return step("save_workbook", s, workbook);
  }
  Outcome<void> save_copy_as(SessionId s, std::string_view workbook, std::string_view path) override {
    return step("save_copy_as", s, workbook, path);
  }
  Outcome<void> set_cell_styles(SessionId s, std::string_view workbook, std::string_view sheet,
                                std::string_view range, const CellStylePatch& style) override {
    return step("set_cell_styles", s, workbook, sheet, range, style);
  }
  Outcome<void> conditional_format(SessionId s, std::string_view workbook, std::string_view sheet,
                                   const ConditionalFormatOperation& operation) override {
    return step("conditional_format", s, workbook, sheet, operation);
  }
  Outcome<void> manage_name(SessionId s, std::string_view workbook, std::string_view action, std::string_view name,
                            std::optional<std::string_view> refers_to) override {
    return step("manage_name", s, workbook, action, name, refers_to);
  }
  Outcome<void> insert_delete(SessionId s, std::string_view workbook, std::string_view sheet,
                              std::string_view range, std::string_view operation) override {
    return step("insert_delete", s, workbook, sheet, range, operation);
  }
  Outcome<ReadSheetSliceResult> read_sheet_slice(SessionId s, std::string_view workbook, ReadSheetSliceKind kind,
                                                 const std::vector<ReadSheetRangesEntry>& sheets) override {
    // The read is recorded first. A scripted failure returns before any queued answer is used, so
    // that answer stays for a later read.
    if (auto done = step("read_sheet_slice", s, workbook, kind, sheets); !done) return Failure(done.error());
    // The lock is taken again because step released it on return. Answers leave the queue from the
    // front, in the order the test queued them.
    std::lock_guard lock(script_->mutex);
    // Once the queue is empty, the read answers with a result of the asked kind that holds no
    // sheets.
    if (script_->slice_answers.empty()) return empty_slice(kind);
    ReadSheetSliceResult answer = std::move(script_->slice_answers.front());
    script_->slice_answers.erase(script_->slice_answers.begin());
    return answer;
  }

 private:
  template <typename... Args>
  Outcome<void> step(std::string_view command, const Args&... args) {
    std::vector<std::string> described{describe(args)...};
    std::string record = fmt::format("{}({})", command, fmt::join(described, ", "));
    std::lock_guard lock(script_->mutex);
    const bool fails = record == script_->failing_command;
    script_->commands.push_back(std::move(record));
    if (fails) return Failure(script_->error_text);
    return {};
  }

  // A result of the asked kind without sheets.
  static ReadSheetSliceResult empty_slice(ReadSheetSliceKind kind) {
    // Built once and picked by the kind's numeric value, so the entries follow the order formula,
    // style, value, formatted value. Each call returns a copy of its entry.
    static const ReadSheetSliceResult empties[] = {
        ReadSheetSheetsResult<ReadSheetFormulaCell>{}, ReadSheetSheetsResult<ReadSheetStyleCell>{},
        ReadSheetSheetsResult<ReadSheetValueCell>{}, ReadSheetSheetsResult<ReadSheetFormattedValueCell>{}};
    return empties[static_cast<std::size_t>(kind)];
  }

  template <typename T>
  static Outcome<T> then(const Outcome<void>& done, T value) {
    if (!done) return Failure(done.error());
    return value;
  }

  std::shared_ptr<CommandScript> script_;
};

}  // namespace

// The returned backend shares ownership of the script with the test, so the test can still inspect
// it after the backend moves into the worker.
std::unique_ptr<ExcelBackend> make_scripted_backend(std::shared_ptr<CommandScript> script) {
  return std::make_unique<ScriptedBackend>(std::move(script));
}

// The hook runs before the lock is taken. It can therefore call taken_events without locking the
// non-recursive mutex twice on the same thread.
void RecordingReporter::capture(CrashEvent event) {
  if (on_capture) on_capture();
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
}

// Same hand-over as taken_commands: the stored events are returned, and the list is left empty.
std::vector<CrashEvent> RecordingReporter::taken_events() {
  std::lock_guard lock(mutex_);
  return std::exchange(events_, {});
}

// Wraps the tool and its arguments in a JSON-RPC 2.0 tools/call request with id 1 and lets the
// router judge it.
Json answer_tools_call(const mcp::server::ExcelMcpServer& server, std::string_view tool, const Json& arguments) {
  const mcp::Message request{mcp::Message::Shape::request,
                             Json{{"jsonrpc", "2.0"},
                                  {"id", 1},
                                  {"method", "tools/call"},
                                  {"params", {{"name", tool}, {"arguments", arguments}}}}};
  mcp::RequestHandling handling = mcp::answer_request(server.tool_router(), request);
  // An accepted call runs its body here, and the body's output becomes the tool-result message for
  // the request id. In every other case the handling already holds the reply, such as a protocol
  // error.
  if (auto* call = std::get_if<mcp::AcceptedToolCall>(&handling)) {
    return mcp::tool_result_message(call->id, call->body());
  }
  return std::get<Json>(std::move(handling));
}

// A reply without "result" is a refusal. ADD_FAILURE marks the test failed but lets it go on, and
// the raw reply comes back flagged as an error. Otherwise exactly one text content item is
// expected, and its text and isError flag form the answer.
ToolAnswer call_tool(const mcp::server::ExcelMcpServer& server, std::string_view tool, const Json& arguments) {
  const Json answer = answer_tools_call(server, tool, arguments);
  const auto result = answer.find("result");
  if (result == answer.end()) {
    ADD_FAILURE() << "refused: " << answer.dump();
    return {answer.dump(), true};
  }
  const Json& content = (*result)["content"];
  EXPECT_EQ(content.size(), 1u);
  EXPECT_EQ(content[0]["type"], "text");
  return {content[0]["text"].get<std::string>(), (*result)["isError"].get<bool>()};
}

// Adapts the plain factory to one returning an Outcome, as start_excel_worker_with takes. A worker
// that fails to start throws runtime_error with the worker's error text.
ExcelWorkerHandle started_worker(std::function<std::unique_ptr<ExcelBackend>()> make_backend) {
  Outcome<ExcelWorkerHandle> worker = start_excel_worker_with(
      [make_backend = std::move(make_backend)]() -> Outcome<std::unique_ptr<ExcelBackend>> { return make_backend(); });
  if (!worker) throw std::runtime_error(worker.error());
  return std::move(*worker);
}

// Members are built in declaration order, and reporter is declared before server, so the reporter
// exists by the time it is handed to the server.
ServerOver::ServerOver(std::function<std::unique_ptr<ExcelBackend>()> make_backend,
                       mcp::process_files_with_script::ScriptLimits script_limits)
    : server(started_worker(std::move(make_backend)), reporter, script_limits) {}

// The lambda holds its own copy of the shared pointer, which keeps the script alive for as long as
// the worker's factory exists.
ServerOver::ServerOver(const std::shared_ptr<CommandScript>& script)
    : ServerOver([script] { return make_scripted_backend(script); }) {}

}  // namespace kelvo::test
