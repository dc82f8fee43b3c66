/*
 * Runs scripts through run_process_files_script with the ScriptRunnerTest fixture and compares
 * each result or error with the text a client would see. The table pins how return values become
 * JSON, how thrown values and syntax errors carry a location in the wrapper script, and which
 * error marker wins. Other tests read the fixture's journal to follow the calculation calls the
 * runner makes around every run. They cover failures of the first get, of the first set and of the
 * restoring set. They also check that the memory and time limits end a script and that the next
 * run still works.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "script_test_support.hpp"

namespace kelvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// With prefix_only, only the start of the text is compared; the table uses it where a stack trace
// or longer engine message follows.
struct OutcomeCase {
  const char* script;
  const char* expected;  // the whole text, or its start when `prefix_only`
  bool prefix_only = false;
};

TEST_F(ScriptRunnerTest, ResultsAndFailuresTable) {
  const OutcomeCase cases[] = {
      {"", "null"},
      {"return undefined;", "null"},
      {"return function () {};", "null"},
      {"return Symbol('s');", "null"},
      {"return 'abc';", "\"abc\""},
      {"return {a: 1};", "{\"a\":1}"},
      {"return [1.5, 'x', null, true, {b: [2]}];", "[1.5,\"x\",null,true,{\"b\":[2]}]"},
      // The user's text sits on lines of its own, so a trailing comment is harmless.
      {"return 7; // done", "7"},
      {"throw new Error('boom');",
       "script_error: Error: boom\n    at __userScript (process_files_with_script.js:20:7)\n",
       true},
      {"throw 'plain';", "script_error: Uncaught plain\n    at process_files_with_script.js:20:1"},
      {"throw {code: 3};",
       "script_error: Uncaught #<Object>\n    at process_files_with_script.js:20:1"},
      {"return 1 +;", "script_error: Uncaught SyntaxError: Unexpected token ';'\n"
                      "    at process_files_with_script.js:20:11"},
      {"\n\nlet = = 2;", "script_error: Uncaught SyntaxError: Unexpected token '='\n"
                         "    at process_files_with_script.js:22:7"},
      {"return Promise.resolve(1);",
       "script_error: Error: process_files_with_script does not support async script results\n",
       true},
      {"return {then() {}};",
       "script_error: Error: process_files_with_script does not support async script results\n",
       true},
      {"return {n: 10n};", "script_error: TypeError: Do not know how to serialize a BigInt\n",
       true},
      {"const a = {}; a.self = a; return a;",
       "script_error: TypeError: Converting circular structure to JSON", true},
      // Marker classification: fixed order, rest of the line, trimmed.
      {"throw new Error('excel_error:  sheet gone \\u3000');", "excel_error: sheet gone"},
      {"throw new Error('excel_error: first invalid_path: second');", "invalid_path: second"},
      {"throw new Error('serialization_error: bad\\r\\nmore');", "serialization_error: bad"},
      {"throw new Error('excel_error:');", "excel_error: "},
      {"throw 'excel_error: thrown as a string';", "excel_error: thrown as a string"},
      {"throw new Error('Excel_Error: not a marker');", "script_error: Error: Excel_Error", true},
      // A program value that is not text.
      {"JSON.stringify = () => 42; return 1;",
       "serialization_error: failed to deserialize script result: script value converter: "
       "invalid type; expected: string, got: Number"},
      {"JSON.stringify = () => new String('s'); return 1;", "s"},
      // An argument that does not read is a catchable TypeError.
      {"try { excel.setCellValue({}); } catch (e) { return [e instanceof TypeError, e.message]; }",
       "[true,\"missing field `sheet_name`\"]"},
      {"files.listFiles = null; return [Object.isFrozen(files), Object.isFrozen(excel), "
       "Object.keys(files), Object.keys(excel).length];",
       "[true,true,[\"listFiles\",\"readTextFile\",\"readJsonFile\"],8]"},
      // The operation table cannot be replaced or removed.
      {"__ops = null; delete globalThis.__ops; return files.listFiles();", "[]"},
      // Nothing queued as a microtask runs, not even after the value is known.
      {"Promise.resolve().then(() => { while (true) {} }); return 1;", "1"},
  };
  for (const auto& c : cases) {
    const auto text = text_of(run(c.script));
    // A failing case prints its script, so the row can be found in the table.
    if (c.prefix_only) {
      EXPECT_THAT(text, StartsWith(c.expected)) << c.script;
    } else {
      EXPECT_EQ(text, c.expected) << c.script;
    }
  }
}

// The second run must see neither the global nor the Object.prototype property set by the first.
TEST_F(ScriptRunnerTest, EachRunGetsAFreshGlobalEnvironment) {
  EXPECT_EQ(text_of(run("globalThis.left = 1; Object.prototype.polluted = 2; return 1;")), "1");
  EXPECT_EQ(text_of(run("return [typeof left, typeof ({}).polluted];")),
            "[\"undefined\",\"undefined\"]");
}

// The journal starts at -4105. The runner must read it, set -4135 for the run, then write -4105
// back, leaving mode as it began.
TEST_F(ScriptRunnerTest, CalculationIsManualWhileTheScriptRunsAndRestoredAfterwards) {
  journal_->mode = -4105;
  EXPECT_EQ(text_of(run("return 1;")), "1");
  EXPECT_THAT(journal_->seen(),
              ElementsAre("get session-7", "set session-7 -4135", "set session-7 -4105"));
  EXPECT_EQ(journal_->mode, -4105);
}

// Both failure paths still write back the value 2 that was read. The journal shows that the path
// check for the unreadable file runs only after the switch to -4135.
TEST_F(ScriptRunnerTest, CalculationIsRestoredAfterAThrownErrorAndAnAllowListFailure) {
  journal_->mode = 2;
  EXPECT_THAT(text_of(run("throw new Error('x');")), StartsWith("script_error: Error: x"));
  EXPECT_THAT(text_of(run("return 1;", {"/nonexistent/file.txt"})),
              StartsWith("invalid_path: failed to canonicalize"));
  EXPECT_THAT(journal_->seen(),
              ElementsAre("get session-7", "set session-7 -4135", "set session-7 2",
                          "get session-7", "set session-7 -4135", "set session-7 2"));
}

// A failed first get stops the run before any set. The failure is reported under excel_error with
// the backend's message appended.
TEST_F(ScriptRunnerTest, FailedGetChangesNothing) {
  journal_->get_failure = "Unknown Excel session id 'session-7'";
  EXPECT_EQ(text_of(run("return 1;")),
            "excel_error: failed to get calculation mode: Unknown Excel session id 'session-7'");
  EXPECT_THAT(journal_->seen(), ElementsAre("get session-7"));
}

// A failed switch is reported, and no restoring set follows, so the journal holds only two calls.
TEST_F(ScriptRunnerTest, FailedSwitchToManualIsNotRestored) {
  journal_->set_failure = "Calculation is read-only";
  EXPECT_EQ(text_of(run("return 1;")),
            "excel_error: failed to disable calculation: Calculation is read-only");
  EXPECT_THAT(journal_->seen(), ElementsAre("get session-7", "set session-7 -4135"));
}

// Only the restoring set to 1 fails here. The run still returns its result 2, and the restore
// failure does not replace it.
TEST_F(ScriptRunnerTest, FailedRestoreDoesNotChangeTheOutcome) {
  journal_->mode = 1;
  journal_->set_failure = "restore refused";
  journal_->fail_only_restore = true;
  EXPECT_EQ(text_of(run("return 2;")), "2");
  EXPECT_THAT(journal_->seen(),
              ElementsAre("get session-7", "set session-7 -4135", "set session-7 1"));
}

// The hoard outgrows the 32 MiB heap from limits_. The 20 second bound checks that the run is
// ended promptly, and the next run checks that the runner recovers.
TEST_F(ScriptRunnerTest, MemoryHogEndsTheScriptAndTheNextRunWorks) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(text_of(run("const hoard = []; while (true) hoard.push(new Array(100000).fill(1.5));")),
            "script_error: script exceeded the memory limit of 32 MiB");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_EQ(text_of(run("return 'after';")), "\"after\"");
  // Array buffers live outside the heap but share its budget.
  EXPECT_EQ(text_of(run("try { new Uint8Array(64 * 1024 * 1024); } catch (e) { return e.name; }")),
            "\"RangeError\"");
}

TEST_F(ScriptRunnerTest, EndlessLoopEndsAfterTheTimeLimitAndTheNextRunWorks) {
  const auto started = std::chrono::steady_clock::now();
  // The message quotes limits_.time_limit of 300 ms as 0.3 seconds.
  EXPECT_EQ(text_of(run("while (true) {}")),
            "script_error: script exceeded the time limit of 0.3 seconds of JavaScript execution");
  const auto took = std::chrono::steady_clock::now() - started;
  // The run must last at least the 300 ms limit and stay well under 5 seconds.
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, std::chrono::seconds(5));
  // A catch block cannot swallow the termination.
  EXPECT_THAT(text_of(run("try { while (true) {} } catch (e) { return 'caught'; }")),
              HasSubstr("time limit"));
  EXPECT_EQ(text_of(run("return 'after';")), "\"after\"");
  // The final backend call is still the restore of -4105, so termination does not skip it.
  EXPECT_EQ(journal_->seen().back(), "set session-7 -4105");
}

}  // namespace
}  // namespace kelvo::test
