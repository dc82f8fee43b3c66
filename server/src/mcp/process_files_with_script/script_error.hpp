#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::mcp::process_files_with_script {

// The four ways a script run fails; each kind's name is also its text.
enum class ScriptErrorKind : std::uint8_t {
  InvalidPath,
  ScriptError,
  ExcelError,
  SerializationError,
};

std::string_view script_error_kind_name(ScriptErrorKind kind);

struct ScriptError {
  ScriptErrorKind kind;
  std::string message;

  // "{kind}: {message}": the runner's error text and the message a script sees.
  std::string text() const;
};

// The message after the first `marker` in `report`, up to the end of that line, trimmed of
// Unicode White_Space; nothing when the marker does not occur.
std::optional<std::string> extract_error_marker(std::string_view report, std::string_view marker);

// The error of an uncaught exception: the first kind whose marker ("invalid_path:", then
// "excel_error:", then "serialization_error:") occurs in the report, else script_error with the
// whole report.
ScriptError classify_exception_report(std::string report);

}  // namespace kelvo::mcp::process_files_with_script
