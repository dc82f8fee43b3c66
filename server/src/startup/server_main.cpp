/*
 * Orders the start so that failures before or during serving give exit code 1 after one line on
 * standard error, while a failed autostart is reported and serving goes on.
 */
#include "startup/server_main.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "lib/text/line_breaks.hpp"
#include "startup/autostart.hpp"

namespace kelvo::startup {

namespace {

void print_line(std::string_view line) { fmt::print(stderr, "{}\n", text::replace_line_breaks(line)); }

}  // namespace

int server_main(const mcp::server::ServerSetup& setup) {
  // First of all, so that nothing printed later can reach the protocol's stream.
  const Outcome<mcp::StdioTransport> transport = mcp::claim_standard_streams();
  if (!transport) {
    print_line(fmt::format("Error: {}", transport.error()));
    return 1;
  }
  // Only printed: the server runs whether or not the desktop program started.
  if (const Outcome<void> started = autostart_systray_process(); !started) {
    print_line(fmt::format("Unable to auto-start Kelvo systray process: {}", started.error()));
  }
  if (const Outcome<void> served = mcp::server::run_server(setup, *transport); !served) {
    print_line(fmt::format("Error: {}", served.error()));
    return 1;
  }
  return 0;
}

}  // namespace kelvo::startup
