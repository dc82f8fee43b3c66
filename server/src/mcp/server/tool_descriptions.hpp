/*
 * Holds the fixed text each tool advertises to clients, one string_view constant per tool, paired
 * with its tool name in the registry's table of tools. Each constant views a string literal, so it
 * has static storage and can be kept as a view without copying. The longer texts carry JSON
 * examples whose field names and operation types clients will copy into their calls. A change to a
 * request's fields therefore leaves these examples stale unless they are edited with it.
 */
#pragma once

#include <string_view>

// The descriptions that tools/list shows, word for word. The multi-line ones keep their line
// feeds and literal backslashes (raw literals), with no final line break.
namespace kelvo::mcp::server::descriptions {

// The single-line texts are plain literals, where any escape would be decoded by the compiler;
// only the raw literals below keep backslashes exactly as typed.
inline constexpr std::string_view list_excel_sessions =
    "List existing Excel sessions.";

// Steers clients toward reusing a session and names the cases that justify a new one, such as
// needing two workbooks with the same name open at once.
inline constexpr std::string_view new_excel_session =
    "Create a new Excel session (new Excel instance). Prefer using an existing session; use this only when isolation is required or when you need two workbooks with the same name open simultaneously.";

inline constexpr std::string_view new_workbook =
    "Create a new workbook in the specified session and return its workbook name.";

inline constexpr std::string_view open_excel_file =
    "Open an Excel file in a selected session.";

inline constexpr std::string_view list_sheets =
    "List sheets in the workbook with metadata (sheet name, used cell range, formula count, conditional format count).";

inline constexpr std::string_view create_sheets =
    "Create new sheets in the workbook.";

inline constexpr std::string_view modify_sheet =
    "Modify sheet name or position in a workbook.";

inline constexpr std::string_view delete_sheet =
    "Delete a sheet from the workbook.";

// Inside this raw literal the example "1\t2\t3" holds a backslash followed by t, not a tab. The
// client reads it as a JSON escape and sends a real tab, so the row splits into the three values
// 1, 2 and 3 for the three cells A1:C1.
inline constexpr std::string_view edit_sheet = R"text(Edit sheet data using typed JSON operations in streaming order.

Examples:
- Set A1 to 1:
  { "sheet_name": "Revenues", "operations": [ { "type": "seed", "to_range": "A1", "rows": ["1"] } ] }
- Seed TSV (1,2,3) into A1:C1:
  { "sheet_name": "Revenues", "operations": [ { "type": "seed", "to_range": "A1:C1", "rows": ["1\t2\t3"] } ] }
- Copy N:R into S:W:
  { "sheet_name": "Revenues", "operations": [ { "type": "copy_from_range", "to_range": "S:W", "from_range": "N:R" } ] }
- Move A1:B10 to D1:E10:
  { "sheet_name": "Revenues", "operations": [ { "type": "cut_from_range", "to_range": "D1:E10", "from_range": "A1:B10" } ] })text";

// Unlike edit_sheet's bare A1 refs, this text asks for sheet-qualified refs such as Sheet1!A1:B2,
// because the copy crosses workbooks.
inline constexpr std::string_view copy_between_sheets =
    "Copy a range from one workbook to another workbook in the same session. Ranges must be sheet-qualified A1 refs, e.g. Sheet1!A1:B2.";

inline constexpr std::string_view auto_fit =
    "Auto-fit rows and columns for a sheet/range.";

inline constexpr std::string_view set_dimensions =
    "Set row/column dimensions in a workbook sheet.";

inline constexpr std::string_view recalculate_workbook =
    "Recalculate workbook formulas.";

// States the promise clients rely on: the open workbook keeps its name, and only a copy is written
// to the new path.
inline constexpr std::string_view save_copy_as =
    "Save a copy of the workbook to a new file path. The original workbook remains open and its name is unchanged. Uses Excel's SaveCopyAs so the user's original file is never overwritten.";

inline constexpr std::string_view set_cell_styles =
    "Apply basic cell styles.";

// The create example nests the rule under a CellValue key with formula2 null, as GreaterThan needs
// one operand. Modify and delete address existing rules by position, starting from 0.
inline constexpr std::string_view conditional_format = R"text(Create, modify, or delete conditional format rules.

Examples:
- Create:
  { "sheet_name": "Revenues", "action": { "type": "create", "items": [ { "ranges": ["D10:K10"], "format_type": { "CellValue": { "operator": "GreaterThan", "formula1": "1000", "formula2": null, "format": { "fill": { "color": "#C6EFCE" } } } } } ] } }
- Modify (position 0):
  { "sheet_name": "Revenues", "action": { "type": "modify", "items": [ { "position": 0, "stop_if_true": true } ] } }
- Delete positions:
  { "sheet_name": "Revenues", "action": { "type": "delete", "positions": [0,1] } })text";

inline constexpr std::string_view manage_names =
    "Create, update, or delete workbook names.";

// Whole-column ranges are written as S:W and whole-row ranges as 5:5, each paired with the
// matching entire_column or entire_row operation name.
inline constexpr std::string_view insert_delete = R"text(Insert or delete rows/columns/ranges.

