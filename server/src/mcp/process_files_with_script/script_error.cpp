/*
 * Names the four failure kinds and turns an uncaught exception's report into a ScriptError. The
 * report is scanned for each kind's marker in a fixed order. The first marker found supplies the
 * kind, and the rest of its line supplies the message. A report with no marker becomes a
 * script_error that carries the whole report.
 */
#include "mcp/process_files_with_script/script_error.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "lib/text/unicode.hpp"

namespace kelvo::mcp::process_files_with_script {

namespace {

// Indexed by the enum's value, so the order must match the order of ScriptErrorKind.
constexpr std::array<std::string_view, 4> kKindNames = {
    "invalid_path", "script_error", "excel_error", "serialization_error"};

// Tried in this order, whatever their positions in the report.
constexpr std::array<std::pair<std::string_view, ScriptErrorKind>, 3> kMarkers = {{
    {"invalid_path:", ScriptErrorKind::InvalidPath},
    {"excel_error:", ScriptErrorKind::ExcelError},
    {"serialization_error:", ScriptErrorKind::SerializationError},
}};

}  // namespace

std::string_view script_error_kind_name(ScriptErrorKind kind) {
  // at() throws std::out_of_range for a value outside the four kinds.
  return kKindNames.at(static_cast<std::size_t>(kind));
}

std::string ScriptError::text() const {
  return fmt::format("{}: {}", script_error_kind_name(kind), message);
}

std::optional<std::string> extract_error_marker(std::string_view report,
                                                std::string_view marker) {
  const auto at = report.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  auto rest = report.substr(at + marker.size());
  // Only a line break cuts the message; without one, the message runs to the end of the report.
  if (const auto line_end = rest.find('\n'); line_end != std::string_view::npos) {
    rest = rest.substr(0, line_end);
    if (rest.ends_with('\r')) rest.remove_suffix(1);
  }
  // Example: "Error: excel_error: bad sheet  \n    at x" gives "bad sheet". A marker with nothing
  // after it gives an empty message rather than nothing.
  return std::string(text::trim_unicode_white_space(rest));
}

ScriptError classify_exception_report(std::string report) {
  for (const auto& [marker, kind] : kMarkers) {
    // For example, a report that contains both "excel_error:" and "invalid_path:" becomes
    // invalid_path.
    if (auto message = extract_error_marker(report, marker)) return {kind, std::move(*message)};
  }
  // The whole report, stack lines included, becomes the message.
  return {ScriptErrorKind::ScriptError, std::move(report)};
}

}  // namespace kelvo::mcp::process_files_with_script
