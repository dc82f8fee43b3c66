/*
 * Tests the server's content tools through ServerOver and a CommandScript backend that records
 * each command it receives as a line of text. edit_sheet seeds are checked for how TAB-separated
 * rows become a grid and for how bad ranges and mismatched sizes are refused. Other edit
 * operations must reach the worker in list order. read_sheet is checked for blank-cell filtering
 * per kind and for one command per slice, answered in request order. set_cell_styles and
 * conditional_format are checked for the commands they send, including requests that send none.
 */
#include "mcp/server/content_tools.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lib/tool_schema/read_result_codecs.hpp"
#include "server_test_support.hpp"

namespace kelvo::test {
namespace {

// Every call here targets workbook B and sheet S. update lays the call's own members over these,
// so a member with the same key replaces them.
Json sheet_call(Json members) {
  Json arguments{{"workbook_name", "B"}, {"sheet_name", "S"}};
  arguments.update(members);
  return arguments;
}

// Each seed as the only operation of an edit_sheet call: the grid the worker receives (as
// JSON, an empty cell as null) with the range as written, or the call's error text.
TEST(SeedGrid, RowsBecomeTheGridTheWorkerReceives) {
  // A non-empty error means the call must fail with exactly that text and send no command.
  // Otherwise grid is the expected JSON of the single set_range_values command.
  const struct {
    std::string_view to_range;
    std::vector<std::string> rows;
    std::string_view grid;
    std::string_view error = {};
  } cases[] = {
      {"A1:C1", {"1\t2\t3"}, R"([["1","2","3"]])"},
      // The short row is padded with empty cells.
      {"A1:B2", {"1\t2", "3"}, R"([["1","2"],["3",null]])"},
      {"A1:C1", {"1\t2", "3"}, "", "Seed grid dimensions 2x2 do not match destination 1x3"},
      {"A1:B2", {"x", ""}, "", "Seed grid dimensions 2x1 do not match destination 2x2"},
      // One cell fills any destination; the range goes as written.
      {"A1:C3", {"x"}, R"([["x"]])"},
      {"B2", {""}, "[[null]]"},
      {"A1", {}, "", "Seed grid dimensions 0x0 do not match destination 1x1"},
      {"A1:B1", {"a\t"}, R"([["a",null]])"},
      {"A1:C1", {"a\t\tc"}, R"([["a",null,"c"]])"},
      {"A1:A3", {"", "x", ""}, "[[null],[\"x\"],[null]]"},
      // Only TAB separates: spaces, quotes and formula or number lookalikes stay as they are.
      {"A1:E1", {" a \t\"b\tc\"\t=SUM(A1)\t007"}, R"x([[" a ","\"b","c\"","=SUM(A1)","007"]])x"},
      {"C3:A1", {"1\t2\t3", "4\t\t6", "\t\t"}, R"([["1","2","3"],["4",null,"6"],[null,null,null]])"},
      {"b2:a1", {"p\tq", "r\ts"}, R"([["p","q"],["r","s"]])"},
      // A bad range is refused before the rows are looked at.
      {"A1:B2:C3", {"x\ty\tz"}, "", "Invalid range reference: A1:B2:C3"},
      {"A0", {"x"}, "", "Invalid row 0 in cell reference: A0"},
      {"S:W", {"x"}, "", "Invalid cell reference: S"},
  };
  // One script serves all cases. Each case expects only its own command from taken_commands().
  auto script = std::make_shared<CommandScript>();
  const ServerOver server(script);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to_range);
    const Json operation{{"type", "seed"}, {"to_range", c.to_range}, {"rows", c.rows}};
    const ToolAnswer answer = server.call("edit_sheet", sheet_call({{"operations", Json::array({operation})}}));
    // Rows {"1\t2", "3"} for A1:B2 give a 2x2 grid, with the short row padded by null. The same
    // rows against A1:C1 fail as 2x2 versus 1x3, dimensions written rows by columns. An empty row
    // string counts as one null cell, which is why {"x", ""} is 2x1.
    if (c.error.empty()) {
      EXPECT_EQ(answer, (ToolAnswer{"Edit operations applied", false}));
      EXPECT_EQ(script->taken_commands(),
                std::vector<std::string>{fmt::format("set_range_values(null, B, S, {}, {})", c.to_range, c.grid)});
    } else {
      EXPECT_EQ(answer, (ToolAnswer{std::string(c.error), true}));
      EXPECT_TRUE(script->taken_commands().empty());
    }
  }
}

