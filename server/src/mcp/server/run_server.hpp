#pragma once

#include <functional>
#include <string_view>

#include "excel_worker.hpp"
#include "lib/outcome.hpp"
#include "mcp/protocol/server_session.hpp"

namespace kelvo::mcp::server {

// What differs between the shipped program and its test builds.
struct ServerSetup {
  std::string_view report_endpoint;  // empty: no report client is active
  std::function<Outcome<ExcelWorkerHandle>()> start_worker;
};

// Starts the report client, the Excel worker and the server value, serves one MCP session
// over `transport`, then closes the report client (waiting at most close_wait for queued
// reports). Fails with the worker's start error or the handshake error; every end of a
// session after the handshake is a success.
Outcome<void> run_server(const ServerSetup& setup, StdioTransport transport);

}  // namespace kelvo::mcp::server
