/*
 * Runs every tool against a server whose scripted backend makes one command fail, or lets the tool
 * reject its input by itself. Each case checks three things: the error answer; the exact commands
 * the worker received, which must stop at the failure; and the single failure report. That report
 * carries tags, the error message and a copy of the parameters in which user-supplied text is
 * replaced by "[REDACTED]", while enums, numbers, flags and nulls stay visible. Two more tests
 * cover a script that fails inside the runner, where the calculation mode is set again afterwards,
 * and a server with no reporter, which still answers the error.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "server_test_support.hpp"

namespace kelvo::test {
namespace {

// One failing call: the tool and its arguments, the commands the worker must receive, and the
// report copy its failure report must carry. The last command is scripted to fail, unless the
// tool fails by itself with `own_error` after those commands; `answer_prefix` is what the tool
// puts before the worker's error text.
struct FailingCall {
  // The tool name as routed, which may differ from the backend command name, for example
  // manage_names sends manage_name.
  std::string_view tool;
  // Arguments as JSON text, parsed again for each run.
  std::string_view arguments;
  // Expected records, in order. Without own_error the last one is made to fail, so the list must
  // then hold at least one record. With own_error it may be empty, when the tool refuses before
  // sending anything.
  std::vector<std::string> commands;
  // Expected tool_params of the report, compared after parsing, so only its content and key order
  // matter, not its spacing.
  std::string_view report_copy;
  // When set, no command is scripted to fail, and this text is the tool's own error.
  std::string_view own_error = {};
  // Put before the error text in the answer, and therefore also in the report's message, which is
  // compared against the whole answer.
  std::string_view answer_prefix = {};
};

// Defaults are visible in both outputs. A missing session_id records as null. delete_sheet without
// force records false, while its copy shows force as null. A seed's rows split on tabs into a grid
// padded with null: "1\t2\t3", "x" and "" become three rows of three cells. In the copy, seed rows
// become an empty list and an absent from_sheet_name appears redacted. Delete positions [1,3,1,0]
// are sent as 3 then 1, so 0 is never reached, while the copy keeps the list as given. user_note
// is dropped to null in every copy.
const FailingCall failing_calls[] = {
    {"list_excel_sessions", "{}", {"list_sessions()"}, "null"},
    {"new_excel_session", "{}", {"new_excel_session()"}, "null"},
    {"new_workbook", R"({"session_id":"session-1"})", {"new_workbook(session-1)"}, R"({"session_id":"session-1"})"},
    {"open_excel_file", R"({"file_path":"C:/data/q1.xlsx"})", {"open_excel_file(null, C:/data/q1.xlsx)"},
     R"({"session_id":null,"file_path":"[REDACTED]"})"},
    {"list_sheets", R"({"session_id":"session-2","workbook_name":"Budget.xlsx"})",
     {"list_sheets(session-2, Budget.xlsx)"}, R"({"session_id":"session-2","workbook_name":"[REDACTED]"})"},
    {"recalculate_workbook", R"({"workbook_name":"Budget.xlsx"})", {"recalculate_workbook(null, Budget.xlsx)"},
     R"({"session_id":null,"workbook_name":"[REDACTED]"})"},
    {"save_copy_as", R"({"workbook_name":"Budget.xlsx","file_path":"C:/out/copy.xlsx"})",
     {"save_copy_as(null, Budget.xlsx, C:/out/copy.xlsx)"},
     R"({"session_id":null,"workbook_name":"[REDACTED]","file_path":"[REDACTED]"})"},
    {"create_sheets", R"({"workbook_name":"Budget.xlsx","names":["Q1","Q2","Q3"],"session_id":"active"})",
     {"create_sheets(active, Budget.xlsx, [Q1, Q2, Q3])"},
     R"({"session_id":"active","workbook_name":"[REDACTED]","names":["[REDACTED]","[REDACTED]","[REDACTED]"]})"},
    {"modify_sheet", R"({"workbook_name":"Budget.xlsx","sheet_name":"Q1","new_name":"First","new_position":-2})",
     {"modify_sheet(null, Budget.xlsx, Q1, First, -2)"},
     R"({"session_id":null,"workbook_name":"[REDACTED]","sheet_name":"[REDACTED]","new_name":"[REDACTED]","new_position":-2})"},
    {"modify_sheet", R"({"workbook_name":"Budget.xlsx","sheet_name":"Q1"})",
     {"modify_sheet(null, Budget.xlsx, Q1, null, null)"},
     R"({"session_id":null,"workbook_name":"[REDACTED]","sheet_name":"[REDACTED]","new_name":null,"new_position":null})"},
    {"delete_sheet", R"({"workbook_name":"Budget.xlsx","sheet_name":"Q1"})",
     {"delete_sheet(null, Budget.xlsx, Q1, false)"},
     R"({"session_id":null,"workbook_name":"[REDACTED]","sheet_name":"[REDACTED]","force":null})"},
    {"delete_sheet", R"({"workbook_name":"Budget.xlsx","sheet_name":"Q1","force":true})",
     {"delete_sheet(null, Budget.xlsx, Q1, true)"},
     R"({"session_id":null,"workbook_name":"[REDACTED]","sheet_name":"[REDACTED]","force":true})"},
    {"copy_between_sheets",
     R"({"source_workbook_name":"A.xlsx","source_range":"Data!A1:B2","destination_workbook_name":"B.xlsx","destination_range":"Copy!C3"})",
     {"copy_between_sheets(null, A.xlsx, Data!A1:B2, B.xlsx, Copy!C3)"},
     R"({"session_id":null,"source_workbook_name":"[REDACTED]","source_range":"[REDACTED]","destination_workbook_name":"[REDACTED]","destination_range":"[REDACTED]"})"},
    {"auto_fit", R"({"workbook_name":"Budget.xlsx","sheet_name":"Q1"})", {"auto_fit(null, Budget.xlsx, Q1, null)"},
     R"({"session_id":null,"workbook_name":"[REDACTED]","sheet_name":"[REDACTED]","range_ref":null})"},
    {"auto_fit", R"({"workbook_name":"Budget.xlsx","sheet_name":"Q1","range_ref":"A:C"})",
     {"auto_fit(null, Budget.xlsx, Q1, A:C)"},
     R"({"session_id":null,"workbook_name":"[REDACTED]","sheet_name":"[REDACTED]","range_ref":"[REDACTED]"})"},
    {"set_dimensions",
     R"({"workbook_name":"Budget.xlsx","sheet_name":"Q1","dimension":"depth","index":-3,"size":12.5})",
     {"set_dimensions(null, Budget.xlsx, Q1, depth, -3, 12.5)"},
     R"({"session_id":null,"workbook_name":"[REDACTED]","sheet_name":"[REDACTED]","dimension":"depth","index":-3,"size":12.5})"},
    {"manage_names", R"({"workbook_name":"Budget.xlsx","action":"delete","name":"Total"})",
     {"manage_name(null, Budget.xlsx, delete, Total, null)"},
     R"({"session_id":null,"workbook_name":"[REDACTED]","action":"delete","name":"[REDACTED]","refers_to":null})"},
    {"manage_names", R"({"workbook_name":"Budget.xlsx","action":"create","name":"Total","refers_to":"=Q1!$B$9"})",
     {"manage_name(null, Budget.xlsx, create, Total, =Q1!$B$9)"},
     R"({"session_id":null,"workbook_name":"[REDACTED]","action":"create","name":"[REDACTED]","refers_to":"[REDACTED]"})"},
    // The second of three items fails: the first stays applied, the third is never sent.
    {"insert_delete",
     R"({"session_id":"session-1","workbook_name":"Budget.xlsx","sheet_name":"Q1","user_note":"tidy up","operations":[{"range":"S:W","operation":"insert_entire_column"},{"range":"5:5","operation":"sideways"},{"range":"B:B","operation":"delete_entire_column"}]})",
     {"insert_delete(session-1, Budget.xlsx, Q1, S:W, insert_entire_column)",
      "insert_delete(session-1, Budget.xlsx, Q1, 5:5, sideways)"},
     R"({"session_id":"session-1","workbook_name":"[REDACTED]","sheet_name":"[REDACTED]","operations":[{"range":"[REDACTED]","operation":"insert_entire_column"},{"range":"[REDACTED]","operation":"sideways"},{"range":"[REDACTED]","operation":"delete_entire_column"}],"user_note":null})"},
    // The copy fails after a clear and a seed; the cut is never sent.
    {"edit_sheet",
     R"({"session_id":"session-1","workbook_name":"Budget.xlsx","sheet_name":"Q1","user_note":"fill in","operations":[{"type":"clear","to_range":"A1:B2"},{"type":"seed","to_range":"C3:A1","rows":["1\t2\t3","x",""]},{"type":"copy_from_range","to_range":"S:W","from_range":"N:R"},{"type":"cut_from_range","to_range":"D1","from_sheet_name":"Old","from_range":"A1"}]})",
     {"clear_range(session-1, Budget.xlsx, Q1, A1:B2)",
      R"(set_range_values(session-1, Budget.xlsx, Q1, C3:A1, [["1","2","3"],["x",null,null],[null,null,null]]))",
      "copy_range(session-1, Budget.xlsx, Q1, S:W, null, N:R)"},
     R"({"session_id":"session-1","workbook_name":"[REDACTED]","sheet_name":"[REDACTED]","operations":[{"type":"clear","to_range":"[REDACTED]"},{"type":"seed","to_range":"[REDACTED]","rows":[]},{"type":"copy_from_range","to_range":"[REDACTED]","from_sheet_name":"[REDACTED]","from_range":"[REDACTED]"},{"type":"cut_from_range","to_range":"[REDACTED]","from_sheet_name":"[REDACTED]","from_range":"[REDACTED]"}],"user_note":null})"},
    {"edit_sheet", R"({"workbook_name":"Budget.xlsx","sheet_name":"Q1","operations":[],"user_note":"nothing"})", {},
     R"({"session_id":null,"workbook_name":"[REDACTED]","sheet_name":"[REDACTED]","operations":[],"user_note":null})",
     "operations cannot be empty"},
    // A seed with a bad range stops the call after the clear; its rows are not judged.
    {"edit_sheet",
     R"({"workbook_name":"Budget.xlsx","sheet_name":"Q1","operations":[{"type":"clear","to_range":"A1"},{"type":"seed","to_range":"A1:B2:C3","rows":["a\tb\tc"]},{"type":"copy_from_range","to_range":"B1","from_sheet_name":"Q2","from_range":"A1"}]})",
     {"clear_range(null, Budget.xlsx, Q1, A1)"},
     R"({"session_id":null,"workbook_name":"[REDACTED]","sheet_name":"[REDACTED]","operations":[{"type":"clear","to_range":"[REDACTED]"},{"type":"seed","to_range":"[REDACTED]","rows":[]},{"type":"copy_from_range","to_range":"[REDACTED]","from_sheet_name":"[REDACTED]","from_range":"[REDACTED]"}],"user_note":null})",
     "Invalid range reference: A1:B2:C3"},
    {"edit_sheet",
     R"({"workbook_name":"Budget.xlsx","sheet_name":"Q1","operations":[{"type":"seed","to_range":"A1:C1","rows":["1\t2","3"]}]})",
     {}, R"({"session_id":null,"workbook_name":"[REDACTED]","sheet_name":"[REDACTED]","operations":[{"type":"seed","to_range":"[REDACTED]","rows":[]}],"user_note":null})",
     "Seed grid dimensions 2x2 do not match destination 1x3"},
    // The second of three slices fails: nothing of the first is answered, the third is never
    // sent. Every sheet shows one withheld range, however many it asked for.
    {"read_sheet",
     R"({"session_id":"active","workbook_name":"Budget.xlsx","user_note":"look","slices":[{"get_values":{"sheet_ranges":{"sheets":[{"sheet_name":"Q1","ranges":["A1","B2","C3","D4","E5"]},{"sheet_name":"Q2","ranges":[]}]}}},{"get_styles":{"sheet_ranges":{"sheets":[{"sheet_name":"Q3","ranges":["A1:B2"]}]}}},{"get_formulas":{"sheet_ranges":{"sheets":[]}}}]})",
     {"read_sheet_slice(active, Budget.xlsx, get_values, [Q1: [A1, B2, C3, D4, E5], Q2: []])",
      "read_sheet_slice(active, Budget.xlsx, get_styles, [Q3: [A1:B2]])"},
     R"({"session_id":"active","workbook_name":"[REDACTED]","slices":[{"get_values":{"sheet_ranges":{"sheets":[{"sheet_name":"[REDACTED]","ranges":["[REDACTED]"]},{"sheet_name":"[REDACTED]","ranges":["[REDACTED]"]}]}}},{"get_styles":{"sheet_ranges":{"sheets":[{"sheet_name":"[REDACTED]","ranges":["[REDACTED]"]}]}}},{"get_formulas":{"sheet_ranges":{"sheets":[]}}}],"user_note":null})"},
    // The second update's first cell fails; its second cell and the third update are not sent.
    {"set_cell_styles",
     R"({"workbook_name":"Budget.xlsx","sheet_name":"Q1","user_note":"colours","updates":[{"cells":["A1","B2:C3"],"style":{"format_string":{"Set":"0.00%"}}},{"cells":["D4","E5"],"style":{"font":{"Set":{"name":{"Set":"Arial"},"bold":"Clear"}}}},{"style":{}},{"cells":["F6"],"style":{}}]})",
     {R"(set_cell_styles(null, Budget.xlsx, Q1, A1, {"format_string":{"Set":"0.00%"}}))",
      R"(set_cell_styles(null, Budget.xlsx, Q1, B2:C3, {"format_string":{"Set":"0.00%"}}))",
      R"(set_cell_styles(null, Budget.xlsx, Q1, D4, {"font":{"Set":{"name":{"Set":"Arial"},"bold":"Clear"}}}))"},
     R"({"session_id":null,"workbook_name":"[REDACTED]","sheet_name":"[REDACTED]","updates":[{"cells":["[REDACTED]","[REDACTED]"],"style":{"format_string":{"Set":"0.00%"}}},{"cells":["[REDACTED]","[REDACTED]"],"style":{"font":{"Set":{"name":{"Set":"Arial"},"bold":"Clear"}}}},{"cells":null,"style":{}},{"cells":["[REDACTED]"],"style":{}}],"user_note":null})"},
    // The second rule fails; the third (never sent) still shows redacted in the copy.
    {"conditional_format",
     R"({"workbook_name":"Budget.xlsx","sheet_name":"Q1","user_note":"flag","action":{"type":"create","items":[{"ranges":["A1:A9","C1:C9"],"format_type":{"CellValue":{"operator":"Between","formula1":"=$Z$1","formula2":"100","format":{"fill":{"color":"#FFC7CE"}}}},"priority":2,"stop_if_true":true},{"ranges":["B1"],"format_type":{"Custom":{"formula":"=B1>0","format":{"font":{"bold":true}}}}},{"ranges":["D1:D9"],"format_type":{"ColorScale":{"criteria":{"minimum":{"color":"#F8696B","criterion_type":"number","formula":"10"},"maximum":{"color":"#63BE7B","criterion_type":"highestValue"}}}}}]}})",
     {"conditional_format(null, Budget.xlsx, Q1, create [A1:A9, C1:C9])",
      "conditional_format(null, Budget.xlsx, Q1, create [B1])"},
     R"({"session_id":null,"workbook_name":"[REDACTED]","sheet_name":"[REDACTED]","action":{"type":"create","items":[{"ranges":["[REDACTED]"],"format_type":{"CellValue":{"operator":"Between","formula1":"[REDACTED]","formula2":"[REDACTED]","format":{"fill":{"color":"#FFC7CE"}}}},"priority":2,"stop_if_true":true},{"ranges":["[REDACTED]"],"format_type":{"Custom":{"formula":"[REDACTED]","format":{"font":{"bold":true}}}}},{"ranges":["[REDACTED]"],"format_type":{"ColorScale":{"criteria":{"minimum":{"color":"#F8696B","criterion_type":"number","formula":"[REDACTED]"},"maximum":{"color":"#63BE7B","criterion_type":"highestValue"}}}}}]},"user_note":null})"},
    {"conditional_format",
     R"({"session_id":"session-2","workbook_name":"Budget.xlsx","sheet_name":"Q1","action":{"type":"modify","items":[{"position":4,"stop_if_true":false},{"position":1,"ranges":[],"format_type":{"TextComparison":{"operator":"contains","text":"late"}}},{"position":0,"format_type":{"TopBottom":{"rank":3,"criterion_type":"top"}}}]}})",
     {"conditional_format(session-2, Budget.xlsx, Q1, modify 4)", "conditional_format(session-2, Budget.xlsx, Q1, modify 1)"},
     R"({"session_id":"session-2","workbook_name":"[REDACTED]","sheet_name":"[REDACTED]","action":{"type":"modify","items":[{"position":4,"stop_if_true":false},{"position":1,"format_type":{"TextComparison":{"operator":"contains","text":"[REDACTED]"}},"ranges":["[REDACTED]"]},{"position":0,"format_type":{"TopBottom":{"rank":3,"criterion_type":"top"}}}]},"user_note":null})"},
    // Largest position first, each once; the copy keeps the positions as sent.
    {"conditional_format",
     R"({"workbook_name":"Budget.xlsx","sheet_name":"Q1","action":{"type":"delete","positions":[1,3,1,0]}})",
     {"conditional_format(null, Budget.xlsx, Q1, delete 3)", "conditional_format(null, Budget.xlsx, Q1, delete 1)"},
     R"({"session_id":null,"workbook_name":"[REDACTED]","sheet_name":"[REDACTED]","action":{"type":"delete","positions":[1,3,1,0]},"user_note":null})"},
    // Switching to manual fails: nothing to restore, and the script never runs.
    {"process_files_with_script",
     R"({"files":["C:/in/a.csv","C:/in/b.csv","C:/in/a.csv"],"script":"return 1;","session_id":"session-3","workbook_id":"Budget.xlsx"})",
     {"get_calculation(session-3)", "set_calculation(session-3, -4135)"},
     R"({"files":["[REDACTED]","[REDACTED]","[REDACTED]"],"script":"[REDACTED]","session_id":"session-3","workbook_id":"[REDACTED]"})",
     {}, "excel_error: failed to disable calculation: "},
};

// The event of the one failure `reporter` received: tags, message and extras.
void expect_single_report(RecordingReporter& reporter, std::string_view tool, std::string_view report_copy,
                          const std::string& error_text) {
  // Taking the events clears them for the next case. ASSERT_EQ leaves only this helper, so the
  // calling test goes on to its next case.
  const std::vector<CrashEvent> events = reporter.taken_events();
  ASSERT_EQ(events.size(), 1u);
  const CrashEvent& event = events[0];
  EXPECT_EQ(event.message, error_text);
  // Exactly these two tags, in this order: the server name and the tool.
  EXPECT_EQ(event.tags, (std::vector<std::pair<std::string, std::string>>{{"mcp.server", "kelvo"},
                                                                          {"mcp.tool_name", std::string(tool)}}));
  // The extras must hold exactly these three keys. They are compared through their compact text
  // after the expected copy is parsed, so the copy's spacing cannot cause a mismatch.
  const Json extras{
      {"tool_name", tool}, {"tool_params", Json::parse(report_copy)}, {"tool_error_message", error_text}};
  EXPECT_EQ(json::to_compact(event.extras), json::to_compact(extras));
}

// One server and one script serve every case. This relies on taken_commands and taken_events
// emptying their lists after each case, so one case cannot leak records into the next.
TEST(ToolFailures, AnswerCommandsAndRedactedReportOfEveryTool) {
  auto script = std::make_shared<CommandScript>();
  const ServerOver server(script);
  for (const FailingCall& call : failing_calls) {
    SCOPED_TRACE(fmt::format("{} {}", call.tool, call.arguments));
    // The worker's text quotes a user value; neither the answer nor the report hides it.
    const std::string error_text =
        call.own_error.empty() ? fmt::format("Worker refused '{}' for\n{}", call.commands.back(), call.tool)
                               : std::string(call.own_error);
    {
      // Written under the script's mutex because the backend reads these fields from the worker
      // while handling a call.
      std::lock_guard lock(script->mutex);
      // For a tool that fails by itself, the failing command is cleared so that none of its listed
      // commands fails.
      script->failing_command = call.own_error.empty() ? call.commands.back() : std::string();
      script->error_text = error_text;
    }

    // For the script tool this gives "excel_error: failed to disable calculation: " followed by
    // the worker's text. The same whole answer is the message expected in the report.
    const std::string answer = fmt::format("{}{}", call.answer_prefix, error_text);
    EXPECT_EQ(server.call(call.tool, Json::parse(call.arguments)), (ToolAnswer{answer, true}));
    // An exact, ordered match also proves that nothing after the failing command was sent.
    EXPECT_EQ(script->taken_commands(), call.commands);
    expect_single_report(*server.reporter, call.tool, call.report_copy, answer);
  }
}

// A script that fails on its own: the runner's text is the answer and the report's error,
// the mode is put back, and the report copy keeps one marker per listed file (the same file
// named twice included).
TEST(ToolFailures, FailingScriptIsReportedWithItsTextAndRedactedCopy) {
  auto script = std::make_shared<CommandScript>();
  const ServerOver server(script);
  // The same file is listed twice. The script then asks to read '/', which the runner refuses, so
  // no backend command is scripted to fail.
  const Json arguments{{"files", {TOOL_LIST_GOLDEN, TOOL_LIST_GOLDEN}},
                       {"script", "const text = files.readTextFile('/');\nreturn text.length;"},
                       {"session_id", "session-1"},
                       {"workbook_id", "Budget.xlsx"}};
  const std::string error_text = "invalid_path: path '/' is not in the allowlist";
  EXPECT_EQ(server.call("process_files_with_script", arguments), (ToolAnswer{error_text, true}));
  // The mode is read, then set, and after the script's failure set again with a different value.
  // That third command is the one the first test's failing script case never reaches.
  EXPECT_EQ(script->taken_commands(),
            (std::vector<std::string>{"get_calculation(session-1)", "set_calculation(session-1, -4135)",
                                      "set_calculation(session-1, -4105)"}));
  // One marker per listed file, so the duplicate yields two markers. The error has no prefix here,
  // unlike a worker failure.
  expect_single_report(
      *server.reporter, "process_files_with_script",
      R"({"files":["[REDACTED]","[REDACTED]"],"script":"[REDACTED]","session_id":"session-1","workbook_id":"[REDACTED]"})",
      error_text);
}

// Without an active report client a failure is answered all the same.
TEST(ToolFailures, WithoutReporterTheErrorStillReachesTheCaller) {
  auto script = std::make_shared<CommandScript>();
  // The script is filled before the worker starts, so no other thread can read it yet and the lock
  // is not needed.
  script->failing_command = "list_sessions()";
  script->error_text = "Excel is busy";
  // Built directly rather than through ServerOver, which always supplies a reporter; here the
  // server gets none.
  const mcp::server::ExcelMcpServer server(started_worker([script] { return make_scripted_backend(script); }), nullptr);
  // The answer is the worker's text alone, with nothing added and no report to check.
  EXPECT_EQ(call_tool(server, "list_excel_sessions", Json::object()), (ToolAnswer{"Excel is busy", true}));
}

}  // namespace
}  // namespace kelvo::test
