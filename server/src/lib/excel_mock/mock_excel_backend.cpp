/*
 * Implements the session, workbook, sheet, defined-name and calculation operations of the backend
 * over in-memory maps. Each public method first resolves its inputs through check_session and the
 * find_* helpers, which return a Failure naming the unknown id or name, and only then changes
 * state. Operations that store nothing stop after those checks. Workbooks live in one map shared
 * by all sessions, so a session id only has to be known; it does not have to own the workbook.
 * Each workbook keeps its sheet map and sheet_order in step, and create, rename and delete update
 * both.
 */
#include "lib/excel_mock/mock_excel_backend.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

namespace kelvo {
namespace {

// The one session id accepted without ever being created, alongside a missing id.
constexpr std::string_view kActiveSession = "active";
// Workbook name used when a path has no usable final component.
constexpr std::string_view kOpenedFallbackName = "opened.xlsx";

// The operation texts insert_delete accepts; any other text is refused.
constexpr std::array<std::string_view, 10> kInsertDeleteOperations = {
    "insert",           "delete",           "insert_shift_down",   "insert_shift_right",
    "insert_entire_row", "insert_entire_column", "delete_shift_up", "delete_shift_left",
    "delete_entire_row", "delete_entire_column",
};

// Both slash kinds separate components, since Windows paths may use either.
bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of a leading drive ("C:") or UNC ("\\server\share") prefix, which names no file.
std::size_t windows_prefix_length(std::string_view path) {
  // A drive letter: "C:/books/a.xlsx" gives 2, leaving "/books/a.xlsx".
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return 2;
  // A path without a drive and without two leading separators has no prefix.
  if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) return 0;
  std::size_t position = 2;
  // Reads the server part and then the share part. For "//srv/share/a.xlsx" the server ends at 5,
  // the position steps over the separator to 6, and the share ends at 11. So 11 is returned,
  // leaving "/a.xlsx".
  for (int part = 0; part < 2; ++part) {
    const std::size_t start = position;
    while (position < path.size() && !is_separator(path[position])) ++position;
    // An empty server or share, as in "///x" or "//srv//x", means no prefix at all.
    if (position == start) return 0;
    // Only the separator after the server is stepped over; the one after the share stays with the
    // rest of the path.
    if (part == 0 && position < path.size()) ++position;
  }
  return position;
}

// The workbook name of an opened file: the path's final component under Windows rules.
std::string workbook_name_from_path(std::string_view path) {
  // Dropping the prefix turns "C:book.xlsx" into "book.xlsx", and leaves nothing of a bare
  // "//srv/share", which then takes the fallback name.
  path.remove_prefix(windows_prefix_length(path));
  std::string_view last;
  std::size_t position = 0;
  // Splits on either separator and remembers the last component that is neither empty nor ".". So
  // "dir/book.xlsx/" and "dir/book.xlsx/." both give "book.xlsx". ".." is not resolved:
  // "a/../b.xlsx" still gives "b.xlsx".
  while (position < path.size()) {
    std::size_t end = position;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view component = path.substr(position, end - position);
    if (!component.empty() && component != ".") last = component;
    // Steps past the separator; a position past the end just ends the loop.
    position = end + 1;
  }
  // A path whose last kept component is "..", or that has no component at all such as "C:", falls
  // back to kOpenedFallbackName.
  if (last.empty() || last == "..") return std::string(kOpenedFallbackName);
  return std::string(last);
}

}  // namespace

// Succeeds for a missing id, for kActiveSession and for any id made by new_excel_session.
Outcome<void> MockExcelBackend::check_session(SessionId session_id) const {
  if (!session_id || *session_id == kActiveSession ||
      std::ranges::find(sessions_, *session_id) != sessions_.end()) {
    return {};
  }
  return Failure(fmt::format("Unknown Excel session id '{}'", *session_id));
}

// The returned pointer addresses the map element, and unordered_map keeps element addresses when
// later inserts rehash.
Outcome<MockExcelBackend::Workbook*> MockExcelBackend::find_workbook(std::string_view name) {
  const auto found = workbooks_.find(name);
  if (found == workbooks_.end()) return Failure(fmt::format("Unknown workbook '{}'", name));
  return &found->second;
}

Outcome<MockExcelBackend::Sheet*> MockExcelBackend::find_sheet(Workbook& workbook,
                                                               std::string_view name) {
  const auto found = workbook.sheets.find(name);
  if (found == workbook.sheets.end()) return Failure(fmt::format("Unknown sheet '{}'", name));
  return &found->second;
}

