/*
 * Table tests for the two marker helpers. extract_error_marker takes the text after the first
 * exact, case-sensitive occurrence of a marker up to the line end and trims Unicode white space.
 * classify_exception_report picks one marker from a report, or wraps the whole report under
 * script_error.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "mcp/process_files_with_script/script_error.hpp"

namespace kelvo::mcp::process_files_with_script {
namespace {

TEST(ExtractErrorMarker, Table) {
  struct Case {
    std::string_view report;
    std::optional<std::string> expected;
  };
  // A marker at the very end gives an empty string, not nullopt. Trimming covers White_Space such
  // as U+3000 and U+2028 but not U+200B. In "a\rb\nrest", the lone CR stays inside the text.
  const Case cases[] = {
      {"no marker here", std::nullopt},
      {"Error: excel_error: msg\r\n    at x", "msg"},
      {"Error: excel_error: msg\n    at x", "msg"},
      {"excel_error: a\rb\nrest", "a\rb"},  // only a CR right before the LF is dropped
      {"Error: excel_error:", ""},        // marker at the very end
      {"Error: excel_error:\n", ""},
      {"excel_error:   tail at the end  ", "tail at the end"},
      {"excel_error:\u00a0\u3000msg\u2003\u2028", "msg"},  // Unicode White_Space
      {"excel_error:\u200bmsg", "\u200bmsg"},              // not White_Space
      {"excel_error: one\nexcel_error: two", "one"},       // first occurrence
      {"EXCEL_ERROR: case matters", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extract_error_marker(c.report, "excel_error:"), c.expected) << c.report;
  }
}

TEST(ClassifyExceptionReport, MarkersInFixedOrderThenWholeReport) {
  struct Case {
    std::string report;
    std::string text;
  };
  // Markers are tried in a fixed order, not by position in the report. invalid_path beats an
  // earlier excel_error, and excel_error beats an earlier serialization_error. script_error is not
  // searched for, so a report holding it is still wrapped whole.
  const Case cases[] = {
      {"Error: excel_error: e\n    at f\ninvalid_path: p", "invalid_path: p"},
      {"serialization_error: s excel_error: e", "excel_error: e"},
      {"Error: serialization_error: s\n", "serialization_error: s"},
      {"Error: plain\n    at f (x.js:20:1)", "script_error: Error: plain\n    at f (x.js:20:1)"},
      {"Error: script_error: not a marker", "script_error: Error: script_error: not a marker"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_exception_report(c.report).text(), c.text) << c.report;
  }
}

}  // namespace
}  // namespace kelvo::mcp::process_files_with_script
