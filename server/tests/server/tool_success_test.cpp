/*
 * Runs tool calls against an in-memory mock backend and compares each answer's text and error
 * flag. The main test is one ordered session whose state carries from call to call, so each
 * expected answer depends on the calls above it. Three smaller tests cover the rest: invalid UTF-8
 * in names is written as U+FFFD, an empty session id is echoed as given, and an empty
 * insert_delete sends no command.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lib/excel_mock/mock_excel_backend.hpp"
#include "server_test_support.hpp"

namespace kelvo::test {
namespace {

// A session of calls against the in-memory backend, in order, each with its success text.
TEST(ToolSuccess, EveryToolAnswersItsSuccessText) {
  // Order matters. new_excel_session creates session-1 and new_workbook names its book Book1.xlsx.
  // Both opened files then list as workbooks of session-1, including q1.xlsx opened without a
  // session, whose answer still names 'auto'.
  const struct {
    // The sheet list follows from the calls above: Notes is renamed Summary and moved to position
    // 0, and the default Sheet1 is deleted, leaving Summary then Data.
    std::string_view tool;
    // Trace of the edit_sheet call. The seed row "1<tab><tab>=A1" fills A1 with 1, leaves B1 empty
    // and puts "=A1" in C1, and row "x" fills A2. copy_from_range copies A2 into E1, then clear
    // empties A2. read_sheet therefore lists only A1 and C1 for A1:C2, with C1's value being the
    // formula text, and returns no cells for A2:B2.
    std::string_view arguments;
    // The script answer is the returned value as compact JSON, so a bare string comes back quoted
    // and a setCellValue result as null. The cell it wrote, G5, reads back as the number 42.0.
    std::string_view answer;
  } calls[] = {
      {"list_excel_sessions", "{}", "[]"},
      {"new_excel_session", "{}", "Created new Excel session 'session-1'"},
      {"new_workbook", R"({"session_id":"session-1"})", "Book1.xlsx"},
      {"open_excel_file", R"({"file_path":"C:\\data\\q1.xlsx"})", R"(Opened 'C:\data\q1.xlsx' in session 'auto')"},
      {"open_excel_file", R"({"session_id":"session-1","file_path":"q2.xlsx"})",
       "Opened 'q2.xlsx' in session 'session-1'"},
      {"list_excel_sessions", "{}",
       R"([{"id":"session-1","source":"mock","workbook_names":["Book1.xlsx","q1.xlsx","q2.xlsx"]}])"},
      {"create_sheets", R"({"workbook_name":"Book1.xlsx","names":["Data","Notes"]})", "Created sheets"},
      {"create_sheets", R"({"workbook_name":"Book1.xlsx","names":[]})", "Created sheets"},
      {"modify_sheet", R"({"workbook_name":"Book1.xlsx","sheet_name":"Notes","new_name":"Summary","new_position":0})",
       "Modified sheet"},
      {"delete_sheet", R"({"workbook_name":"Book1.xlsx","sheet_name":"Sheet1","force":true})", "Deleted sheet"},
      {"list_sheets", R"({"workbook_name":"Book1.xlsx"})",
       R"({"sheets":[{"name":"Summary","cell_range":"A1","num_formulae":0,"num_conditional_formats":0},{"name":"Data","cell_range":"A1","num_formulae":0,"num_conditional_formats":0}]})"},
      {"copy_between_sheets",
       R"({"source_workbook_name":"Book1.xlsx","source_range":"Data!A1:B2","destination_workbook_name":"q1.xlsx","destination_range":"Sheet1!C3:D4"})",
       "Copied range between sheets"},
      {"auto_fit", R"({"workbook_name":"Book1.xlsx","sheet_name":"Data"})", "Auto-fit applied"},
      {"set_dimensions", R"({"workbook_name":"Book1.xlsx","sheet_name":"Data","dimension":"row","index":2,"size":18.5})",
       "Dimensions updated"},
      {"recalculate_workbook", R"({"workbook_name":"Book1.xlsx"})", "Workbook recalculated"},
      {"save_copy_as", R"({"workbook_name":"Book1.xlsx","file_path":"C:/out/copy.xlsx"})",
       "Saved copy of 'Book1.xlsx' to 'C:/out/copy.xlsx'"},
      {"manage_names", R"({"workbook_name":"Book1.xlsx","action":"create","name":"Total","refers_to":"=Data!$A$1"})",
       "Workbook name operation completed"},
      {"manage_names", R"({"workbook_name":"Book1.xlsx","action":"delete","name":"Total"})",
       "Workbook name operation completed"},
      {"insert_delete", R"({"workbook_name":"Book1.xlsx","sheet_name":"Data","operations":[]})",
       "No insert/delete operations requested"},
      {"insert_delete",
       R"({"workbook_name":"Book1.xlsx","sheet_name":"Data","operations":[{"range":"B:B","operation":"insert_entire_column"},{"range":"2:3","operation":"delete_entire_row"}]})",
       "Insert/delete operation completed"},
      {"edit_sheet",
       R"({"workbook_name":"Book1.xlsx","sheet_name":"Data","operations":[{"type":"seed","to_range":"A1:C2","rows":["1\t\t=A1","x"]},{"type":"copy_from_range","to_range":"E1","from_range":"A2"},{"type":"clear","to_range":"A2"}]})",
       "Edit operations applied"},
      {"read_sheet",
       R"({"workbook_name":"Book1.xlsx","slices":[{"get_values":{"sheet_ranges":{"sheets":[{"sheet_name":"Data","ranges":["A1:C2","E1"]}]}}},{"get_formulas":{"sheet_ranges":{"sheets":[{"sheet_name":"Data","ranges":["A1:C1"]}]}}},{"get_formatted_values":{"sheet_ranges":{"sheets":[{"sheet_name":"Data","ranges":["A2:B2"]}]}}},{"get_styles":{"sheet_ranges":{"sheets":[{"sheet_name":"Data","ranges":["B1"]}]}}}]})",
       R"({"slices":[{"get_values":{"sheets":[{"sheet_name":"Data","ranges":[{"range":"A1:C2","cells":[{"address":"A1","value":"1"},{"address":"C1","value":"=A1"}]},{"range":"E1","cells":[{"address":"E1","value":"x"}]}]}]}},)"
       R"({"get_formulas":{"sheets":[{"sheet_name":"Data","ranges":[{"range":"A1:C1","cells":[{"address":"C1","formula":"=A1"}]}]}]}},)"
       R"({"get_formatted_values":{"sheets":[{"sheet_name":"Data","ranges":[{"range":"A2:B2","cells":[]}]}]}},)"
       R"({"get_styles":{"sheets":[{"sheet_name":"Data","ranges":[{"range":"B1","cells":[{"address":"B1","font":{},"fill":{}}]}]}]}}]})"},
      {"set_cell_styles",
       R"({"workbook_name":"Book1.xlsx","sheet_name":"Data","updates":[{"cells":["A1","B2:C3"],"style":{"font":{"Set":{"bold":{"Set":true}}}}}]})",
       "Cell styles updated"},
      {"conditional_format",
       R"({"workbook_name":"Book1.xlsx","sheet_name":"Data","action":{"type":"create","items":[{"ranges":["A1:A9"],"format_type":{"Custom":{"formula":"=A1>0"}}}]}})",
       "Conditional format rules created"},
      {"conditional_format",
       R"({"workbook_name":"Book1.xlsx","sheet_name":"Data","action":{"type":"modify","items":[{"position":0,"stop_if_true":true}]}})",
       "Conditional format rules modified"},
      {"conditional_format",
       R"({"workbook_name":"Book1.xlsx","sheet_name":"Data","action":{"type":"delete","positions":[0]}})",
       "Conditional format rules deleted"},
      // The script's value as compact JSON text.
      {"process_files_with_script",
       R"({"files":[],"script":"const sum = [1, 2, 3].reduce((a, b) => a + b);\nreturn { listed: files.listFiles(), sum, note: 'done' };","session_id":"session-1","workbook_id":"Book1.xlsx"})",
       R"({"listed":[],"sum":6,"note":"done"})"},
      {"process_files_with_script", R"({"files":[],"script":"return 'abc';","session_id":"session-1","workbook_id":"B"})",
       R"("abc")"},
      // A cell written by a script reads back through read_sheet.
      {"process_files_with_script",
       R"({"files":[],"script":"return excel.setCellValue({sheet_name: 'Data', cell: 'G5', value: 42});","session_id":"session-1","workbook_id":"Book1.xlsx"})",
       "null"},
      {"read_sheet",
       R"({"session_id":"session-1","workbook_name":"Book1.xlsx","slices":[{"get_values":{"sheet_ranges":{"sheets":[{"sheet_name":"Data","ranges":["G5"]}]}}}]})",
       R"({"slices":[{"get_values":{"sheets":[{"sheet_name":"Data","ranges":[{"range":"G5","cells":[{"address":"G5","value":42.0}]}]}]}}]})"},
  };
  // Every server here gets a fresh mock backend from this factory, so state is shared only within
  // one test's calls.
  const ServerOver server([] { return std::make_unique<MockExcelBackend>(); });
  for (const auto& call : calls) {
    // Every call in the table must succeed; the tool name labels whichever call fails.
    EXPECT_EQ(server.call(call.tool, Json::parse(call.arguments)), (ToolAnswer{std::string(call.answer), false}))
        << call.tool;
  }
  // Successful calls send no report.
  EXPECT_TRUE(server.reporter->taken_events().empty());
}

// Writing JSON cannot fail: a listed name with invalid UTF-8 is written with U+FFFD and the
// listing stays a success.
TEST(ToolSuccess, ListingWithInvalidUtf8IsStillASuccess) {
  const ServerOver server([] { return std::make_unique<MockExcelBackend>(); });
  // Opening without a session_id lists the workbook under the session just created, named by the
  // file name without its folder.
  EXPECT_FALSE(server.call("new_excel_session", Json::object()).is_error);
  EXPECT_FALSE(server.call("open_excel_file", Json{{"file_path", "C:/in/bad\xff.xlsx"}}).is_error);
  EXPECT_EQ(server.call("list_excel_sessions", Json::object()),
            (ToolAnswer{R"([{"id":"session-1","source":"mock","workbook_names":["bad)" "\uFFFD" R"(.xlsx"]}])", false}));
  // Looking the workbook up by its raw bytes still succeeds, so the replacement character appears
  // only in the written answer and not in stored names.
  EXPECT_FALSE(server.call("create_sheets", Json{{"workbook_name", "bad\xff.xlsx"}, {"names", {"\xfe"}}}).is_error);
  // The new workbook starts with Sheet1, then the created sheet, whose invalid name is written as
  // U+FFFD.
  EXPECT_EQ(server.call("list_sheets", Json{{"workbook_name", "bad\xff.xlsx"}}).text,
            R"({"sheets":[{"name":"Sheet1","cell_range":"A1","num_formulae":0,"num_conditional_formats":0},)"
            R"({"name":")" "\uFFFD" R"(","cell_range":"A1","num_formulae":0,"num_conditional_formats":0}]})");
}

// The session part of the answer is the caller's text, even an empty one.
TEST(ToolSuccess, OpenedFileNamesTheSessionAsTheCallerDid) {
  auto script = std::make_shared<CommandScript>();
  const ServerOver server(script);
  // The empty session id reaches the worker as an empty first argument, as the recorded command
  // shows.
  EXPECT_EQ(server.call("open_excel_file", Json::parse(R"({"session_id":"","file_path":"a.xlsx"})")),
            (ToolAnswer{"Opened 'a.xlsx' in session ''", false}));
  EXPECT_EQ(script->taken_commands(), std::vector<std::string>{"open_excel_file(, a.xlsx)"});
}

// An empty insert_delete sends nothing to the worker.
TEST(ToolSuccess, EmptyInsertDeleteSendsNoCommand) {
  auto script = std::make_shared<CommandScript>();
  const ServerOver server(script);
  const Json arguments = Json::parse(R"({"workbook_name":"B","sheet_name":"S","operations":[]})");
  // The answer comes back without contacting the worker.
  EXPECT_EQ(server.call("insert_delete", arguments), (ToolAnswer{"No insert/delete operations requested", false}));
  EXPECT_TRUE(script->taken_commands().empty());
}

}  // namespace
}  // namespace kelvo::test
