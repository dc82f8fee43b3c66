#pragma once

// The COM backend: drives Excel through OLE Automation by member name. The same source builds
// on Windows against the system headers and on Linux against our stand-ins. Each group of
// operations lives in its own source file: sessions and waits (com_sessions.cpp), workbooks and
// sheets (com_workbooks.cpp), layout, names and insert/delete (com_layout.cpp), writing and
// copying ranges (com_ranges.cpp), reading them (com_reading.cpp), cell styles (com_styles.cpp)
// and conditional formats (com_conditional_formats.cpp).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "excel_backend.hpp"
#include "lib/excel_windows/com_helpers.hpp"
#include "lib/excel_windows/wait_clock.hpp"

namespace kelvo::excel_windows {

// Receives each progress line, "[excel_windows] " prefix included, without a line break.
using ProgressSink = std::function<void(std::string_view line)>;

// Writes each line to standard error; standard output belongs to the MCP protocol.
ProgressSink stderr_progress_sink();

// The most cells one Value2 put of set_range_values carries.
inline constexpr std::uint64_t kMaxCellsPerWrite = 500'000;

struct BackendOptions {
  WaitClock clock = system_wait_clock();
  ProgressSink progress = stderr_progress_sink();
  std::uint64_t max_cells_per_write = kMaxCellsPerWrite;
};

class WindowsExcelBackend final : public ExcelBackend {
 public:
  // Initialises COM on the calling thread as a single-threaded apartment; fails with the text
  // of CoInitializeEx's failure.
  static Outcome<std::unique_ptr<WindowsExcelBackend>> create(BackendOptions options = {});
  ~WindowsExcelBackend() override;
  WindowsExcelBackend(const WindowsExcelBackend&) = delete;
  WindowsExcelBackend& operator=(const WindowsExcelBackend&) = delete;

  Outcome<std::vector<ExcelSessionInfo>> list_sessions() override;
  Outcome<std::string> new_excel_session() override;
  Outcome<std::string> new_workbook(SessionId session_id) override;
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
  Outcome<void> edit_sheet(SessionId session_id, std::string_view workbook_name,
                           std::string_view sheet_name, std::string_view cell,
                           const CellValue& value) override;
  Outcome<void> set_range_values(SessionId session_id, std::string_view workbook_name,
                                 std::string_view sheet_name, std::string_view range,
                                 const CellRows& rows) override;
  Outcome<void> copy_range(SessionId session_id, std::string_view workbook_name,
                           std::string_view sheet_name, std::string_view to_range,
                           std::optional<std::string_view> from_sheet_name,
                           std::string_view from_range) override;
  Outcome<void> cut_range(SessionId session_id, std::string_view workbook_name,
                          std::string_view sheet_name, std::string_view to_range,
                          std::optional<std::string_view> from_sheet_name,
                          std::string_view from_range) override;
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
  Outcome<ReadSheetSliceResult> read_sheet_slice(
      SessionId session_id, std::string_view workbook_name, ReadSheetSliceKind kind,
      const std::vector<ReadSheetRangesEntry>& sheets) override;

  // The Excel of a session (absent: a managed one if any, else the desktop's), once it
  // accepts automation; waits up to 120 seconds for that.
  ComResult<DispatchPtr> resolve_session_application(SessionId session_id);

 private:
  explicit WindowsExcelBackend(BackendOptions options) : options_(std::move(options)) {}

  // What an operation works on; members are released in reverse order of acquisition.
  struct Target {
    DispatchPtr application;
    DispatchPtr workbook;
    DispatchPtr sheet;
  };
  // The common first steps: application, then the workbook and the sheet when named.
  ComResult<Target> open_target(SessionId session_id,
                                std::optional<std::string_view> workbook_name = std::nullopt,
                                std::optional<std::string_view> sheet_name = std::nullopt);

  // copy_range and cut_range, which differ only in the Range member they call.
  Outcome<void> transfer_range(SessionId session_id, std::string_view workbook_name,
                               std::string_view sheet_name, std::string_view to_range,
                               std::optional<std::string_view> from_sheet_name,
                               std::string_view from_range, std::string_view member);

  // Runs `action` again every 250 ms while Excel answers busy, for up to 120 seconds.
  template <typename T>
  ComResult<T> retry_while_busy(std::string_view description,
                                const std::function<ComResult<T>()>& action);

  void progress(std::string line) const { options_.progress(line); }

  BackendOptions options_;
  // Only the sessions this backend started; "active" is looked up each time.
  std::map<std::string, DispatchPtr, std::less<>> sessions_;
  std::uint64_t next_session_id_ = 1;
  bool com_initialized_ = false;
};

// The Excel registered on the desktop (running object table).
ComResult<DispatchPtr> get_active_excel();
ComResult<std::vector<std::string>> list_workbook_names(IDispatch* application);
// Shows the application's window in normal state and activates the workbook.
ComResult<void> activate_workbook_window(IDispatch* application, IDispatch* workbook);

// A ComResult as the backend's error text, the only form in which errors leave it.
template <typename T>
Outcome<T> outcome_of(ComResult<T> result) {
  if (!result) return Failure(result.error().text());
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace kelvo::excel_windows
