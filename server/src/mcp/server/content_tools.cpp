/*
 * Implements the four sheet-content tools and the redacted report copies of their requests. Each
 * tool turns its request into worker commands sent through ExcelWorkerHandle by send_each, and
 * with_success_text turns the combined outcome into the tool's answer. Edits dispatch each
 * operation's alternative to an apply overload bound to one SheetTarget. Reads call the worker
 * once per slice, drop blank cells and serialize the response. Styles loop over the updates and
 * then over each update's cells, and conditional formats first expand the action into operations.
 * The redacted overloads take the request by value, withhold user text and drop the note.
 */
#include "mcp/server/content_tools.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <utility>
#include <variant>

#include "lib/tool_schema/read_result_codecs.hpp"
#include "mcp/server/seed_grid.hpp"

namespace kelvo::mcp::server {

namespace {

// The common first arguments of every command of one call.
struct SheetTarget {
  // All members are references, so a SheetTarget must not outlive the request and handle it was
  // built from.
  const ExcelWorkerHandle& excel;
  const std::optional<std::string>& session_id;
  const std::string& workbook_name;
  const std::string& sheet_name;
};

Outcome<void> apply(const SheetTarget& target, const EditSheetOperation::CopyFromRange& copy) {
  return target.excel.copy_range(target.session_id, target.workbook_name, target.sheet_name, copy.to_range,
                                 copy.from_sheet_name, copy.from_range);
}

Outcome<void> apply(const SheetTarget& target, const EditSheetOperation::CutFromRange& cut) {
  return target.excel.cut_range(target.session_id, target.workbook_name, target.sheet_name, cut.to_range,
                                cut.from_sheet_name, cut.from_range);
}

Outcome<void> apply(const SheetTarget& target, const EditSheetOperation::Clear& clear) {
  return target.excel.clear_range(target.session_id, target.workbook_name, target.sheet_name, clear.to_range);
}

Outcome<void> apply(const SheetTarget& target, const EditSheetOperation::Seed& seed) {
  // When the grid cannot be built, its error is reported under the "Seed grid" label and no
  // command is sent.
  auto grid = seed_grid(seed.to_range, seed.rows);
  if (!grid) return Failure(seed_error_text(grid.error(), "Seed grid"));
  // The range as the caller wrote it: a single value fills all of it.
  return target.excel.set_range_values(target.session_id, target.workbook_name, target.sheet_name, seed.to_range,
                                       std::move(*grid));
}

// The one member of a slice request, whatever its kind.
template <typename Slice>
auto& slice_args(Slice& slice) {
  // Each alternative must be an aggregate of exactly one member, because the structured binding
  // names one; the reference returned points into the slice itself.
  return std::visit(
      [](auto& kind) -> auto& {
        auto& [args] = kind;
        return args;
      },
      slice);
}

bool is_blank(const ReadSheetFormulaCell& cell) { return !cell.formula; }
bool is_blank(const ReadSheetValueCell& cell) { return cell.value.is_null(); }
bool is_blank(const ReadSheetFormattedValueCell& cell) { return cell.formatted_value.empty(); }
// Style cells are never blank, so a style slice keeps every cell.
bool is_blank(const ReadSheetStyleCell&) { return false; }

// However many ranges a sheet or rule covers, the copy shows one.
void withhold_ranges(std::vector<std::string>& ranges) { ranges.assign(1, std::string(redaction_marker)); }

// The report copy of one slice: its kind and number of sheets, each sheet one withheld range.
void redact_read_sheet_slice(ReadSheetSliceRequest& slice) {
  // The number of sheet entries is kept: two sheets with three ranges and one range become two
  // entries with one marker range each.
  for (ReadSheetRangesEntry& entry : slice_args(slice).sheet_ranges.sheets) {
    withhold(entry.sheet_name);
    withhold_ranges(entry.ranges);
  }
}

void redact_edit_operation(EditSheetOperation::Seed& seed) {
  withhold(seed.to_range);
  // The rows are cleared entirely, so no seeded value reaches the copy.
  seed.rows.clear();
}

void redact_edit_operation(EditSheetOperation::Clear& clear) { withhold(clear.to_range); }

// Copy and cut: the source sheet shows as withheld even when the caller left it out.
template <typename Transfer>
void redact_edit_operation(Transfer& transfer) {
  withhold(transfer.to_range);
  withhold(transfer.from_range);
  transfer.from_sheet_name = std::string(redaction_marker);
}

void redact_edit_sheet_operations(EditSheetOperationRequest& edit) {
  withhold(edit.sheet_name);
  for (EditSheetOperation& operation : edit.operations) {
    // Seed and Clear pick their exact overloads, while copy and cut go to the template.
    std::visit([](auto& alternative) { redact_edit_operation(alternative); }, operation.data);
  }
}

void withhold_formulas(ConditionalCellValueFormat& format) {
  withhold(format.formula1);
  withhold(format.formula2);
}
void withhold_formulas(ConditionalCustomFormat& format) { withhold(format.formula); }
void withhold_formulas(ConditionalTextComparisonFormat& format) { withhold(format.text); }
void withhold_formulas(ConditionalColorScaleFormat& format) {
  if (!format.criteria) return;
  // Minimum, midpoint and maximum may each be absent; only the formulas of present criteria are
  // withheld.
  for (auto* criterion : {&format.criteria->minimum, &format.criteria->midpoint, &format.criteria->maximum}) {
    if (*criterion) withhold((*criterion)->formula);
  }
}
// Data bars, icon sets, presets and top/bottom rules hold no text of the user's.
template <typename Format>
void withhold_formulas(Format&) {}

void redact_format_type(ConditionalFormatType& type) {
  std::visit([](auto& format) { withhold_formulas(format); }, type.data);
}

void redact_conditional_format_action(ConditionalFormatAction& action) {
  // Only create and modify are rewritten; a delete carries no user text.
  if (auto* create = std::get_if<ConditionalFormatAction::Create>(&action.data)) {
    for (ConditionalFormatCreateItem& item : create->items) {
      withhold_ranges(item.ranges);
      redact_format_type(item.format_type);
    }
  } else if (auto* modify = std::get_if<ConditionalFormatAction::Modify>(&action.data)) {
    for (ConditionalFormatModifyItem& item : modify->items) {
      if (item.ranges) withhold_ranges(*item.ranges);
      if (item.format_type) redact_format_type(*item.format_type);
    }
  }
  // Delete positions stay as sent, in the caller's order.
}

}  // namespace

ToolOutcome edit_sheet(const ExcelWorkerHandle& excel, const EditSheetRequest& request) {
  const EditSheetOperationRequest& edit = request.edit;
  // An empty list fails here, whereas set_cell_styles answers an empty update list with a success
  // text.
  if (edit.operations.empty()) return Failure("operations cannot be empty");
  const SheetTarget target{excel, request.session_id, request.workbook_name, edit.sheet_name};
  const Outcome<void> done = send_each(edit.operations, [&](const EditSheetOperation& operation) {
    return std::visit([&](const auto& alternative) { return apply(target, alternative); }, operation.data);
  });
  return with_success_text(done, "Edit operations applied");
}

void drop_blank_cells(ReadSheetSliceResult& slice) {
  std::visit(
      [](auto& result) {
        for (auto& sheet : result.sheets) {
          // erase_if keeps the remaining cells in order, and a range left with no cells stays in
          // the result.
          for (auto& range : sheet.ranges) std::erase_if(range.cells, [](const auto& cell) { return is_blank(cell); });
        }
      },
      slice);
}

ToolOutcome read_sheet(const ExcelWorkerHandle& excel, const ReadSheetRequest& request) {
  ReadSheetResponse response;
  response.slices.reserve(request.slices.size());
  for (const ReadSheetSliceRequest& slice : request.slices) {
    auto answer =
        excel.read_sheet_slice(request.session_id, request.workbook_name,
                               static_cast<ReadSheetSliceKind>(slice.index()), slice_args(slice).sheet_ranges.sheets);
    // Slices read before a failure are dropped with it.
    if (!answer) return Failure(std::move(answer.error()));
    drop_blank_cells(*answer);
    response.slices.push_back(std::move(*answer));
  }
  // On success the whole response, serialized as one JSON text, is the tool's answer.
  std::string text;
  json::append_text(text, response);
  return text;
}

// GCC 12 reports the inlined copy of a style patch's nested variants as maybe uninitialized
// (a false positive of its variant copy constructor); each command needs its own copy.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
ToolOutcome set_cell_styles(const ExcelWorkerHandle& excel, const SetCellStylesRequest& request) {
  // An absent or empty update list sends no command and still succeeds.
  if (!request.updates || request.updates->empty()) return "No style updates requested";
  const Outcome<void> done = send_each(*request.updates, [&](const SetCellStylesUpdate& update) -> Outcome<void> {
    // An update without cells sends nothing.
    if (!update.cells) return {};
    // Every range text gets its own command with the same style: updates with cells ["A1","B2:C3"]
    // and ["D4"] send three commands, in that order.
    return send_each(*update.cells, [&](const std::string& cell) {
      return excel.set_cell_styles(request.session_id, request.workbook_name, request.sheet_name, cell, update.style);
    });
  });
  return with_success_text(done, "Cell styles updated");
}
#pragma GCC diagnostic pop

std::vector<ConditionalFormatOperation> conditional_format_operations(const ConditionalFormatAction& action) {
  std::vector<ConditionalFormatOperation> operations;
  if (const auto* create = std::get_if<ConditionalFormatAction::Create>(&action.data)) {
    // Create and modify give one operation per item, in item order, each converted from its item.
    operations.assign(create->items.begin(), create->items.end());
  } else if (const auto* modify = std::get_if<ConditionalFormatAction::Modify>(&action.data)) {
    operations.assign(modify->items.begin(), modify->items.end());
  } else {
    // The positions are copied, because the action is const and they must be reordered.
    std::vector<std::uint32_t> positions = std::get<ConditionalFormatAction::Delete>(action.data).positions;
    // Sorting descending and then removing neighbours turns [1,3,1,2] into [3,2,1,1] and then into
    // [3,2,1].
    std::ranges::sort(positions, std::greater{});
    const auto repeated = std::ranges::unique(positions);
    positions.erase(repeated.begin(), repeated.end());
    for (std::uint32_t position : positions) operations.emplace_back(ConditionalFormatDelete{position});
  }
  return operations;
}

ToolOutcome conditional_format(const ExcelWorkerHandle& excel, const ConditionalFormatRequest& request) {
  // Indexed like the action's alternatives: create, modify, delete.
  static constexpr std::array<std::string_view, 3> success_texts{
      "Conditional format rules created", "Conditional format rules modified", "Conditional format rules deleted"};
  const Outcome<void> done =
      send_each(conditional_format_operations(request.action), [&](const ConditionalFormatOperation& operation) {
        return excel.conditional_format(request.session_id, request.workbook_name, request.sheet_name, operation);
      });
  // The answer text is chosen by the action's alternative index, so the array must keep the
  // alternatives' order.
  return with_success_text(done, success_texts[request.action.data.index()]);
}

// Taking the request by value leaves the caller's copy untouched; the edit's sheet name is
// withheld inside redact_edit_sheet_operations.
EditSheetRequest redacted(EditSheetRequest request) {
  withhold(request.workbook_name);
  redact_edit_sheet_operations(request.edit);
  request.user_note.reset();
  return request;
}

ReadSheetRequest redacted(ReadSheetRequest request) {
  withhold(request.workbook_name);
  for (ReadSheetSliceRequest& slice : request.slices) redact_read_sheet_slice(slice);
  request.user_note.reset();
  return request;
}

SetCellStylesRequest redacted(SetCellStylesRequest request) {
  withhold(request.workbook_name);
  withhold(request.sheet_name);
  if (request.updates) {
    for (SetCellStylesUpdate& update : *request.updates) {
      // An update without cells stays absent; its style is kept as sent.
      if (update.cells) withhold(*update.cells);
    }
  }
  request.user_note.reset();
  return request;
}

ConditionalFormatRequest redacted(ConditionalFormatRequest request) {
  withhold(request.workbook_name);
  withhold(request.sheet_name);
  // Sheet and workbook names are withheld here, and ranges and formula texts inside the action.
  redact_conditional_format_action(request.action);
  request.user_note.reset();
  return request;
}

}  // namespace kelvo::mcp::server
