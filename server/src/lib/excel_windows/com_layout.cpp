// Sheet layout, defined names and insert/delete of the COM backend: each is a short fixed
// sequence of Excel calls chosen by a keyword.

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "lib/excel_windows/windows_excel_backend.hpp"

namespace kelvo::excel_windows {

namespace {

// Excel's XlInsertShiftDirection and XlDeleteShiftDirection.
constexpr std::int32_t kShiftDown = -4121;
constexpr std::int32_t kShiftToRight = -4161;
constexpr std::int32_t kShiftUp = -4162;
constexpr std::int32_t kShiftToLeft = -4159;

// One insert_delete word: which part of the range, which method, which Shift.
struct InsertDeleteWord {
  // Matched exactly and case-sensitively against insert_delete's `operation` argument. The first
  // entry in the table that equals it is used.
  std::string_view word;
  // When set, this property of the range is fetched and the method is called on that object
  // instead, so whole rows or columns of the range move.
  std::optional<std::string_view> whole;  // "EntireRow" or "EntireColumn"
  std::string_view method;                // "Insert" or "Delete"
  // When set, passed as the one argument of Insert or Delete. When empty, the method is called
  // with no arguments and Excel picks the direction.
  std::optional<std::int32_t> shift;
};

// Plain insert and delete leave the direction to Excel, the shift words pass one, and the entire
// words act on whole rows or columns. For example, "delete_shift_up" calls Delete(kShiftUp) on the
// range itself, and "insert_entire_column" calls Insert() on the range's EntireColumn.
constexpr std::array<InsertDeleteWord, 10> kInsertDeleteWords{{
    {"insert", std::nullopt, "Insert", std::nullopt},
    {"delete", std::nullopt, "Delete", std::nullopt},
    {"insert_shift_down", std::nullopt, "Insert", kShiftDown},
    {"insert_shift_right", std::nullopt, "Insert", kShiftToRight},
    {"delete_shift_up", std::nullopt, "Delete", kShiftUp},
    {"delete_shift_left", std::nullopt, "Delete", kShiftToLeft},
    {"insert_entire_row", "EntireRow", "Insert", std::nullopt},
    {"insert_entire_column", "EntireColumn", "Insert", std::nullopt},
    {"delete_entire_row", "EntireRow", "Delete", std::nullopt},
    {"delete_entire_column", "EntireColumn", "Delete", std::nullopt},
}};

// The size property and its collection for each set_dimensions word.
struct Dimension {
  // Matched exactly against set_dimensions' `dimension` argument, so "Row" or "rows" is refused.
  std::string_view word;
  // Sheet method called with the 1-based index to get one whole row or column.
  std::string_view collection;
  std::string_view property;
};

// For example, ("column", 3, 20.0) becomes sheet.Columns(3).ColumnWidth = 20.0, and ("row", 2,
// 15.0) becomes sheet.Rows(2).RowHeight = 15.0.
constexpr std::array<Dimension, 2> kDimensions{{
    {"row", "Rows", "RowHeight"},
    {"column", "Columns", "ColumnWidth"},
}};

// Resolves the object to act on, then calls the word's method on it. With `whole` set, the call
// goes to the range's EntireRow or EntireColumn, otherwise to the range itself; with `shift` set,
// the shift value is the only argument.
ComResult<void> apply_insert_delete(IDispatch* range, const InsertDeleteWord& word) {
  // Stays empty unless the word names a whole row or column. An empty pointer makes the call below
  // go to `range`.
  DispatchPtr whole;
  if (word.whole) {
    auto entire = get_dispatch_property(range, *word.whole);
    // A failed EntireRow or EntireColumn fetch ends the call before anything on the sheet changes.
    if (!entire) return std::unexpected(std::move(entire.error()));
    whole = std::move(*entire);
  }
  std::vector<VARIANT> arguments;
  if (word.shift) arguments.push_back(variant_i4(*word.shift));
  return call_method(whole ? whole.get() : range, word.method, std::move(arguments));
}

}  // namespace

// Without `range_ref` the target is the sheet's UsedRange, so only the area Excel counts as used
// is fitted.
Outcome<void> WindowsExcelBackend::auto_fit(SessionId session_id, std::string_view workbook_name,
                                            std::string_view sheet_name,
                                            std::optional<std::string_view> range_ref) {
  return outcome_of([&]() -> ComResult<void> {
    auto target = open_target(session_id, workbook_name, sheet_name);
    if (!target) return std::unexpected(std::move(target.error()));
    auto range = range_ref
                     ? call_dispatch_method(target->sheet.get(), "Range", {variant_text(*range_ref)})
                     : get_dispatch_property(target->sheet.get(), "UsedRange");
    if (!range) return std::unexpected(std::move(range.error()));
    // Both collections are fetched before either AutoFit, so a failure in fetching them leaves the
    // sheet unchanged.
    auto columns = get_dispatch_property(range->get(), "Columns");
    if (!columns) return std::unexpected(std::move(columns.error()));
    auto rows = get_dispatch_property(range->get(), "Rows");
    if (!rows) return std::unexpected(std::move(rows.error()));
    // Widths first: row heights depend on how the text wraps in the fitted columns.
    if (auto fitted = call_method(columns->get(), "AutoFit"); !fitted) return fitted;
    // Reached only when the column fit succeeded. If it failed, row heights stay as they were.
    return call_method(rows->get(), "AutoFit");
  }());
}

Outcome<void> WindowsExcelBackend::set_dimensions(SessionId session_id,
                                                  std::string_view workbook_name,
                                                  std::string_view sheet_name,
                                                  std::string_view dimension, std::int32_t index,
                                                  double size) {
  return outcome_of([&]() -> ComResult<void> {
    // The session, workbook and sheet are resolved before the word is checked, so a bad sheet is
    // reported even when the dimension word is also wrong.
    auto target = open_target(session_id, workbook_name, sheet_name);
    if (!target) return std::unexpected(std::move(target.error()));
    const auto chosen = std::ranges::find(kDimensions, dimension, &Dimension::word);
    if (chosen == kDimensions.end()) {
      return std::unexpected(com_error("dimension must be 'row' or 'column'"));
    }
    // `index` is passed to Excel unchecked, so a zero or out-of-range index comes back as Excel's
    // error through `line`.
    auto line = call_dispatch_method(target->sheet.get(), chosen->collection, {variant_i4(index)});
    if (!line) return std::unexpected(std::move(line.error()));
    // The size goes as a double, so fractional heights and widths pass through unrounded.
    return put_property(line->get(), chosen->property, variant_r8(size));
  }());
}

Outcome<void> WindowsExcelBackend::manage_name(SessionId session_id,
                                               std::string_view workbook_name,
                                               std::string_view action, std::string_view name,
                                               std::optional<std::string_view> refers_to) {
  return outcome_of([&]() -> ComResult<void> {
    // Only the workbook is resolved, because defined names are read from the workbook's Names
    // collection.
    auto target = open_target(session_id, workbook_name);
    if (!target) return std::unexpected(std::move(target.error()));
    auto names = get_dispatch_property(target->workbook.get(), "Names");
    if (!names) return std::unexpected(std::move(names.error()));
    // Add defines a new name or redefines an existing one, so both words take it.
    if (action == "create" || action == "update") {
      // The check comes after the workbook and Names are fetched, so a missing workbook is
      // reported first.
      if (!refers_to) return std::unexpected(com_error("refers_to is required for create/update"));
      // Name and refers_to are passed by position to Names.Add.
      return call_method(names->get(), "Add", {variant_text(name), variant_text(*refers_to)});
    }
    if (action == "delete") {
      // The name is looked up by text. An unknown name fails here, before Delete, and nothing is
      // removed.
      auto defined = call_dispatch_method(names->get(), "Item", {variant_text(name)});
      if (!defined) return std::unexpected(std::move(defined.error()));
      return call_method(defined->get(), "Delete");
    }
    // Any other word ends here, including "Create" or "remove".
    return std::unexpected(com_error("action must be create, update, or delete"));
  }());
}

Outcome<void> WindowsExcelBackend::insert_delete(SessionId session_id,
                                                 std::string_view workbook_name,
                                                 std::string_view sheet_name,
                                                 std::string_view range,
                                                 std::string_view operation) {
  return outcome_of([&]() -> ComResult<void> {
    auto target = open_target(session_id, workbook_name, sheet_name);
    if (!target) return std::unexpected(std::move(target.error()));
    // The range is resolved before the operation word is checked, so a bad address is reported
    // even when the word is unknown too.
    auto cells = call_dispatch_method(target->sheet.get(), "Range", {variant_text(range)});
    if (!cells) return std::unexpected(std::move(cells.error()));
    // Linear search in kInsertDeleteWords by exact word.
    const auto word = std::ranges::find(kInsertDeleteWords, operation, &InsertDeleteWord::word);
    if (word == kInsertDeleteWords.end()) {
      return std::unexpected(com_error("unsupported insert_delete action"));
    }
    return apply_insert_delete(cells->get(), *word);
  }());
}

}  // namespace kelvo::excel_windows
