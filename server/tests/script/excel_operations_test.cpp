// The script's excel methods over the real worker: what each call sends, what the script
// gets back, and how an argument that does not read is refused before anything is sent.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "excel_worker.hpp"
#include "lib/excel_mock/mock_excel_backend.hpp"
#include "mcp/process_files_with_script/script_runner.hpp"
#include "server/server_test_support.hpp"

namespace kelvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace script = mcp::process_files_with_script;

// Shared prefix of the converter's type-mismatch message; the expected type and the received type
// follow it.
constexpr std::string_view kMismatch = "script value converter: invalid type; expected: ";

// Gives "{name}: {message}" of what the call throws, else the call's result.
constexpr std::string_view kCaught =
    "const caught = (f) => { try { return f(); } catch (e) { return `${e.name}: ${e.message}`; } };\n";

// Builds the JSON text a script returns when `caught` turns a mismatch into a string, hence the
// surrounding quotes; for example, mismatch("object", "string") yields "TypeError: script value
// converter: invalid type; expected: object, got: string" wrapped in double quotes.
std::string mismatch(std::string_view expected, std::string_view got) {
  return fmt::format("\"TypeError: {}{}, got: {}\"", kMismatch, expected, got);
}

// Runs scripts against a real Excel worker whose backend records each command it receives in
// `commands_`, so a test can check both what the script got back and what reached the backend.
class ExcelOperationsTest : public ::testing::Test {
 protected:
  // Starts one worker per test; commands_ is already built by its member initializer when SetUp
  // runs.
  void SetUp() override {
    // The factory copies the shared pointer, so the backend and the test read and write the same
    // CommandScript.
    auto worker = start_excel_worker_with(
        [commands = commands_]() -> Outcome<std::unique_ptr<ExcelBackend>> {
          return make_scripted_backend(commands);
        });
    // A worker that fails to start ends the test here, with the error text printed.
    ASSERT_TRUE(worker) << worker.error();
    // The runner takes a shared pointer to a const handle, so the started handle is moved into
    // one.
    worker_ = std::make_shared<const ExcelWorkerHandle>(std::move(*worker));
  }

  // The outcome text of a script that may use `caught`.
  std::string run(std::string_view body) {
    // The request carries no files, the script with `caught` placed before it, and the session and
    // workbook names that appear in every expected command text.
    auto outcome = script::run_process_files_script(
        worker_, {{}, fmt::format("{}{}", kCaught, body), "session-7", "Book1.xlsx"}, limits_);
    // Success and failure both come back as plain text, so a returned value (as JSON) and an
    // uncaught error compare the same way.
    return outcome ? *outcome : outcome.error();
  }

  // The commands the script sent, without those of the calculation-mode guard.
  std::vector<std::string> sent() {
    // Taking the commands also empties the list, so each call of sent() sees only what was sent
    // since the previous one.
    auto commands = commands_->taken_commands();
    // The runner reads and restores the calculation mode around each run; dropping those commands
    // leaves only the ones the script caused.
    std::erase_if(commands, [](const std::string& command) {
      return command.starts_with("get_calculation(") || command.starts_with("set_calculation(");
    });
    return commands;
  }

  // Makes the scripted backend fail the one command whose text equals `command`, with `error` as
  // its message; a later call replaces the earlier pair.
  void fail_command(std::string command, std::string error) {
    // The worker thread reads these fields while the test writes them, so both writes happen under
    // the script's mutex.
    std::lock_guard lock(commands_->mutex);
    commands_->failing_command = std::move(command);
    commands_->error_text = std::move(error);
  }

  // Shared between the test and the backend that the worker's factory creates.
  std::shared_ptr<CommandScript> commands_ = std::make_shared<CommandScript>();
  std::shared_ptr<const ExcelWorkerHandle> worker_;
  // 32 MiB of heap (32 << 20 bytes) and 300 ms of execution; the endless-getter test expects the
  // 0.3 s limit in its message.
  script::ScriptLimits limits_{.heap_bytes = std::size_t{32} << 20,
                               .time_limit = std::chrono::milliseconds(300)};
};

// One table row: the script body, the text it must return, and the exact commands it must send; an
// empty list means the argument was refused before anything was sent.
struct CallCase {
  std::string script;
  std::string result;
  std::vector<std::string> commands;
};

