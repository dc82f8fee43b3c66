// Workbook and sheet operations of the COM backend, and the application-wide calculation mode.

#include <fmt/format.h>

#include "lib/excel_windows/range_text.hpp"
#include "lib/excel_windows/windows_excel_backend.hpp"

namespace kelvo::excel_windows {

namespace {

// Passed to SpecialCells to select the cells of the used range that hold formulas.
constexpr std::int32_t kCellTypeFormulas = -4123;

// Count of the formula cells of a used range; Excel refuses SpecialCells when there is none.
ComResult<std::uint32_t> count_formulas(IDispatch* used_range) {
  auto formulas = call_dispatch_method(used_range, "SpecialCells", {variant_i4(kCellTypeFormulas)});
  // Any failure of SpecialCells, not only the no-formula case, counts as zero formulas, so the
  // summary still succeeds.
  if (!formulas) return 0u;
  // Count of the selected cells. A failure reading it is passed on.
  return read_u32(formulas->get(), "Count");
}

ComResult<SheetSummary> summarise_sheet(IDispatch* worksheets, std::int32_t index) {
  // Worksheets are addressed by a 1-based index, matching the loop in list_sheets.
  auto sheet = call_dispatch_method(worksheets, "Item", {variant_i4(index)});
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  auto name = read_text(sheet->get(), "Name");
  if (!name) return std::unexpected(std::move(name.error()));
  auto used = get_dispatch_property(sheet->get(), "UsedRange");
  if (!used) return std::unexpected(std::move(used.error()));
  // The used range's address goes through strip_dollar_signs before it is stored in the summary.
  auto address = read_text(used->get(), "Address");
  if (!address) return std::unexpected(std::move(address.error()));
  auto formulas = count_formulas(used->get());
  if (!formulas) return std::unexpected(std::move(formulas.error()));
  // The rule count is taken from FormatConditions on the used range, not on the whole sheet.
  auto conditions = get_dispatch_property(used->get(), "FormatConditions");
  if (!conditions) return std::unexpected(std::move(conditions.error()));
  auto rules = read_u32(conditions->get(), "Count");
  if (!rules) return std::unexpected(std::move(rules.error()));
  // Reaching here means all six reads succeeded; any single failure returns that error for the
  // sheet.
  return SheetSummary{std::move(*name), strip_dollar_signs(std::move(*address)), *formulas,
                      *rules};
}

}  // namespace

Outcome<std::string> WindowsExcelBackend::new_workbook(SessionId session_id) {
  // Only the session's application is needed, so open_target gets no workbook or sheet name.
  return outcome_of([&]() -> ComResult<std::string> {
    auto target = open_target(session_id);
    if (!target) return std::unexpected(std::move(target.error()));
    auto workbooks = get_dispatch_property(target->application.get(), "Workbooks");
    if (!workbooks) return std::unexpected(std::move(workbooks.error()));
    // Add with no arguments creates the workbook. If activating its window then fails, an error is
    // returned, though the workbook stays created.
    auto workbook = call_dispatch_method(workbooks->get(), "Add", {});
    if (!workbook) return std::unexpected(std::move(workbook.error()));
    if (auto shown = activate_workbook_window(target->application.get(), workbook->get());
        !shown) {
      return std::unexpected(std::move(shown.error()));
    }
    // The result is the name Excel gave the new workbook.
    return read_text(workbook->get(), "Name");
  }());
}

Outcome<void> WindowsExcelBackend::open_excel_file(SessionId session_id,
                                                   std::string_view file_path) {
  return outcome_of([&]() -> ComResult<void> {
    auto target = open_target(session_id);
    if (!target) return std::unexpected(std::move(target.error()));
    auto workbooks = get_dispatch_property(target->application.get(), "Workbooks");
    if (!workbooks) return std::unexpected(std::move(workbooks.error()));
    // The path goes to Workbooks.Open as given. The opened workbook's window is then activated,
    // and that step's result is the call's result.
    auto workbook = call_dispatch_method(workbooks->get(), "Open", {variant_text(file_path)});
    if (!workbook) return std::unexpected(std::move(workbook.error()));
    return activate_workbook_window(target->application.get(), workbook->get());
  }());
}

Outcome<std::vector<SheetSummary>> WindowsExcelBackend::list_sheets(
    SessionId session_id, std::string_view workbook_name) {
  return outcome_of([&]() -> ComResult<std::vector<SheetSummary>> {
    auto target = open_target(session_id, workbook_name);
    if (!target) return std::unexpected(std::move(target.error()));
    auto worksheets = get_dispatch_property(target->workbook.get(), "Worksheets");
    if (!worksheets) return std::unexpected(std::move(worksheets.error()));
    auto count = read_i32(worksheets->get(), "Count");
    if (!count) return std::unexpected(std::move(count.error()));
    std::vector<SheetSummary> sheets;
    // The collection is 1-based, so the loop runs from 1 through Count inclusive. A Count of 0
    // gives an empty vector.
    for (std::int32_t index = 1; index <= *count; ++index) {
      auto summary = summarise_sheet(worksheets->get(), index);
      // One failing sheet fails the whole listing, and no partial list is returned.
      if (!summary) return std::unexpected(std::move(summary.error()));
      sheets.push_back(std::move(*summary));
    }
    return sheets;
  }());
}

Outcome<void> WindowsExcelBackend::create_sheets(SessionId session_id,
                                                 std::string_view workbook_name,
                                                 const std::vector<std::string>& names) {
  return outcome_of([&]() -> ComResult<void> {
    auto target = open_target(session_id, workbook_name);
    if (!target) return std::unexpected(std::move(target.error()));
    auto worksheets = get_dispatch_property(target->workbook.get(), "Worksheets");
    if (!worksheets) return std::unexpected(std::move(worksheets.error()));
    // Each name is added and then renamed in turn. On a failure, sheets already added stay in the
    // workbook, and the failing sheet keeps whatever name Add gave it.
    for (const auto& name : names) {
      auto sheet = call_dispatch_method(worksheets->get(), "Add", {});
      if (!sheet) return std::unexpected(std::move(sheet.error()));
      if (auto named = put_property(sheet->get(), "Name", variant_text(name)); !named) {
        return named;
      }
    }
    return {};
  }());
}

Outcome<void> WindowsExcelBackend::modify_sheet(SessionId session_id,
                                                std::string_view workbook_name,
                                                std::string_view sheet_name,
                                                std::optional<std::string_view> new_name,
                                                std::optional<std::int32_t> new_position) {
  return outcome_of([&]() -> ComResult<void> {
    auto target = open_target(session_id, workbook_name, sheet_name);
    if (!target) return std::unexpected(std::move(target.error()));
    // The rename happens before the move. If the move then fails, the new name stays.
    if (new_name) {
      if (auto renamed = put_property(target->sheet.get(), "Name", variant_text(*new_name));
          !renamed) {
        return renamed;
      }
    }
    if (!new_position) return {};
    // excel_ordinal turns the requested position into an Item index and can reject it. A rejection
    // ends the call with any rename already done.
    auto item = excel_ordinal(*new_position, "position");
    if (!item) return std::unexpected(std::move(item.error()));
    auto worksheets = get_dispatch_property(target->workbook.get(), "Worksheets");
    if (!worksheets) return std::unexpected(std::move(worksheets.error()));
    auto before = call_dispatch_method(worksheets->get(), "Item", {variant_i4(*item)});
    if (!before) return std::unexpected(std::move(before.error()));
    // The sheet currently at that index is passed as Move's first argument, so the moved sheet is
    // placed before it.
    return call_method(target->sheet.get(), "Move", {variant_dispatch(before->get())});
  }());
}

Outcome<void> WindowsExcelBackend::delete_sheet(SessionId session_id,
                                                std::string_view workbook_name,
                                                std::string_view sheet_name, bool force) {
  return outcome_of([&]() -> ComResult<void> {
    auto target = open_target(session_id, workbook_name, sheet_name);
    if (!target) return std::unexpected(std::move(target.error()));
    IDispatch* application = target->application.get();
    // With force set, alerts are switched off so that Delete is not held up by a confirmation
    // prompt.
    if (force) {
      if (auto quiet = put_property(application, "DisplayAlerts", variant_bool(false)); !quiet) {
        return quiet;
      }
    }
    auto deleted = call_method(target->sheet.get(), "Delete");
    // Alerts come back on whatever the deletion did; its own failure is the one reported.
    if (force) {
      // Alerts are set back to true whatever they were before the call, and even when Delete
      // failed.
      auto restored = put_property(application, "DisplayAlerts", variant_bool(true));
      // A failure to restore alerts is reported only when the deletion succeeded. Otherwise the
      // deletion's own error is returned.
      if (deleted && !restored) return restored;
    }
    return deleted;
  }());
}

Outcome<void> WindowsExcelBackend::save_workbook(SessionId session_id,
                                                 std::string_view workbook_name) {
  return outcome_of([&]() -> ComResult<void> {
    auto target = open_target(session_id, workbook_name);
    if (!target) return std::unexpected(std::move(target.error()));
    return call_method(target->workbook.get(), "Save");
  }());
}

Outcome<void> WindowsExcelBackend::save_copy_as(SessionId session_id,
                                                std::string_view workbook_name,
                                                std::string_view file_path) {
  return outcome_of([&]() -> ComResult<void> {
    auto target = open_target(session_id, workbook_name);
    if (!target) return std::unexpected(std::move(target.error()));
    // SaveCopyAs writes a copy to file_path, while the open workbook keeps its own file and name.
    return call_method(target->workbook.get(), "SaveCopyAs", {variant_text(file_path)});
  }());
}

Outcome<CalculationMode> WindowsExcelBackend::get_calculation(SessionId session_id) {
  return outcome_of([&]() -> ComResult<CalculationMode> {
    auto target = open_target(session_id);
    if (!target) return std::unexpected(std::move(target.error()));
    // The Calculation property is read as a 32-bit integer and converted to CalculationMode on
    // return.
    return read_i32(target->application.get(), "Calculation");
  }());
}

Outcome<void> WindowsExcelBackend::set_calculation(SessionId session_id, CalculationMode mode) {
  return outcome_of([&]() -> ComResult<void> {
    auto target = open_target(session_id);
    if (!target) return std::unexpected(std::move(target.error()));
    // The mode is passed through variant_i4 and written as a number.
    return put_property(target->application.get(), "Calculation", variant_i4(mode));
  }());
}

// Calculate recalculates every open workbook of that Excel, so the name is not looked up.
Outcome<void> WindowsExcelBackend::recalculate_workbook(SessionId session_id,
                                                        std::string_view) {
  return outcome_of([&]() -> ComResult<void> {
    auto target = open_target(session_id);
    if (!target) return std::unexpected(std::move(target.error()));
    // Calculate is called on the application object, not on a workbook.
    return call_method(target->application.get(), "Calculate");
  }());
}

}  // namespace kelvo::excel_windows
