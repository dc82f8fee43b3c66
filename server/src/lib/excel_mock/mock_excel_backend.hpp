/*
 * Declares the backend that holds Excel state in memory. It keeps a map of workbooks by name; each
 * workbook has a map of sheets, a sheet order and defined names, and each sheet holds sparse cells
 * keyed by packed position. The public overrides resolve their inputs through the private lookup
 * helpers, which check the session first when asked to, before touching state. Every cell write
 * goes through store, which drops null values, so no empty cell is held.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "excel_backend.hpp"
#include "lib/a1_reference.hpp"

namespace kelvo {

// Sessions, workbooks, sheets, defined names and cell values kept in memory; never talks to
// Excel or touches a file. Formatting, conditional formats, sizes, insertions and saving are
// checked and then accepted without effect.
class MockExcelBackend : public ExcelBackend {
 public:
  // Lists each known session with the label "mock" and the full workbook list.
  Outcome<std::vector<ExcelSessionInfo>> list_sessions() override;
  Outcome<std::string> new_excel_session() override;
  // Returns a new "Book{n}.xlsx" name that is not already in the workbook map.
  Outcome<std::string> new_workbook(SessionId session_id) override;
  // The workbook is named after the path's final component; no file is read.
  Outcome<void> open_excel_file(SessionId session_id, std::string_view file_path) override;
  Outcome<std::vector<SheetSummary>> list_sheets(SessionId session_id,
                                                 std::string_view workbook_name) override;
  Outcome<void> create_sheets(SessionId session_id, std::string_view workbook_name,
                              const std::vector<std::string>& names) override;
  Outcome<void> modify_sheet(SessionId session_id, std::string_view workbook_name,
                             std::string_view sheet_name, std::optional<std::string_view> new_name,
                             std::optional<std::int32_t> new_position) override;
  Outcome<void> delete_sheet(SessionId session_id, std::string_view workbook_name,
                             std::string_view sheet_name, bool force) override;
  // A null value clears the cell instead of storing it.
  Outcome<void> edit_sheet(SessionId session_id, std::string_view workbook_name,
                           std::string_view sheet_name, std::string_view cell,
                           const CellValue& value) override;
  // A single value fills the whole range; otherwise the rows give one value per cell.
  Outcome<void> set_range_values(SessionId session_id, std::string_view workbook_name,
                                 std::string_view sheet_name, std::string_view range,
                                 const CellRows& rows) override;
  Outcome<void> copy_range(SessionId session_id, std::string_view workbook_name,
                           std::string_view sheet_name, std::string_view to_range,
                           std::optional<std::string_view> from_sheet_name,
                           std::string_view from_range) override;
  // Copies as copy_range does, then clears the source cells that the destination does not cover.
  Outcome<void> cut_range(SessionId session_id, std::string_view workbook_name,
                          std::string_view sheet_name, std::string_view to_range,
                          std::optional<std::string_view> from_sheet_name,
                          std::string_view from_range) override;
  // Both ranges carry their sheet, as in "Sheet1!A1:B2", and the two workbooks may differ.
  Outcome<void> copy_between_sheets(SessionId session_id, std::string_view source_workbook_name,
                                    std::string_view source_range,
                                    std::string_view destination_workbook_name,
                                    std::string_view destination_range) override;
  Outcome<void> clear_range(SessionId session_id, std::string_view workbook_name,
                            std::string_view sheet_name, std::string_view range) override;
  Outcome<void> auto_fit(SessionId session_id, std::string_view workbook_name,
                         std::string_view sheet_name,
                         std::optional<std::string_view> range_ref) override;
  Outcome<void> set_dimensions(SessionId session_id, std::string_view workbook_name,
                               std::string_view sheet_name, std::string_view dimension,
                               std::int32_t index, double size) override;
  Outcome<CalculationMode> get_calculation(SessionId session_id) override;
  Outcome<void> set_calculation(SessionId session_id, CalculationMode mode) override;
  Outcome<void> recalculate_workbook(SessionId session_id,
                                     std::string_view workbook_name) override;
  Outcome<void> save_workbook(SessionId session_id, std::string_view workbook_name) override;
  Outcome<void> save_copy_as(SessionId session_id, std::string_view workbook_name,
                             std::string_view file_path) override;
  Outcome<void> set_cell_styles(SessionId session_id, std::string_view workbook_name,
                                std::string_view sheet_name, std::string_view range,
                                const CellStylePatch& style) override;
  Outcome<void> conditional_format(SessionId session_id, std::string_view workbook_name,
                                   std::string_view sheet_name,
                                   const ConditionalFormatOperation& operation) override;
  Outcome<void> manage_name(SessionId session_id, std::string_view workbook_name,
                            std::string_view action, std::string_view name,
                            std::optional<std::string_view> refers_to) override;
  Outcome<void> insert_delete(SessionId session_id, std::string_view workbook_name,
                              std::string_view sheet_name, std::string_view range,
                              std::string_view operation) override;
  // Returns one record per cell of every requested range, of the record type that kind selects.
  Outcome<ReadSheetSliceResult> read_sheet_slice(
      SessionId session_id, std::string_view workbook_name, ReadSheetSliceKind kind,
      const std::vector<ReadSheetRangesEntry>& sheets) override;

 private:
  // Byte-for-byte text keys, looked up by view without copying.
  struct TextHash {
    using is_transparent = void;
    // is_transparent together with std::equal_to<> lets find and contains take a string_view, so a
    // lookup by view builds no std::string.
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  // Name-keyed maps that accept those view lookups.
  template <typename Value>
  using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

  // Cells are stored sparsely under their (row, column) packed into one number, which names
  // the same cell as its canonical A1 address but costs far less memory per cell. An empty
  // cell has no entry.
  using CellKey = std::uint64_t;
  // Holds only non-empty cells; store keeps this true by erasing on null.
  struct Sheet {
    std::unordered_map<CellKey, CellValue> cells;
  };
  struct Workbook {
    // Lists each key of sheets exactly once, in tab order; the create, rename and delete methods
    // change both together.
    std::vector<std::string> sheet_order;
    TextMap<Sheet> sheets;
    // Maps a defined name to its refers_to text; an update replaces the text.
    TextMap<std::string> defined_names;
  };

  // Puts the row in the high 32 bits and the column in the low 32 bits. Row 3, column 2 packs to
  // 0x0000000300000002, and summarize_sheet splits it back.
  static CellKey cell_key(std::uint32_t row, std::uint32_t column) {
    return (CellKey{row} << 32) | column;
  }
  // Writes value at key, or removes the entry when value is null.
  static void store(Sheet& sheet, CellKey key, const CellValue& value);
  // Copies the source cells into the destination, pairing cells in row-major order (one source
  // cell fills every destination cell). The whole source is read before the first write, so
  // overlapping ranges copy the values from before the copy.
  Outcome<void> copy_cells(std::string_view from_workbook, std::string_view from_sheet,
                           const RangeBounds& from, std::string_view to_workbook,
                           std::string_view to_sheet, const RangeBounds& to);

  Outcome<void> check_session(SessionId session_id) const;
  Outcome<Workbook*> find_workbook(std::string_view name);
  static Outcome<Sheet*> find_sheet(Workbook& workbook, std::string_view name);
  static Workbook new_mock_workbook();
  static Outcome<SheetSummary> summarize_sheet(Workbook& workbook, std::string_view name);
  Outcome<Workbook*> find_session_workbook(SessionId session_id, std::string_view workbook_name);
  Outcome<Sheet*> find_workbook_sheet(std::string_view workbook_name, std::string_view sheet_name);
  Outcome<Sheet*> find_session_sheet(SessionId session_id, std::string_view workbook_name,
                                     std::string_view sheet_name);

  // Empty until set_calculation is first called; get_calculation reads an empty mode as automatic.
  std::optional<CalculationMode> calculation_;
  // Every id new_excel_session has made; no method removes one.
  std::vector<std::string> sessions_;  // creation order
  // All workbooks, reachable from any accepted session.
  TextMap<Workbook> workbooks_;
  std::vector<std::string> workbook_order_;  // creation order, for list_sessions
  // Counters behind the next "session-{n}" and "Book{n}.xlsx" names.
  std::uint64_t next_session_id_ = 1;
  std::uint64_t next_workbook_id_ = 1;
};

}  // namespace kelvo