// Expected command text for a cell edit; each argument is already in the form it takes in the
// command, for example "2.5" or "\"hi\"".
std::string edit(std::string_view sheet, std::string_view cell, std::string_view value) {
  return fmt::format("edit_sheet(session-7, Book1.xlsx, {}, {}, {})", sheet, cell, value);
}
// Expected command for moving sheet S without renaming it, so the new name is always null here.
std::string modify(std::string_view position) {
  return fmt::format("modify_sheet(session-7, Book1.xlsx, S, null, {})", position);
}
// Expected command for deleting sheet S, given the force flag as "true" or "false".
std::string remove(std::string_view force) {
  return fmt::format("delete_sheet(session-7, Book1.xlsx, S, {})", force);
}
// Expected command for resizing a row of sheet S, given its index and size texts.
std::string dimensions(std::string_view index, std::string_view size) {
  return fmt::format("set_dimensions(session-7, Book1.xlsx, S, row, {}, {})", index, size);
}
// Expected command for clearing a range of sheet S, which is what one edit operation of type
// `clear` sends.
std::string clear(std::string_view range) {
  return fmt::format("clear_range(session-7, Book1.xlsx, S, {})", range);
}

// Every row runs as its own script on the same worker, and each row's commands are checked right
// after its result, so a row that sends too much fails at that row and not at a later one.
TEST_F(ExcelOperationsTest, ArgumentsAndCommandsTable) {
  const CallCase cases[] = {
      // The argument must be an object; arrays and functions are objects.
      {"return caught(() => excel.deleteSheet('Sheet1'));", mismatch("object", "string"), {}},
      {"return caught(() => excel.deleteSheet());", mismatch("object", "undefined"), {}},
      {"return caught(() => excel.deleteSheet(null));", mismatch("object", "null"), {}},
      {"return caught(() => excel.autoFit(['Sheet1']));", "\"TypeError: missing field `sheet_name`\"", {}},
      {"return caught(() => excel.setCellValue());", mismatch("object", "undefined"), {}},
      // Missing members, in declaration order, after every type error.
      {"return caught(() => excel.setCellValue({}));", "\"TypeError: missing field `sheet_name`\"", {}},
      {"return caught(() => excel.setCellValue({sheet_name: 'S', cell: 'A1'}));",
       "\"TypeError: missing field `value`\"", {}},
      {"return caught(() => excel.setCellValue({sheet_name: 'S', cell: 'A1', value: undefined}));",
       "\"TypeError: missing field `value`\"", {}},
      {"return caught(() => excel.setCellValue({cell: 5}));", mismatch("string", "Number"), {}},
      {"return caught(() => excel.setCellValue({sheet_name: null, cell: 'A1', value: 1}));",
       mismatch("string", "null"), {}},
      // Cell values: through the codec's reading of the value's tree.
      {"return caught(() => excel.setCellValue({sheet_name: new String('S'), cell: 'B2', value: '=A1*2'}));",
       "null", {edit("S", "B2", "\"=A1*2\"")}},
      {"return caught(() => excel.setCellValue({sheet_name: 'S', cell: 'A1', value: null}));", "null",
       {edit("S", "A1", "null")}},
      {"excel.setCellValue({sheet_name: 'S', cell: 'A1', value: 2.5});"
       "excel.setCellValue({sheet_name: 'S', cell: 'A2', value: false});"
       "excel.setCellValue({sheet_name: 'S', cell: 'A3', value: Uint8Array.of(104, 105)});",
       "null", {edit("S", "A1", "2.5"), edit("S", "A2", "false"), edit("S", "A3", "\"hi\"")}},
      {"return caught(() => excel.setCellValue({sheet_name: 'S', cell: 'A1', value: {}}));",
       "\"TypeError: data did not match any variant of untagged enum CellValue\"", {}},
      {"return caught(() => excel.setCellValue({sheet_name: 'S', cell: 'A1', value: [1]}));",
       "\"TypeError: data did not match any variant of untagged enum CellValue\"", {}},
      {"return caught(() => excel.setCellValue({sheet_name: 'S', cell: 'A1', value: 10n}));",
       "\"TypeError: script value converter: unsupported type\"", {}},
      {"return caught(() => excel.setCellValue({sheet_name: 'S', cell: 'A1', value: Symbol('s')}));",
       "\"TypeError: script value converter: unsupported type\"", {}},
      // Unpaired surrogates become U+FFFD.
      {"return excel.setCellValue({sheet_name: 'a\\uD800', cell: 'A1', value: '\\uDC00b'});", "null",
       {edit("a\uFFFD", "A1", "\"\uFFFDb\"")}},
      // Inherited members count; other spellings are ignored.
      {"excel.setCellValue(Object.assign(Object.create({sheet_name: 'P'}), {cell: 'C3', value: 'x'}));",
       "null", {edit("P", "C3", "\"x\"")}},
      {"return excel.modifySheet({sheet_name: 'S', newName: 'T'});", "null",
       {"modify_sheet(session-7, Book1.xlsx, S, null, null)"}},
      {"return excel.modifySheet({sheet_name: 'S', new_name: 'T', new_position: 1});", "null",
       {"modify_sheet(session-7, Book1.xlsx, S, T, 1)"}},
      {"return caught(() => excel.modifySheet({sheet_name: 'S', new_name: 4}));", mismatch("string", "Number"), {}},
      // 32-bit integers: truncated and clamped; BigInts by their low 32 bits.
      {"for (const p of [2.9, -2.9, 1e12, -1e12, NaN, 5n, 2n ** 32n + 7n, -1n, null])"
       " excel.modifySheet({sheet_name: 'S', new_position: p});",
       "null",
       {modify("2"), modify("-2"), modify("2147483647"), modify("-2147483648"), modify("0"), modify("5"),
        modify("7"), modify("-1"), modify("null")}},
      {"return caught(() => excel.modifySheet({sheet_name: 'S', new_position: '3'}));", mismatch("integer", "string"),
       {}},
      {"return caught(() => excel.modifySheet({sheet_name: 'S', new_position: new Number(3)}));",
       mismatch("integer", "unknown"), {}},
      // Doubles: numbers as they are; BigInts rounded to nearest, overflowing to infinity.
      {"for (const size of [12.5, 10n, 2n ** 64n + 2049n, -(2n ** 1024n)])"
       " excel.setDimensions({sheet_name: 'S', dimension: 'row', index: 3, size});",
       "null",
       {dimensions("3", "12.5"), dimensions("3", "10"), dimensions("3", "1.8446744073709556e+19"),
        dimensions("3", "-inf")}},
      {"return caught(() => excel.setDimensions({sheet_name: 'S', dimension: 'row', index: 1, size: '20'}));",
       mismatch("number", "string"), {}},
      {"return caught(() => excel.setDimensions({sheet_name: 'S', dimension: 'row', size: 1}));",
       "\"TypeError: missing field `index`\"", {}},
      // Only the boolean true forces.
      {"for (const force of [undefined, true, false, 'yes', 1, {}, null, new Boolean(true)])"
       " excel.deleteSheet({sheet_name: 'S', force});",
       "null",
       {remove("false"), remove("true"), remove("false"), remove("false"), remove("false"), remove("false"),
        remove("false"), remove("false")}},
      // Lists of texts.
      {"return caught(() => excel.createSheets({names: 'S'}));", mismatch("array", "string"), {}},
      {"return caught(() => excel.createSheets({names: ['a', 2]}));", mismatch("string", "Number"), {}},
      {"return caught(() => excel.createSheets({names: [, 'b']}));", mismatch("string", "undefined"), {}},
      {"return excel.createSheets({names: []});", "null", {"create_sheets(session-7, Book1.xlsx, [])"}},
      {"return excel.createSheets({names: ['a', new String('b')]});", "null",
       {"create_sheets(session-7, Book1.xlsx, [a, b])"}},
      {"return excel.autoFit({sheet_name: 'S'});", "null", {"auto_fit(session-7, Book1.xlsx, S, null)"}},
      {"return excel.autoFit({sheet_name: 'S', range_ref: 'A:C'});", "null",
       {"auto_fit(session-7, Book1.xlsx, S, A:C)"}},
      // No argument is read; the regular entry gives null.
      {"return excel.recalculateWorkbook('ignored', 2);", "null", {"recalculate_workbook(session-7, Book1.xlsx)"}},
      // Edit operations: unknown members refused inside an operation, ignored beside it.
      {"return caught(() => excel.editSheet({sheet_name: 'S', operations: [{type: 'clear', to_range: 'A1', extra: 1}]}));",
       "\"TypeError: unknown field `extra`, expected `to_range`\"", {}},
      {"return excel.editSheet({sheet_name: 'S', operations: [{type: 'clear', to_range: 'A1', note: undefined}], extra: 1});",
       "null", {clear("A1")}},
      {"return caught(() => excel.editSheet({sheet_name: 'S', operations: [{type: 2, to_range: 'A1'}]}));",
       "\"TypeError: invalid type: integer `2`, expected a string\"", {}},
      {"return caught(() => excel.editSheet({sheet_name: 'S', operations: [{type: 'clear', to_range: 1.5}]}));",
       "\"TypeError: invalid type: floating point `1.5`, expected a string\"", {}},
      {"return caught(() => excel.editSheet({sheet_name: 'S', operations: [{type: 'clear', to_range: 3e9}]}));",
       "\"TypeError: invalid type: integer `3000000000`, expected a string\"", {}},
      {"return caught(() => excel.editSheet({sheet_name: 'S', operations: [new Map([[1, 'clear']])]}));",
       mismatch("string", "Number"), {}},
      {"return caught(() => excel.editSheet({sheet_name: 'S', operations: [null]}));",
       "\"TypeError: invalid type: unit value, expected internally tagged enum EditSheetOperation\"", {}},
      {"return caught(() => excel.editSheet({sheet_name: 'S', operations: [{type: 'clear', to_range: 'A1', n: 1n}]}));",
       "\"TypeError: script value converter: unsupported type\"", {}},
      {"return caught(() => excel.editSheet({sheet_name: 'S', operations: {}}));", mismatch("array", "unknown"), {}},
      {"return caught(() => excel.editSheet({operations: 'x'}));", mismatch("array", "string"), {}},
      {"return excel.editSheet({sheet_name: 'S', operations: [new Map([['type', new String('clear')], ['to_range', 'B2']])]});",
       "null", {clear("B2")}},
      // A bad operation anywhere stops the call before the first is sent.
      {"return caught(() => excel.editSheet({sheet_name: 'S', operations: [{type: 'clear', to_range: 'A1'}, {type: 'Seed'}]}));",
       "\"TypeError: unknown variant `Seed`, expected one of `copy_from_range`, `seed`, `clear`, `cut_from_range`\"",
       {}},
      {"const op = {type: 'clear'}; op.to_range = op;"
       "return caught(() => excel.editSheet({sheet_name: 'S', operations: [op]}));",
       "\"TypeError: script value converter: nesting exceeds the depth limit of 1000\"", {}},
      // The script's own exception from a getter or a conversion reaches it unchanged.
      {"return caught(() => excel.setCellValue({get sheet_name() { throw new RangeError('nope'); }, cell: 'A1', value: 1}));",
       "\"RangeError: nope\"", {}},
      {"const s = new String('S'); s.toString = () => { throw new Error('no text'); };"
       "return caught(() => excel.autoFit({sheet_name: s}));",
       "\"Error: no text\"", {}},
      {"return caught(() => excel.editSheet({sheet_name: 'S', operations: [{type: 'clear', get to_range() { throw new Error('inner'); }}]}));",
       "\"Error: inner\"", {}},
      {"return caught(() => excel.createSheets({names: new Proxy([], {get() { throw new Error('trap'); }})}));",
       mismatch("array", "Proxy"), {}},
  };
  // run() comes before sent() so that the commands read are the ones this row's script caused.
  for (const auto& c : cases) {
    // Streaming the script labels a failed row.
    EXPECT_EQ(run(c.script), c.result) << c.script;
    EXPECT_EQ(sent(), c.commands) << c.script;
  }
}

