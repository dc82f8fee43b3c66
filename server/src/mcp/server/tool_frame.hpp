#pragma once

// The frame every tool body runs in: take the tool lock, make the report copy, do the work,
// report a failure while still holding the lock, release the lock.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "excel_worker.hpp"
#include "lib/json/codec.hpp"
#include "mcp/crash_report/failure_report.hpp"
#include "mcp/process_files_with_script/script_engine.hpp"
#include "mcp/protocol/server_session.hpp"

namespace kelvo::mcp::server {

// What the bodies share: the worker, the one lock that keeps tool calls apart, where failure
// reports go (null when no report client is active), and the bounds of a script run.
struct ToolServices {
  std::shared_ptr<const ExcelWorkerHandle> excel_worker;
  std::shared_ptr<std::mutex> tool_call_lock;
  std::shared_ptr<crash_report::FailureReporter> reporter;
  process_files_with_script::ScriptLimits script_limits;
};

// The request of the tools that take no parameters; their arguments are never read.
struct NoParameters {};

// A tool's work: worker calls and the outcome text.
template <typename Request>
using ToolWork = ToolOutcome (*)(const ExcelWorkerHandle& excel, const Request& request);
// The work of the script tool, which hands the shared worker and the run's bounds on to the
// script runner.
template <typename Request>
using ServicesWork = ToolOutcome (*)(const ToolServices& services, const Request& request);

// The marker that stands in a report copy for a text the user entered.
inline constexpr std::string_view redaction_marker = "[REDACTED]";

inline void withhold(std::string& text) { text = redaction_marker; }
// An absent text stays absent.
inline void withhold(std::optional<std::string>& text) {
  if (text) *text = redaction_marker;
}
// The list keeps its length.
inline void withhold(std::vector<std::string>& texts) {
  for (std::string& text : texts) withhold(text);
}

// The request with the named members withheld.
template <typename Request, typename... Members>
Request withholding(Request request, Members Request::*... members) {
  (withhold(request.*members), ...);
  return request;
}

// The parameters of a failed call as its report shows them: the redacted copy (found by
// argument-dependent lookup beside each request type) written with every member. Writing
// cannot fail: invalid UTF-8 is replaced when the JSON is rendered.
template <typename Request>
Json report_copy(const Request& request) {
  return json::to_json(redacted(request));
}
inline Json report_copy(const NoParameters&) { return nullptr; }

// `work` is a ToolWork or a ServicesWork of the request.
template <typename Request, typename Work>
ToolOutcome run_tool(const ToolServices& services, std::string_view tool_name, const Request& request, Work work) {
  // A body that ended abnormally has released the lock on its way out.
  std::lock_guard lock(*services.tool_call_lock);
  Json copy = report_copy(request);
  ToolOutcome outcome = [&] {
    if constexpr (std::is_same_v<Work, ServicesWork<Request>>) {
      return work(services, request);
    } else {
      return work(*services.excel_worker, request);
    }
  }();
  if (!outcome) crash_report::report_tool_failure(services.reporter.get(), tool_name, std::move(copy), outcome.error());
  return outcome;
}

// Sends one command per item, in order, until the first failure; the commands sent before it
// stay applied.
template <typename Items, typename Send>
Outcome<void> send_each(const Items& items, Send send) {
  for (const auto& item : items) {
    if (Outcome<void> done = send(item); !done) return done;
  }
  return {};
}

// The fixed success text of a worker call without a value, or the worker's error text.
inline ToolOutcome with_success_text(const Outcome<void>& done, std::string_view text) {
  if (!done) return Failure(done.error());
  return std::string(text);
}

}  // namespace kelvo::mcp::server
