// Exit status and standard error of the real kelvo_mcp at the ends of a session.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/server_process.hpp"
#include "protocol/session_lines.hpp"

namespace {

using kelvo::testing::ServerProcess;
using namespace kelvo::testing::session_lines;

struct Ending {
  std::string name;
  std::string input;  // sent whole, then the input is closed
  std::vector<std::string> output;
  int exit_code;
  std::string error_output;
};

TEST(ServerExit, EndsOfInput) {
  const std::vector<Ending> endings = {
      {"no input at all", "", {}, 1, "Error: connection closed: initialized request\n"},
      {"initialize without the notification", initialize("1", "2025-03-26") + "\n", {handshake_answer}, 1,
       "Error: connection closed: initialize notification\n"},
      {"after the handshake", handshake, {handshake_answer}, 0, ""},
      {"after a tool call", handshake + tool_call("2", R"({"name":"list_excel_sessions"})") + "\n",
       {handshake_answer, R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"[]"}],"isError":false}})"},
       0, ""},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    ServerProcess server(KELVO_MCP);
    server.send(ending.input);
    if (!ending.output.empty()) {
      // The last answer is read before the input ends: answers still running at the end are dropped.
      for (const std::string& line : ending.output) EXPECT_EQ(server.read_line(), line);
    }
    const ServerProcess::Ending end = server.finish();
    EXPECT_TRUE(end.lines.empty());
    EXPECT_EQ(end.exit_code, ending.exit_code);
    EXPECT_EQ(end.error_output, ending.error_output);
  }
}

}  // namespace