// Each method's failure text, as the script sees it.
TEST_F(ExcelOperationsTest, WorkerFailuresCarryTheMethodsPrefix) {
  // A call, the exact command text the backend is made to fail, and the method prefix the failure
  // must carry.
  const struct {
    std::string call;
    std::string failing_command;
    std::string message;
  } cases[] = {
      {"excel.setCellValue({sheet_name: 'S', cell: 'A1', value: 1})", edit("S", "A1", "1.0"), "setCellValue failed"},
      {"excel.createSheets({names: ['a']})", "create_sheets(session-7, Book1.xlsx, [a])", "createSheets failed"},
      {"excel.modifySheet({sheet_name: 'S', new_position: 0})", modify("0"), "modifySheet failed"},
      {"excel.deleteSheet({sheet_name: 'S'})", remove("false"), "deleteSheet failed"},
      {"excel.autoFit({sheet_name: 'S'})", "auto_fit(session-7, Book1.xlsx, S, null)", "autoFit failed"},
      {"excel.setDimensions({sheet_name: 'S', dimension: 'row', index: 1, size: 2})", dimensions("1", "2"),
       "setDimensions failed"},
      {"excel.recalculateWorkbook()", "recalculate_workbook(session-7, Book1.xlsx)", "recalculateWorkbook failed"},
      {"excel.editSheet({sheet_name: 'S', operations: [{type: 'copy_from_range', to_range: 'B1', from_range: 'A1'}]})",
       "copy_range(session-7, Book1.xlsx, S, B1, null, A1)", "editSheet copy_from_range failed"},
      {"excel.editSheet({sheet_name: 'S', operations: [{type: 'cut_from_range', to_range: 'B1', from_sheet_name: 'T', from_range: 'A1'}]})",
       "cut_range(session-7, Book1.xlsx, S, B1, T, A1)", "editSheet cut_from_range failed"},
      {"excel.editSheet({sheet_name: 'S', operations: [{type: 'seed', to_range: 'A1', rows: ['x']}]})",
       "set_range_values(session-7, Book1.xlsx, S, A1, [[\"x\"]])", "editSheet seed failed"},
  };
  // The same worker serves every row; each row first replaces the failing command.
  for (const auto& c : cases) {
    // The backend's message must come through unchanged after "{prefix} failed: ".
    fail_command(c.failing_command, "Sheet 'S' not found");
    // Caught, the error is an Error carrying the marker; the next call works normally.
    EXPECT_EQ(run(fmt::format("const first = caught(() => {}); excel.setCellValue({{sheet_name: 'S', cell: 'Z9', value: 'after'}});"
                              "return first;",
                              c.call)),
              fmt::format("\"Error: excel_error: {}: Sheet 'S' not found\"", c.message))
        << c.call;
    // The failed command was still sent, and the edit of Z9 that follows it goes through, so one
    // failure does not stop the worker.
    EXPECT_THAT(sent(), ElementsAre(c.failing_command, edit("S", "Z9", "\"after\""))) << c.call;
    // Uncaught, it ends the run with its kind.
    EXPECT_EQ(run(c.call + ";"), fmt::format("excel_error: {}: Sheet 'S' not found", c.message)) << c.call;
    // Drops the commands of the uncaught run so that the next row's check starts from an empty
    // list.
    sent();
  }
}

