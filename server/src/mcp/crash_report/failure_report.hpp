#pragma once

// Failure reports of tool calls: the event a failed call sends to the crash-report service,
// and the interface through which it goes there.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvo::mcp::crash_report {

using Json = nlohmann::ordered_json;

// One message event at level error (the only level this server sends). Each event carries its
// own tags and extras, so nothing of one report reaches another.
struct CrashEvent {
  std::string message;
  std::vector<std::pair<std::string, std::string>> tags;  // in the order they were set
  Json extras = Json::object();                           // in the order they were set
  friend bool operator==(const CrashEvent&, const CrashEvent&) = default;
};

// Takes events for delivery; delivery happens elsewhere, and its failures stay there. Texts
// may hold invalid UTF-8 (they are the caller's), so events are rendered with json::to_compact.
class FailureReporter {
 public:
  virtual ~FailureReporter() = default;
  virtual void capture(CrashEvent event) = 0;
};

// The event of one failed tool call: its error text unchanged as the message and as an extra,
// the registered tool name, and the report copy of its parameters.
CrashEvent tool_failure_event(std::string_view tool_name, Json report_copy, std::string_view error_text);

// Hands the event to `reporter`; with no reporter (no report client active) nothing happens.
void report_tool_failure(FailureReporter* reporter, std::string_view tool_name, Json report_copy,
                         std::string_view error_text);

}  // namespace kelvo::mcp::crash_report