// The copy and cut go to the worker with the source sheet absent or given, in list order.
TEST(EditSheet, OperationsRunInOrderWithTheirOwnArguments) {
  auto script = std::make_shared<CommandScript>();
  const ServerOver server(script);
  const Json operations = Json::parse(R"([
    {"type":"cut_from_range","to_range":"D1:E10","from_range":"A1:B10"},
    {"type":"copy_from_range","to_range":"S:W","from_sheet_name":"Old","from_range":"N:R"},
    {"type":"clear","to_range":"Z9"}])");
  // The cut has no from_sheet_name, so its source sheet goes as null. session-3 is passed to every
  // command.
  EXPECT_EQ(server.call("edit_sheet", sheet_call({{"session_id", "session-3"}, {"operations", operations}})),
            (ToolAnswer{"Edit operations applied", false}));
  EXPECT_EQ(script->taken_commands(), (std::vector<std::string>{"cut_range(session-3, B, S, D1:E10, null, A1:B10)",
                                                                "copy_range(session-3, B, S, S:W, Old, N:R)",
                                                                "clear_range(session-3, B, S, Z9)"}));
}

// Builds a sheet result from a name and its ranges; the cell type is named at each call.
template <typename Cell>
ReadSheetSheetResult<Cell> sheet(std::string name, std::vector<ReadSheetRangeResult<Cell>> ranges) {
  return {std::move(name), std::move(ranges)};
}

// Serializes a slice with json::append_text, so cases compare exact strings.
std::string text_of(const ReadSheetSliceResult& slice) {
  std::string out;
  json::append_text(out, slice);
  return out;
}

// Each kind drops only its own blank cells; sheets and ranges always stay, in order.
TEST(ReadSheet, BlankCellsDroppedByKind) {
  using Values = ReadSheetSheetsResult<ReadSheetValueCell>;
  using Formulas = ReadSheetSheetsResult<ReadSheetFormulaCell>;
  using Formatted = ReadSheetSheetsResult<ReadSheetFormattedValueCell>;
  using Styles = ReadSheetSheetsResult<ReadSheetStyleCell>;
  // plain keeps default font and fill. The styles case shows that such a cell is still kept,
  // written with empty font and fill objects.
  ReadSheetStyleCell plain;
  plain.address = "A1";
  ReadSheetStyleCell bold;
  bold.address = "B1";
  bold.font.bold = true;
  // Values drop only null cells (B1, F1) and keep 0, false, empty and blank text. Formulas drop a
  // missing formula but keep an empty one. Formatted values drop empty text but keep a single
  // space. Styles drop nothing here. A range left with no cells and a sheet with no ranges still
  // appear.
  const struct {
    ReadSheetSliceResult slice;
    std::string_view kept;
  } cases[] = {
      {Values{{sheet<ReadSheetValueCell>("S", {{"A1:F1",
                                                {{"A1", CellValue::number(0)},
                                                 {"B1", CellValue::null()},
                                                 {"C1", CellValue::text("")},
                                                 {"D1", CellValue::boolean(false)},
                                                 {"E1", CellValue::text(" ")},
                                                 {"F1", CellValue::null()}}},
                                               {"G1", {{"G1", CellValue::null()}}}}),
               sheet<ReadSheetValueCell>("T", {})}},
       R"({"get_values":{"sheets":[{"sheet_name":"S","ranges":[{"range":"A1:F1","cells":[{"address":"A1","value":0.0},)"
       R"({"address":"C1","value":""},{"address":"D1","value":false},{"address":"E1","value":" "}]},)"
       R"({"range":"G1","cells":[]}]},{"sheet_name":"T","ranges":[]}]}})"},
      {Formulas{{sheet<ReadSheetFormulaCell>(
           "S", {{"A1:C1", {{"A1", "=1"}, {"B1", std::nullopt}, {"C1", std::string()}}}, {"D1", {{"D1", {}}}}})}},
       R"({"get_formulas":{"sheets":[{"sheet_name":"S","ranges":[{"range":"A1:C1","cells":[{"address":"A1","formula":"=1"},)"
       R"({"address":"C1","formula":""}]},{"range":"D1","cells":[]}]}]}})"},
      {Formatted{
           {sheet<ReadSheetFormattedValueCell>("S", {{"A1:D1", {{"A1", ""}, {"B1", " "}, {"C1", "0"}, {"D1", ""}}}})}},
       R"({"get_formatted_values":{"sheets":[{"sheet_name":"S","ranges":[{"range":"A1:D1","cells":[)"
       R"({"address":"B1","formatted_value":" "},{"address":"C1","formatted_value":"0"}]}]}]}})"},
      {Styles{{sheet<ReadSheetStyleCell>("S", {{"A1:B1", {plain, bold}}})}},
       R"({"get_styles":{"sheets":[{"sheet_name":"S","ranges":[{"range":"A1:B1","cells":[)"
       R"({"address":"A1","font":{},"fill":{}},{"address":"B1","font":{"bold":true},"fill":{}}]}]}]}})"},
  };
  // drop_blank_cells changes the slice in place, so each case works on a copy.
  for (const auto& c : cases) {
    ReadSheetSliceResult slice = c.slice;
    mcp::server::drop_blank_cells(slice);
    EXPECT_EQ(text_of(slice), c.kept);
  }
}