// An argument refused by the converter is a TypeError inside the script and, uncaught, ends the
// run as a script_error (followed by more text after the newline, hence StartsWith) instead of an
// excel_error, and nothing is sent.
TEST_F(ExcelOperationsTest, UncaughtArgumentErrorIsAPlainScriptError) {
  EXPECT_THAT(run("excel.setCellValue({});"),
              StartsWith("script_error: TypeError: missing field `sheet_name`\n"));
  EXPECT_THAT(sent(), IsEmpty());
}

// An empty operation list is refused before any command is sent. Operations are sent in order, and
// after a failure the remaining ones are not sent, while the ones before it stay done; here the
// copy goes out, the clear fails, and the cut is never sent.
TEST_F(ExcelOperationsTest, EditSheetRunsInOrderAndStopsAtTheFirstFailure) {
  EXPECT_EQ(run("return caught(() => excel.editSheet({sheet_name: 'S', operations: []}));"),
            "\"Error: excel_error: editSheet requires at least one operation\"");
  EXPECT_THAT(sent(), IsEmpty());

  fail_command(clear("B1"), "Range is locked");
  EXPECT_EQ(run("excel.editSheet({sheet_name: 'S', operations: ["
                "{type: 'copy_from_range', to_range: 'C1', from_sheet_name: 'T', from_range: 'A1'},"
                "{type: 'clear', to_range: 'B1'},"
                "{type: 'cut_from_range', to_range: 'D1', from_range: 'A2'}]});"),
            "excel_error: editSheet clear failed: Range is locked");
  EXPECT_THAT(sent(), ElementsAre("copy_range(session-7, Book1.xlsx, S, C1, T, A1)", clear("B1")));
}

