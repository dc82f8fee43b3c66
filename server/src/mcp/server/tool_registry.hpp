#pragma once

#include "mcp/protocol/server_session.hpp"
#include "mcp/server/tool_frame.hpp"

namespace kelvo::mcp::server {

// Adds every tool's record and route, in registration order, each route running its body in
// the tool frame with `services`.
void register_tools(ToolRegistry& registry, const ToolServices& services);

}  // namespace kelvo::mcp::server
