/*
 * Drives the router's argument extraction for several tools. The first test sends ill-fitting
 * arguments through a full tools/call. It expects a JSON-RPC error with code -32602 whose message
 * is "failed to deserialize parameters: " followed by the reader's text, and nothing recorded by
 * the worker script or the reporter. The second test calls extract directly to show that accepting
 * arguments runs nothing: the worker sees a command only once the returned body is invoked.
 */
#include <gtest/gtest.h>

#include "server_test_support.hpp"

namespace kelvo::test {
namespace {

// Arguments that do not fit the request type are refused with the reader's text before any
// body runs: nothing reaches the worker or the reporter.
TEST(ToolRoutes, ExtractionRefusalsNameTheReaderError) {
  // The table shows the reader's rules. "null" arguments give the same missing-field refusal as an
  // empty object. Unknown-field texts list the accepted fields as "expected `a`", "`a` or `b`", or
  // "one of" for three or more. process_files_with_script is refused for an absent or null
  // session_id.
  const struct {
    std::string_view tool;
    std::string_view arguments;
    std::string refusal;
  } cases[] = {
      {"list_sheets", "{}", "missing field `workbook_name`"},
      {"list_sheets", "null", "missing field `workbook_name`"},
      {"new_workbook", R"({"foo":1})", "unknown field `foo`, expected `session_id`"},
      {"list_sheets", R"({"workbook_name":"B","sheet":"S"})",
       "unknown field `sheet`, expected `session_id` or `workbook_name`"},
      {"save_copy_as", R"({"path":"x"})",
       "unknown field `path`, expected one of `session_id`, `workbook_name`, `file_path`"},
      {"list_sheets", R"({"workbook_name":7})", "invalid type: integer `7`, expected a string"},
      {"insert_delete", R"({"workbook_name":"B","sheet_name":"S","operations":[{"range":"A1"}]})",
       "missing field `operation`"},
      // The one tool whose session is required.
      {"process_files_with_script", R"({"files":[],"script":"return 1;","workbook_id":"B"})",
       "missing field `session_id`"},
      {"process_files_with_script", R"({"files":[],"script":"return 1;","session_id":null,"workbook_id":"B"})",
       "invalid type: null, expected a string"},
  };
  auto script = std::make_shared<CommandScript>();
  const ServerOver server(script);
  for (const auto& c : cases) {
    // Every expected answer carries id 1, so answer_tools_call sends each request under that id.
    const Json answer = answer_tools_call(server.server, c.tool, Json::parse(c.arguments));
    const Json expected{{"jsonrpc", "2.0"},
                        {"id", 1},
                        {"error", {{"code", -32602}, {"message", "failed to deserialize parameters: " + c.refusal}}}};
    // Comparing dumped text also checks key order and number types, not just equal values.
    EXPECT_EQ(answer.dump(), expected.dump()) << c.tool << " " << c.arguments;
  }
  // Checked once after every case, so no refused call anywhere in the table may have reached the
  // worker or the reporter.
  EXPECT_TRUE(script->taken_commands().empty());
  EXPECT_TRUE(server.reporter->taken_events().empty());
}

TEST(ToolRoutes, AcceptedArgumentsReachTheWorkerOnlyWhenTheBodyRuns) {
  // The cases show that list_excel_sessions and new_excel_session accept fields they do not use,
  // unlike new_workbook. They also show that a null session_id is read like an absent one and
  // reaches the worker as "null".
  const struct {
    std::string_view tool;
    std::string_view arguments;
    std::string command;
  } cases[] = {
      {"list_excel_sessions", R"({"anything":1})", "list_sessions()"},
      {"new_excel_session", R"({"session_id":"s"})", "new_excel_session()"},
      {"new_workbook", "{}", "new_workbook(null)"},
      {"new_workbook", R"({"session_id":null})", "new_workbook(null)"},
      {"list_sheets", R"({"workbook_name":"B","session_id":null})", "list_sheets(null, B)"},
  };
  auto script = std::make_shared<CommandScript>();
  const ServerOver server(script);
  for (const auto& c : cases) {
    // extract either yields a runnable body or the refusal text printed on failure.
    Outcome<mcp::ToolBody> body = server.server.tool_router().find(c.tool)->extract(Json::parse(c.arguments));
    ASSERT_TRUE(body) << body.error();
    // After the previous iteration produced one command, this still expects none, so
    // taken_commands must remove the commands it returns.
    EXPECT_TRUE(script->taken_commands().empty()) << c.tool;
    // Only here does the request reach the worker.
    EXPECT_TRUE((*body)()) << c.tool;
    EXPECT_EQ(script->taken_commands(), std::vector<std::string>{c.command});
  }
}

}  // namespace
}  // namespace kelvo::test