// The session is checked before the workbook, so an unknown session is reported even when the
// workbook is unknown too.
Outcome<MockExcelBackend::Workbook*> MockExcelBackend::find_session_workbook(
    SessionId session_id, std::string_view workbook_name) {
  if (auto checked = check_session(session_id); !checked) return Failure(std::move(checked.error()));
  return find_workbook(workbook_name);
}

// Does no session check; callers that have already checked the session use this.
Outcome<MockExcelBackend::Sheet*> MockExcelBackend::find_workbook_sheet(
    std::string_view workbook_name, std::string_view sheet_name) {
  auto workbook = find_workbook(workbook_name);
  if (!workbook) return Failure(std::move(workbook.error()));
  return find_sheet(**workbook, sheet_name);
}

Outcome<MockExcelBackend::Sheet*> MockExcelBackend::find_session_sheet(
    SessionId session_id, std::string_view workbook_name, std::string_view sheet_name) {
  if (auto checked = check_session(session_id); !checked) return Failure(std::move(checked.error()));
  return find_workbook_sheet(workbook_name, sheet_name);
}

// Each new workbook starts with one empty sheet, "Sheet1", entered in both the map and the order.
MockExcelBackend::Workbook MockExcelBackend::new_mock_workbook() {
  Workbook workbook;
  workbook.sheet_order.emplace_back("Sheet1");
  workbook.sheets.emplace("Sheet1", Sheet{});
  return workbook;
}

// Reports the bounding rectangle of the stored cells, plus the count of formula cells. Cells at
// row 2 column 5 and at row 7 column 3 give the addresses of (2,3) and (7,5). A sheet with no
// stored cells reports "A1".
Outcome<SheetSummary> MockExcelBackend::summarize_sheet(Workbook& workbook,
                                                        std::string_view name) {
  auto sheet = find_sheet(workbook, name);
  if (!sheet) return Failure(std::move(sheet.error()));
  // The minimums start at the largest value so that the first cell sets them.
  std::uint32_t min_row = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t min_column = min_row;
  std::uint32_t max_row = 0;
  std::uint32_t max_column = 0;
  std::uint32_t formulae = 0;
  bool any = false;
  for (const auto& [key, value] : (*sheet)->cells) {
    // Inverts cell_key: the high 32 bits hold the row and the low 32 bits hold the column.
    const auto row = static_cast<std::uint32_t>(key >> 32);
    const auto column = static_cast<std::uint32_t>(key);
    min_row = std::min(min_row, row);
    max_row = std::max(max_row, row);
    min_column = std::min(min_column, column);
    max_column = std::max(max_column, column);
    any = true;
    if (value.is_formula()) ++formulae;
  }
  std::string cell_range = any ? fmt::format("{}:{}", format_cell_address(min_row, min_column),
                                             format_cell_address(max_row, max_column))
                               : "A1";
  return SheetSummary{std::string(name), std::move(cell_range), formulae, 0};
}

// Every session reports the same workbook list, in creation order, since workbooks are not tied to
// sessions.
Outcome<std::vector<ExcelSessionInfo>> MockExcelBackend::list_sessions() {
  std::vector<ExcelSessionInfo> sessions;
  sessions.reserve(sessions_.size());
  for (const auto& id : sessions_) sessions.push_back({id, "mock", workbook_order_});
  return sessions;
}

Outcome<std::string> MockExcelBackend::new_excel_session() {
  // Ids count up from "session-1" and are never reused.
  std::string id = fmt::format("session-{}", next_session_id_++);
  sessions_.push_back(id);
  return id;
}

Outcome<std::string> MockExcelBackend::new_workbook(SessionId session_id) {
  if (auto checked = check_session(session_id); !checked) return Failure(checked.error());
  // A workbook opened under a "Book{n}.xlsx" name keeps its content: skip to the next free name.
  std::string name;
  // The counter also advances past skipped names. With "Book2.xlsx" already opened and the counter
  // at 2, this returns "Book3.xlsx" and leaves the counter at 4.
  do {
    name = fmt::format("Book{}.xlsx", next_workbook_id_++);
  } while (workbooks_.contains(name));
  workbooks_.emplace(name, new_mock_workbook());
  workbook_order_.push_back(name);
  return name;
}

