#pragma once

// The entry of kelvo_mcp: takes the standard streams for the protocol, starts the desktop
// program, runs the server and turns its outcome into the exit code. The command line is
// not read.

#include "mcp/server/run_server.hpp"

namespace kelvo::startup {

// 0 after a session that ended after its handshake; 1 after one "Error: {}" line on
// standard error.
int server_main(const mcp::server::ServerSetup& setup);

}  // namespace kelvo::startup
