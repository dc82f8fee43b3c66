#pragma once

// The MCP layer of kelvo_mcp: the session over standard input and output, its handshake,
// and the answers to every request. Tools come from a ToolRegistry.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/outcome.hpp"

namespace kelvo::mcp {

using Json = nlohmann::ordered_json;

// What a tool body yields: its success text, or its error text (answered with "isError").
using ToolOutcome = Outcome<std::string>;

// A tool call whose arguments have been read; it runs later on the executor thread, one call
// after another. Each tool body takes the server's `tool_call_lock` itself, so its failure
// report is made before the lock is released.
using ToolBody = std::move_only_function<ToolOutcome()>;

// One registered tool: its record for "tools/list" and its route for "tools/call".
struct ToolRoute {
  std::string name;
  std::string description;
  std::shared_ptr<const Json> input_schema;  // shared by tools with the same request type
  // Reads the call's "arguments" (an empty object when absent or null) into a ready body,
  // or gives the reader's error text.
  std::function<Outcome<ToolBody>(const Json& arguments)> extract;
};

// Tool name -> route; filled once before serving and only read afterwards.
class ToolRegistry {
 public:
  // A later route with the same name replaces the earlier one.
  void add(ToolRoute route);

  // Exact, case-sensitive lookup.
  const ToolRoute* find(std::string_view name) const;

  // The result of "tools/list": every record, sorted by name byte by byte.
  Json tool_list() const;

 private:
  std::map<std::string, ToolRoute, std::less<>> routes_;
};

// The two descriptors a session reads from and writes to.
struct StdioTransport {
  int input_fd;
  int output_fd;
};

// Takes standard input and a private copy of standard output for the protocol, points
// standard output at standard error so that stray prints cannot corrupt the stream, and
// ignores SIGPIPE (a closed output then shows up as a failed write).
Outcome<StdioTransport> claim_standard_streams();

// Runs one MCP session: the handshake, then every request until the input ends or the
// output fails. Fails only when the handshake fails, with the handshake error's text.
Outcome<void> serve_session(const ToolRegistry& tools, StdioTransport transport);

}  // namespace kelvo::mcp
