#pragma once

// A scripted backend behind the real worker, a recording failure reporter, and a server over
// them whose tools the tests call through their routes.

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "excel_backend.hpp"
#include "excel_worker.hpp"
#include "mcp/crash_report/failure_report.hpp"
#include "mcp/server/excel_mcp_server.hpp"

namespace kelvo::test {

using mcp::Json;
using mcp::crash_report::CrashEvent;

// Shared between a test and its ScriptedBackend on the worker thread.
struct CommandScript {
  std::mutex mutex;
  // Every command received, as "name(arg, arg, ...)": absent values as null, lists in
  // brackets, grids, cell values and styles as JSON, a read's kind by its key and its sheets
  // as "name: [ranges]", a conditional-format change as "create [ranges]", "modify position"
  // or "delete position".
  std::vector<std::string> commands;
  // The command record that fails, and its error text.
  std::string failing_command;
  std::string error_text;
  // The answers of read_sheet_slice, first to last; once used up, a slice of the asked kind
  // without sheets.
  std::vector<ReadSheetSliceResult> slice_answers;

  std::vector<std::string> taken_commands();
};

// Records each command and fails the scripted one; every other command succeeds with a small
// fixed value.
std::unique_ptr<ExcelBackend> make_scripted_backend(std::shared_ptr<CommandScript> script);

class RecordingReporter : public mcp::crash_report::FailureReporter {
 public:
  // Runs inside capture, before the event is stored.
  std::function<void()> on_capture;

  void capture(CrashEvent event) override;
  std::vector<CrashEvent> taken_events();

 private:
  std::mutex mutex_;
  std::vector<CrashEvent> events_;
};

// The answer message to a tools/call request (id 1) handled as the session handles it:
// checks, route lookup and argument extraction, then the tool body.
Json answer_tools_call(const mcp::server::ExcelMcpServer& server, std::string_view tool, const Json& arguments);

// The tool result of a call; a refusal fails the test.
struct ToolAnswer {
  std::string text;
  bool is_error = false;
  friend bool operator==(const ToolAnswer&, const ToolAnswer&) = default;
};
inline std::ostream& operator<<(std::ostream& out, const ToolAnswer& answer) {
  return out << (answer.is_error ? "error: " : "success: ") << answer.text;
}
ToolAnswer call_tool(const mcp::server::ExcelMcpServer& server, std::string_view tool, const Json& arguments);

// The real worker running the given backend; a worker that cannot start throws.
ExcelWorkerHandle started_worker(std::function<std::unique_ptr<ExcelBackend>()> make_backend);

// A server over the real worker running the given backend.
struct ServerOver {
  explicit ServerOver(std::function<std::unique_ptr<ExcelBackend>()> make_backend,
                      mcp::process_files_with_script::ScriptLimits script_limits = {});
  // Over a ScriptedBackend following `script`.
  explicit ServerOver(const std::shared_ptr<CommandScript>& script);
  ToolAnswer call(std::string_view tool, const Json& arguments) const { return call_tool(server, tool, arguments); }

  std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
  mcp::server::ExcelMcpServer server;
};

}  // namespace kelvo::test
