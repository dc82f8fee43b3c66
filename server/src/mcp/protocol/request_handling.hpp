#pragma once

#include <variant>

#include "mcp/protocol/messages.hpp"
#include "mcp/protocol/server_session.hpp"

namespace kelvo::mcp {

// A tools/call that passed every check and waits for the executor.
struct AcceptedToolCall {
  Json id;
  ToolBody body;
};

// The answer message to send at once, or the accepted tool call.
using RequestHandling = std::variant<Json, AcceptedToolCall>;

// Handles one request after the handshake. Cheap requests are answered here, and a
// tools/call is checked (params, task, name, arguments) before any tool runs.
RequestHandling answer_request(const ToolRegistry& tools, const Message& request);

// The answer message of a tool call that ran.
Json tool_result_message(const Json& id, const ToolOutcome& outcome);

}  // namespace kelvo::mcp