// A one-sheet get_values answer over range A1:B1 holding the given cells.
ReadSheetSliceResult values_of(std::string sheet_name, std::vector<ReadSheetValueCell> cells) {
  return ReadSheetSheetsResult<ReadSheetValueCell>{
      {sheet<ReadSheetValueCell>(std::move(sheet_name), {{"A1:B1", std::move(cells)}})}};
}

// One command per slice in request order, answers in the same order and filtered, nothing
// merged; an empty slice list sends nothing.
TEST(ReadSheet, SlicesAnsweredInOrder) {
  auto script = std::make_shared<CommandScript>();
  // The answers line up with the three slices in order; the middle one is an empty style result
  // for the slice that names no sheets.
  script->slice_answers = {values_of("P", {{"A1", CellValue::null()}, {"B1", CellValue::number(2)}}),
                           ReadSheetSheetsResult<ReadSheetStyleCell>{},
                           values_of("Q", {{"A1", CellValue::text("q")}, {"B1", CellValue::null()}})};
  const ServerOver server(script);
  const Json arguments = Json::parse(R"({"workbook_name":"B","slices":[
    {"get_values":{"sheet_ranges":{"sheets":[{"sheet_name":"P","ranges":["A1:B1"]}]}}},
    {"get_styles":{"sheet_ranges":{"sheets":[]}}},
    {"get_values":{"sheet_ranges":{"sheets":[{"sheet_name":"Q","ranges":["A1:B1"]}]}}}]})");
  // P's null A1 and Q's null B1 are missing from the answer, so blank cells are dropped from each
  // slice's answer.
  EXPECT_EQ(
      server.call("read_sheet", arguments),
      (ToolAnswer{
          R"({"slices":[)"
          R"({"get_values":{"sheets":[{"sheet_name":"P","ranges":[{"range":"A1:B1","cells":[{"address":"B1","value":2.0}]}]}]}},)"
          R"({"get_styles":{"sheets":[]}},)"
          R"({"get_values":{"sheets":[{"sheet_name":"Q","ranges":[{"range":"A1:B1","cells":[{"address":"A1","value":"q"}]}]}]}}]})",
          false}));
  EXPECT_EQ(script->taken_commands(),
            (std::vector<std::string>{"read_sheet_slice(null, B, get_values, [P: [A1:B1]])",
                                      "read_sheet_slice(null, B, get_styles, [])",
                                      "read_sheet_slice(null, B, get_values, [Q: [A1:B1]])"}));

  // An empty slice list answers with an empty array and sends no command.
  EXPECT_EQ(server.call("read_sheet", Json::parse(R"({"workbook_name":"B","slices":[]})")),
            (ToolAnswer{R"({"slices":[]})", false}));
  EXPECT_TRUE(script->taken_commands().empty());
}

// Calls that send nothing still answer, and make no report.
TEST(ContentTools, EmptyRequestsAnswerWithoutCommands) {
  // Missing, null or empty update lists and empty action lists all succeed without commands.
  // Updates whose cells are null, missing or empty also send nothing, yet the answer then becomes
  // "Cell styles updated".
  const struct {
    std::string_view tool;
    std::string_view members;
    std::string_view answer;
  } cases[] = {
      {"set_cell_styles", "{}", "No style updates requested"},
      {"set_cell_styles", R"({"updates":null})", "No style updates requested"},
      {"set_cell_styles", R"({"updates":[]})", "No style updates requested"},
      {"set_cell_styles",
       R"({"updates":[{"cells":null,"style":{}},{"style":{"font":{"Set":{"bold":"Clear"}}}},{"cells":[],"style":{}}]})",
       "Cell styles updated"},
      {"conditional_format", R"({"action":{"type":"create","items":[]}})", "Conditional format rules created"},
      {"conditional_format", R"({"action":{"type":"modify","items":[]}})", "Conditional format rules modified"},
      {"conditional_format", R"({"action":{"type":"delete","positions":[]}})", "Conditional format rules deleted"},
  };
  auto script = std::make_shared<CommandScript>();
  const ServerOver server(script);
  for (const auto& c : cases) {
    EXPECT_EQ(server.call(c.tool, sheet_call(Json::parse(c.members))), (ToolAnswer{std::string(c.answer), false}))
        << c.members;
    EXPECT_TRUE(script->taken_commands().empty()) << c.members;
  }
  // No call in the table, whatever its answer, may leave a report event.
  EXPECT_TRUE(server.reporter->taken_events().empty());
}

