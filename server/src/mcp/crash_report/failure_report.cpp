/*
 * Builds the event for one failed tool call, then hands it to a reporter when one exists.
 */
#include "mcp/crash_report/failure_report.hpp"

namespace kelvo::mcp::crash_report {

CrashEvent tool_failure_event(std::string_view tool_name, Json report_copy, std::string_view error_text) {
  CrashEvent event;
  event.message = error_text;
  // The tool name goes into both the tags and the extras. The tags and the extras keep this
  // insertion order.
  event.tags = {{"mcp.server", "kelvo"}, {"mcp.tool_name", std::string(tool_name)}};
  event.extras["tool_name"] = tool_name;
  event.extras["tool_params"] = std::move(report_copy);
  event.extras["tool_error_message"] = error_text;
  return event;
}

void report_tool_failure(FailureReporter* reporter, std::string_view tool_name, Json report_copy,
                         std::string_view error_text) {
  if (reporter == nullptr) return;
  reporter->capture(tool_failure_event(tool_name, std::move(report_copy), error_text));
}

}  // namespace kelvo::mcp::crash_report
