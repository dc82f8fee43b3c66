#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/a1_reference.hpp"
#include "lib/cell_styles_schema/cell_style_patch.hpp"
#include "lib/outcome.hpp"
#include "lib/tool_schema/cell_value.hpp"
#include "lib/tool_schema/conditional_format_items.hpp"
#include "lib/tool_schema/read_requests.hpp"
#include "lib/tool_schema/read_results.hpp"

namespace kelvo {

// One entry of list_sessions.
struct ExcelSessionInfo {
  std::string id;
  std::string source;
  std::vector<std::string> workbook_names;
  friend bool operator==(const ExcelSessionInfo&, const ExcelSessionInfo&) = default;
};

// Excel's calculation-mode number, passed through untranslated.
using CalculationMode = std::int32_t;
inline constexpr CalculationMode kCalculationAutomatic = -4105;

// Which cells read_sheet_slice reads; equals the index of ReadSheetSliceRequest and
// ReadSheetSliceResult.
enum class ReadSheetSliceKind : std::uint8_t {
  GetFormulas = 0,
  GetStyles = 1,
  GetValues = 2,
  GetFormattedValues = 3,
};

struct ConditionalFormatDelete {
  std::uint32_t position = 0;  // counted from 0
};

// The one change conditional_format applies: Create, Modify or Delete, in this order.
using ConditionalFormatOperation =
    std::variant<ConditionalFormatCreateItem, ConditionalFormatModifyItem, ConditionalFormatDelete>;

using SessionId = std::optional<std::string_view>;
using CellRows = std::vector<std::vector<CellValue>>;

// The workbook operations every backend offers. Only the Excel worker thread calls a backend,
// one operation at a time, so implementations keep their state without locks. Views are valid
// for the call only; whatever an implementation keeps, it copies. An error leaves the backend
// usable.
class ExcelBackend {
 public:
  virtual ~ExcelBackend() = default;

  virtual Outcome<std::vector<ExcelSessionInfo>> list_sessions() = 0;
  virtual Outcome<std::string> new_excel_session() = 0;
  virtual Outcome<std::string> new_workbook(SessionId session_id) = 0;
  virtual Outcome<void> open_excel_file(SessionId session_id, std::string_view file_path) = 0;
  virtual Outcome<std::vector<SheetSummary>> list_sheets(SessionId session_id,
                                                         std::string_view workbook_name) = 0;
  virtual Outcome<void> create_sheets(SessionId session_id, std::string_view workbook_name,
                                      const std::vector<std::string>& names) = 0;
  virtual Outcome<void> modify_sheet(SessionId session_id, std::string_view workbook_name,
                                     std::string_view sheet_name,
                                     std::optional<std::string_view> new_name,
                                     std::optional<std::int32_t> new_position) = 0;
  virtual Outcome<void> delete_sheet(SessionId session_id, std::string_view workbook_name,
                                     std::string_view sheet_name, bool force) = 0;
  virtual Outcome<void> edit_sheet(SessionId session_id, std::string_view workbook_name,
                                   std::string_view sheet_name, std::string_view cell,
                                   const CellValue& value) = 0;
  virtual Outcome<void> set_range_values(SessionId session_id, std::string_view workbook_name,
                                         std::string_view sheet_name, std::string_view range,
                                         const CellRows& rows) = 0;
  virtual Outcome<void> copy_range(SessionId session_id, std::string_view workbook_name,
                                   std::string_view sheet_name, std::string_view to_range,
                                   std::optional<std::string_view> from_sheet_name,
                                   std::string_view from_range) = 0;
  virtual Outcome<void> cut_range(SessionId session_id, std::string_view workbook_name,
                                  std::string_view sheet_name, std::string_view to_range,
                                  std::optional<std::string_view> from_sheet_name,
                                  std::string_view from_range) = 0;
  virtual Outcome<void> copy_between_sheets(SessionId session_id,
                                            std::string_view source_workbook_name,
                                            std::string_view source_range,
                                            std::string_view destination_workbook_name,
                                            std::string_view destination_range) = 0;
  virtual Outcome<void> clear_range(SessionId session_id, std::string_view workbook_name,
                                    std::string_view sheet_name, std::string_view range) = 0;
  virtual Outcome<void> auto_fit(SessionId session_id, std::string_view workbook_name,
                                 std::string_view sheet_name,
                                 std::optional<std::string_view> range_ref) = 0;
  virtual Outcome<void> set_dimensions(SessionId session_id, std::string_view workbook_name,
                                       std::string_view sheet_name, std::string_view dimension,
                                       std::int32_t index, double size) = 0;
  virtual Outcome<CalculationMode> get_calculation(SessionId session_id) = 0;
  virtual Outcome<void> set_calculation(SessionId session_id, CalculationMode mode) = 0;
  virtual Outcome<void> recalculate_workbook(SessionId session_id,
                                             std::string_view workbook_name) = 0;
  virtual Outcome<void> save_workbook(SessionId session_id, std::string_view workbook_name) = 0;
  virtual Outcome<void> save_copy_as(SessionId session_id, std::string_view workbook_name,
                                     std::string_view file_path) = 0;
  virtual Outcome<void> set_cell_styles(SessionId session_id, std::string_view workbook_name,
                                        std::string_view sheet_name, std::string_view range,
                                        const CellStylePatch& style) = 0;
  virtual Outcome<void> conditional_format(SessionId session_id, std::string_view workbook_name,
                                           std::string_view sheet_name,
                                           const ConditionalFormatOperation& operation) = 0;
  virtual Outcome<void> manage_name(SessionId session_id, std::string_view workbook_name,
                                    std::string_view action, std::string_view name,
                                    std::optional<std::string_view> refers_to) = 0;
  virtual Outcome<void> insert_delete(SessionId session_id, std::string_view workbook_name,
                                      std::string_view sheet_name, std::string_view range,
                                      std::string_view operation) = 0;
  virtual Outcome<ReadSheetSliceResult> read_sheet_slice(
      SessionId session_id, std::string_view workbook_name, ReadSheetSliceKind kind,
      const std::vector<ReadSheetRangesEntry>& sheets) = 0;
};

// What set_range_values checks in every backend before anything is written, in this order: at
// least one value, a rectangular grid, the range text (read by `read_range`), and a grid of
// the destination's size unless it is one value. Gives the destination.
Outcome<RangeBounds> check_value_grid(std::string_view range, const CellRows& rows,
                                      Outcome<RangeBounds> (*read_range)(std::string_view));

// use_com true gives the COM backend, false the in-memory one (which never fails).
Outcome<std::unique_ptr<ExcelBackend>> create_excel_backend(bool use_com);

}  // namespace kelvo