Example (batch):
{
  "sheet_name": "Revenues",
  "operations": [
    { "range": "S:W", "operation": "insert_entire_column" },
    { "range": "5:5", "operation": "insert_entire_row" },
    { "range": "B:B", "operation": "delete_entire_column" }
  ]
})text";

// Each slice object has exactly one key naming the read (get_formulas, get_styles, get_values or
// get_formatted_values), with ranges grouped per sheet inside it.
inline constexpr std::string_view read_sheet = R"text(Read formulas, styles, values, or formatted values for specific sheet ranges. Blank cells are excluded from the output for get_values, get_formulas, and get_formatted_values.

Examples:
- Formulas:
  { "workbook_name": "simple_revs_init.xlsx", "slices": [ { "get_formulas": { "sheet_ranges": { "sheets": [ { "sheet_name": "Revenues", "ranges": ["D6:D12"] } ] } } } ] }
- Styles:
  { "workbook_name": "simple_revs_init.xlsx", "slices": [ { "get_styles": { "sheet_ranges": { "sheets": [ { "sheet_name": "Revenues", "ranges": ["A1:F12"] } ] } } } ] }
- Values (raw):
  { "workbook_name": "simple_revs_init.xlsx", "slices": [ { "get_values": { "sheet_ranges": { "sheets": [ { "sheet_name": "Revenues", "ranges": ["A1:B5"] } ] } } } ] }
- Formatted values (display text with number formatting applied):
  { "workbook_name": "simple_revs_init.xlsx", "slices": [ { "get_formatted_values": { "sheet_ranges": { "sheets": [ { "sheet_name": "Revenues", "ranges": ["A1:B5"] } ] } } } ] })text";

// Documents the script's whole API: three file readers limited to the allowlist and eight Excel
// calls bound to one session and workbook. Its editSheet schema also lists clear and
// from_sheet_name, which the edit_sheet text does not show. In the example, \\r?\\n has doubled
// backslashes because the script is itself a JSON string; the client decodes it to \r?\n, a
// pattern that splits lines ending in CRLF or LF. CSV line i lands in row i + 1, so the first line
// fills A1 and B1.
inline constexpr std::string_view process_files_with_script = R"text(Execute a JavaScript script against an allowlisted file set and fixed workbook context.

Required input fields:
- files: list of file paths the script may read
- script: JavaScript function body run as (files, excel) => { ... }
- session_id: fixed Excel session id for all workbook mutations
- workbook_id: fixed workbook id/name for all workbook mutations

Security model:
- The script can only read files explicitly listed in files.
- Excel mutation APIs are bound to the provided session_id/workbook_id and do not accept overrides.

File APIs available in script:

1) files.listFiles()
Schema: no arguments
Returns:
["canonical/path/string", "..."]

2) files.readTextFile(path)
Schema:
{
  "path": "string"
}
Returns:
"file contents as UTF-8 string"

3) files.readJsonFile(path)
Schema:
{
  "path": "string"
}
Returns:
any JSON value parsed from file contents

File API constraints:
- path must resolve to one of the exact allowlisted files from `files`.
- non-allowlisted paths are rejected.
- `files.readTextFile` expects UTF-8 input (for example, UTF-16 files are rejected).

Excel mutation APIs available in script:

1) excel.setCellValue(args)
Schema:
{
  "sheet_name": "string",
  "cell": "string",
  "value": "string | number | boolean | null"
}

2) excel.editSheet(args)
Schema:
{
  "sheet_name": "string",
  "operations": [
    { "type": "copy_from_range", "to_range": "string", "from_range": "string", "from_sheet_name": "string?" },
    { "type": "seed", "to_range": "string", "rows": ["string", "..."] },
    { "type": "clear", "to_range": "string" },
    { "type": "cut_from_range", "to_range": "string", "from_range": "string", "from_sheet_name": "string?" }
  ]
}

3) excel.createSheets(args)
Schema:
{
  "names": ["string", "..."]
}

4) excel.modifySheet(args)
Schema:
{
  "sheet_name": "string",
  "new_name": "string?",
  "new_position": "integer?"
}

5) excel.deleteSheet(args)
Schema:
{
  "sheet_name": "string",
  "force": "boolean?"
}

6) excel.autoFit(args)
Schema:
{
  "sheet_name": "string",
  "range_ref": "string?"
}

7) excel.setDimensions(args)
Schema:
{
  "sheet_name": "string",
  "dimension": "string",
  "index": "integer",
  "size": "number"
}

8) excel.recalculateWorkbook()
Schema: no arguments

Example (read CSV and insert into Sheet1):
{
  "files": ["C:/temp/input.csv"],
  "script": "const csv = files.readTextFile('C:/temp/input.csv'); const lines = csv.trim().split(/\\r?\\n/); for (let i = 0; i < lines.length; i++) { const [name, score] = lines[i].split(','); excel.setCellValue({ sheet_name: 'Sheet1', cell: `A${i + 1}`, value: name }); excel.setCellValue({ sheet_name: 'Sheet1', cell: `B${i + 1}`, value: Number(score) }); } return { inserted_rows: lines.length };",
  "session_id": "session-1",
  "workbook_id": "Book1"
})text";

}  // namespace kelvo::mcp::server::descriptions