Outcome<void> MockExcelBackend::open_excel_file(SessionId session_id, std::string_view file_path) {
  // Opening a name that already exists keeps its workbook and content, so two paths with the same
  // final component share one workbook.
  if (auto checked = check_session(session_id); !checked) return checked;
  std::string name = workbook_name_from_path(file_path);
  if (!workbooks_.contains(name)) {
    workbooks_.emplace(name, new_mock_workbook());
    workbook_order_.push_back(std::move(name));
  }
  return {};
}

// Summaries follow sheet_order, not the order of the map.
Outcome<std::vector<SheetSummary>> MockExcelBackend::list_sheets(SessionId session_id,
                                                                 std::string_view workbook_name) {
  auto workbook = find_session_workbook(session_id, workbook_name);
  if (!workbook) return Failure(std::move(workbook.error()));
  std::vector<SheetSummary> summaries;
  for (const auto& name : (*workbook)->sheet_order) {
    auto summary = summarize_sheet(**workbook, name);
    if (!summary) return Failure(std::move(summary.error()));
    summaries.push_back(std::move(*summary));
  }
  return summaries;
}

Outcome<void> MockExcelBackend::create_sheets(SessionId session_id, std::string_view workbook_name,
                                              const std::vector<std::string>& names) {
  auto workbook = find_session_workbook(session_id, workbook_name);
  if (!workbook) return Failure(std::move(workbook.error()));
  // Names are checked one at a time, so a duplicate stops the loop after the earlier names have
  // been added. A name repeated within names fails on its second occurrence.
  for (const auto& name : names) {
    if ((*workbook)->sheets.contains(name)) {
      return Failure(fmt::format("Sheet '{}' already exists", name));
    }
    (*workbook)->sheets.emplace(name, Sheet{});
    (*workbook)->sheet_order.push_back(name);
  }
  return {};
}

Outcome<void> MockExcelBackend::modify_sheet(SessionId session_id, std::string_view workbook_name,
                                             std::string_view sheet_name,
                                             std::optional<std::string_view> new_name,
                                             std::optional<std::int32_t> new_position) {
  // A rename happens before a move, so the position applies to the sheet under its new name.
  auto workbook = find_session_workbook(session_id, workbook_name);
  if (!workbook) return Failure(std::move(workbook.error()));
  Workbook& book = **workbook;
  if (auto sheet = find_sheet(book, sheet_name); !sheet) return Failure(std::move(sheet.error()));
  std::string current(sheet_name);
  auto& order = book.sheet_order;
  if (new_name) {
    // A new name already taken by any sheet is refused before anything changes.
    if (book.sheets.contains(*new_name)) {
      return Failure(fmt::format("Sheet '{}' already exists", *new_name));
    }
    // Moving the map node gives the sheet its new key without copying its cells.
    auto node = book.sheets.extract(book.sheets.find(current));
    node.key() = std::string(*new_name);
    book.sheets.insert(std::move(node));
    *std::ranges::find(order, current) = *new_name;
    current = *new_name;
  }
  if (new_position) {
    if (*new_position < 0) return Failure(fmt::format("Invalid new_position '{}'", *new_position));
    const auto found = std::ranges::find(order, current);
    if (found == order.end()) return Failure(fmt::format("Unknown sheet '{}'", current));
    order.erase(found);
    // The sheet is removed before the position is clamped to the shorter list. Moving A of [A, B,
    // C] to 5 clamps to 2 and gives [B, C, A]; position 0 puts the sheet first.
    const auto place = std::min<std::size_t>(static_cast<std::size_t>(*new_position), order.size());
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(place), std::move(current));
  }
  return {};
}

Outcome<void> MockExcelBackend::delete_sheet(SessionId session_id, std::string_view workbook_name,
                                             std::string_view sheet_name, bool) {
  auto workbook = find_session_workbook(session_id, workbook_name);
  if (!workbook) return Failure(std::move(workbook.error()));
  const auto found = (*workbook)->sheets.find(sheet_name);
  if (found == (*workbook)->sheets.end()) {
    return Failure(fmt::format("Unknown sheet '{}'", sheet_name));
  }
  (*workbook)->sheets.erase(found);
  // Removes the name from the order too, keeping the order and the map in step.
  std::erase((*workbook)->sheet_order, sheet_name);
  return {};
}