// Each string in `rows` is one row, split into cells at tabs, and a short row is padded with null;
// ['a\tb', 'c'] becomes [["a","b"],["c",null]]. The cases show a 1x1 grid accepted for A1:C3, the
// reversed range B2:A1 taken as 2x2, and a 1x2 grid refused for a 1x3 destination, with nothing
// sent for any refusal.
TEST_F(ExcelOperationsTest, SeedGrids) {
  const struct {
    std::string rows;
    std::string to_range;
    std::string result;
    std::vector<std::string> commands;
  } cases[] = {
      {"[]", "A1", "\"Error: excel_error: seed grid dimensions 0x0 do not match destination 1x1\"", {}},
      {"['a\\tb', 'c']", "A1:B2", "null",
       {"set_range_values(session-7, Book1.xlsx, S, A1:B2, [[\"a\",\"b\"],[\"c\",null]])"}},
      {"['x']", "A1:C3", "null", {"set_range_values(session-7, Book1.xlsx, S, A1:C3, [[\"x\"]])"}},
      {"['1\\t', '\\t=A1']", "B2:A1", "null",
       {"set_range_values(session-7, Book1.xlsx, S, B2:A1, [[\"1\",null],[null,\"=A1\"]])"}},
      {"['a\\tb']", "A1:C1", "\"Error: excel_error: seed grid dimensions 1x2 do not match destination 1x3\"", {}},
      {"['a']", "A1:B2:C3", "\"Error: excel_error: Invalid range reference: A1:B2:C3\"", {}},
  };
  // The doubled braces are fmt escapes for literal braces in the script.
  for (const auto& c : cases) {
    EXPECT_EQ(run(fmt::format("return caught(() => excel.editSheet({{sheet_name: 'S', operations: "
                              "[{{type: 'seed', to_range: '{}', rows: {}}}]}}));",
                              c.to_range, c.rows)),
              c.result)
        << c.rows << " " << c.to_range;
    // Streaming the rows labels a failed case.
    EXPECT_EQ(sent(), c.commands) << c.rows;
  }
}