// One command per cell text, each with its own update's style, repeats included.
TEST(SetCellStyles, OneCommandPerCellText) {
  auto script = std::make_shared<CommandScript>();
  const ServerOver server(script);
  // Each cell text gives its own command, so A1 twice gives two commands and B2:C3 goes as one
  // text. The update with null cells sends nothing. Each style goes as given, with its Set and
  // Clear wrappers intact.
  const Json updates = Json::parse(R"([{"cells":["A1","A1","B2:C3"],"style":{"format_string":"Clear"}},
    {"cells":null,"style":{"format_string":{"Set":"x"}}},{"cells":["D4"],"style":{"alignment":{"Set":{"wrap_text":{"Set":true}}}}}])");
  EXPECT_EQ(server.call("set_cell_styles", sheet_call({{"updates", updates}})),
            (ToolAnswer{"Cell styles updated", false}));
  EXPECT_EQ(script->taken_commands(),
            (std::vector<std::string>{
                R"(set_cell_styles(null, B, S, A1, {"format_string":"Clear"}))",
                R"(set_cell_styles(null, B, S, A1, {"format_string":"Clear"}))",
                R"(set_cell_styles(null, B, S, B2:C3, {"format_string":"Clear"}))",
                R"(set_cell_styles(null, B, S, D4, {"alignment":{"Set":{"wrap_text":{"Set":true}}}}))"}));
}

// Creates and modifies go in item order; deletes largest position first, each position once.
TEST(ConditionalFormat, CommandsInSendingOrder) {
  // Create and modify keep item order, repeated positions included. Delete positions are
  // deduplicated and sent largest first. For example, [2,5,3] gives 5, 3, 2, and
  // [4294967295,0,4294967295,7] gives 4294967295, 7, 0.
  const struct {
    std::string_view action;
    std::vector<std::string> sent;
    std::string_view answer;
  } cases[] = {
      {R"({"type":"create","items":[{"ranges":["B1:B9"],"format_type":{"DataBar":{}}},{"ranges":["A1","C1"],"format_type":{"Preset":{"criterion":"blanks"}}}]})",
       {"create [B1:B9]", "create [A1, C1]"},
       "Conditional format rules created"},
      {R"({"type":"modify","items":[{"position":7},{"position":0,"priority":3},{"position":7}]})",
       {"modify 7", "modify 0", "modify 7"},
       "Conditional format rules modified"},
      {R"({"type":"delete","positions":[0,1]})", {"delete 1", "delete 0"}, "Conditional format rules deleted"},
      {R"({"type":"delete","positions":[2,5,3]})",
       {"delete 5", "delete 3", "delete 2"},
       "Conditional format rules deleted"},
      {R"({"type":"delete","positions":[1,1]})", {"delete 1"}, "Conditional format rules deleted"},
      {R"({"type":"delete","positions":[4294967295,0,4294967295,7]})",
       {"delete 4294967295", "delete 7", "delete 0"},
       "Conditional format rules deleted"},
  };
  auto script = std::make_shared<CommandScript>();
  const ServerOver server(script);
  for (const auto& c : cases) {
    EXPECT_EQ(server.call("conditional_format", sheet_call({{"action", Json::parse(c.action)}})),
              (ToolAnswer{std::string(c.answer), false}))
        << c.action;
    std::vector<std::string> expected;
    // Each short form is wrapped in the full command text, with session null, workbook B and sheet
    // S.
    for (const std::string& operation : c.sent)
      expected.push_back(fmt::format("conditional_format(null, B, S, {})", operation));
    EXPECT_EQ(script->taken_commands(), expected) << c.action;
  }
}

}  // namespace
}  // namespace kelvo::test