Outcome<void> MockExcelBackend::manage_name(SessionId session_id, std::string_view workbook_name,
                                            std::string_view action, std::string_view name,
                                            std::optional<std::string_view> refers_to) {
  auto workbook = find_session_workbook(session_id, workbook_name);
  if (!workbook) return Failure(std::move(workbook.error()));
  auto& names = (*workbook)->defined_names;
  // Create and update both insert or overwrite, so creating an existing name replaces what it
  // refers to.
  if (action == "create" || action == "update") {
    if (!refers_to) return Failure("refers_to is required for create/update");
    names.insert_or_assign(std::string(name), std::string(*refers_to));
    return {};
  }
  if (action == "delete") {
    // Deleting a name that does not exist still succeeds.
    if (const auto found = names.find(name); found != names.end()) names.erase(found);
    return {};
  }
  // Any other action is refused, but only after the workbook has been found.
  return Failure("action must be create, update, or delete");
}

Outcome<void> MockExcelBackend::insert_delete(SessionId session_id, std::string_view workbook_name,
                                              std::string_view sheet_name, std::string_view,
                                              std::string_view operation) {
  // The sheet is checked before the operation text, and the range is not read. A supported
  // operation changes no cell.
  if (auto sheet = find_session_sheet(session_id, workbook_name, sheet_name); !sheet) {
    return Failure(std::move(sheet.error()));
  }
  if (std::ranges::find(kInsertDeleteOperations, operation) == kInsertDeleteOperations.end()) {
    return Failure("unsupported insert_delete action");
  }
  return {};
}

Outcome<void> MockExcelBackend::set_dimensions(SessionId session_id,
                                               std::string_view workbook_name,
                                               std::string_view sheet_name,
                                               std::string_view dimension, std::int32_t, double) {
  if (auto checked = check_session(session_id); !checked) return checked;
  // The dimension text is checked before the workbook and sheet, so a bad dimension is reported
  // first.
  if (dimension != "row" && dimension != "column") {
    return Failure("dimension must be 'row' or 'column'");
  }
  if (auto sheet = find_workbook_sheet(workbook_name, sheet_name); !sheet) {
    return Failure(std::move(sheet.error()));
  }
  return {};
}

Outcome<CalculationMode> MockExcelBackend::get_calculation(SessionId session_id) {
  if (auto checked = check_session(session_id); !checked) return Failure(checked.error());
  // One mode is shared by all sessions; until set_calculation is called it reads as automatic.
  return calculation_.value_or(kCalculationAutomatic);
}

Outcome<void> MockExcelBackend::set_calculation(SessionId session_id, CalculationMode mode) {
  if (auto checked = check_session(session_id); !checked) return checked;
  calculation_ = mode;
  return {};
}

Outcome<void> MockExcelBackend::recalculate_workbook(SessionId session_id,
                                                     std::string_view workbook_name) {
  auto workbook = find_session_workbook(session_id, workbook_name);
  if (!workbook) return Failure(std::move(workbook.error()));
  return {};
}

Outcome<void> MockExcelBackend::save_workbook(SessionId session_id,
                                              std::string_view workbook_name) {
  // Only the session and workbook lookup runs. The qualified call keeps this class's check even if
  // a subclass overrides recalculate_workbook.
  return MockExcelBackend::recalculate_workbook(session_id, workbook_name);
}

Outcome<void> MockExcelBackend::save_copy_as(SessionId session_id, std::string_view workbook_name,
                                             std::string_view) {
  // The file path is not read; only the session and the workbook are checked.
  return MockExcelBackend::recalculate_workbook(session_id, workbook_name);
}

Outcome<void> MockExcelBackend::auto_fit(SessionId session_id, std::string_view workbook_name,
                                         std::string_view sheet_name,
                                         std::optional<std::string_view>) {
  // Only the session, workbook and sheet are checked; the range is not read.
  auto sheet = find_session_sheet(session_id, workbook_name, sheet_name);
  if (!sheet) return Failure(std::move(sheet.error()));
  return {};
}

Outcome<void> MockExcelBackend::set_cell_styles(SessionId session_id,
                                                std::string_view workbook_name,
                                                std::string_view sheet_name, std::string_view,
                                                const CellStylePatch&) {
  // Reuses auto_fit for its session, workbook and sheet checks; the range and the style are not
  // stored.
  return MockExcelBackend::auto_fit(session_id, workbook_name, sheet_name, std::nullopt);
}

Outcome<void> MockExcelBackend::conditional_format(SessionId session_id,
                                                   std::string_view workbook_name,
                                                   std::string_view sheet_name,
                                                   const ConditionalFormatOperation&) {
  // Same checks as set_cell_styles; the operation is not stored.
  return MockExcelBackend::auto_fit(session_id, workbook_name, sheet_name, std::nullopt);
}

}  // namespace kelvo
