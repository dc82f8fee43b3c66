/*
 * Builds the exact JSON text lines that tests send and expect, using `fmt::format`, where doubled
 * braces are literal braces. Ids are inserted verbatim, so a text id must be passed with its
 * quotes, as in `initialize(R"("a")", ...)`.
 */
#pragma once

// Protocol lines a client sends and the server's answer to the handshake, shared by the
// tests that talk to a server process.

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace kelvo::testing::session_lines {

// `version` is placed inside quotes without escaping.
inline std::string initialize(std::string_view id, std::string_view version) {
  return fmt::format(
      R"({{"jsonrpc":"2.0","id":{},"method":"initialize","params":{{"protocolVersion":"{}","capabilities":{{}},"clientInfo":{{"name":"client","version":"1.0"}}}}}})",
      id, version);
}

inline std::string initialize_answer(std::string_view id, std::string_view version) {
  return fmt::format(
      R"({{"jsonrpc":"2.0","id":{},"result":{{"protocolVersion":"{}","capabilities":{{"tools":{{}}}},"serverInfo":{{"name":"kelvo","title":"Kelvo Excel MCP Server","version":"0.1.0","description":"MCP tools for controlling Excel sessions and workbooks."}},"instructions":"Provides Excel automation tools: list sessions, create sessions/workbooks, open files, and edit workbooks."}}}})",
      id, version);
}

inline const std::string initialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
// Two lines, each ending in a line feed. The version `2025-03-26` is echoed by negotiation, so
// `handshake_answer` matches it.
inline const std::string handshake = initialize("1", "2025-03-26") + "\n" + initialized + "\n";
inline const std::string handshake_answer = initialize_answer("1", "2025-03-26");

// Empty `params` leaves out the `params` key entirely.
inline std::string request(std::string_view id, std::string_view method, std::string_view params = {}) {
  if (params.empty()) return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"{}"}})", id, method);
  return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"{}","params":{}}})", id, method, params);
}

inline std::string tool_call(std::string_view id, std::string_view params) {
  return request(id, "tools/call", params);
}

}  // namespace kelvo::testing::session_lines