// A backend whose create_sheets throws, which ends the worker thread.
class EndingBackend : public MockExcelBackend {
 public:
  // The calculation-mode guard is answered normally, so only create_sheets reaches the throw.
  Outcome<CalculationMode> get_calculation(SessionId) override { return kCalculationAutomatic; }
  Outcome<void> set_calculation(SessionId, CalculationMode) override { return {}; }
  Outcome<void> create_sheets(SessionId, std::string_view, const std::vector<std::string>&) override {
    // Throwing here ends the worker thread, so its channels close for every later call.
    throw std::runtime_error("backend gone");
  }
};

// The first call sees the reply channel closed and the second sees the send channel closed; both
// are caught inside the script, and the run itself still returns their texts. It uses the runner's
// default limits.
TEST(ExcelOperationsClosedWorker, CallsFailWithTheChannelTexts) {
  auto worker = start_excel_worker_with(
      []() -> Outcome<std::unique_ptr<ExcelBackend>> { return std::make_unique<EndingBackend>(); });
  ASSERT_TRUE(worker) << worker.error();
  const auto handle = std::make_shared<const ExcelWorkerHandle>(std::move(*worker));
  const auto outcome = script::run_process_files_script(
      handle,
      {{},
       fmt::format("{}return [caught(() => excel.createSheets({{names: ['x']}})),"
                   " caught(() => excel.setCellValue({{sheet_name: 'Sheet1', cell: 'A1', value: 1}}))];",
                   kCaught),
       "session-1", "Book1.xlsx"});
  // The restore of the calculation mode fails too, and changes nothing.
  EXPECT_EQ(outcome.value_or(outcome.error()),
            "[\"Error: excel_error: createSheets failed: Failed to receive create_sheets response: receiving on a "
            "closed channel\","
            "\"Error: excel_error: setCellValue failed: Failed to send edit_sheet command: sending on a closed "
            "channel\"]");
}

// The getter runs when the converter reads sheet_name, so the run is stopped by the time limit
// during argument reading and no command is sent, even though cell and value are never given.
TEST_F(ExcelOperationsTest, EndlessGetterEndsAtTheTimeLimit) {
  EXPECT_EQ(run("excel.setCellValue({get sheet_name() { while (true) {} }});"),
            "script_error: script exceeded the time limit of 0.3 seconds of JavaScript execution");
  EXPECT_THAT(sent(), IsEmpty());
}

}  // namespace
}  // namespace kelvo::test
