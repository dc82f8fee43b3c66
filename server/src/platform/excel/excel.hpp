#pragma once

// The stand-in for Excel's automation object model, registered as "Excel.Application" in the
// stand-in COM runtime. One Instance is one running Excel: its workbooks and application
// settings, plus the hooks tests use to watch it (the call journal) and to make it misbehave
// (busy answers, not interactive, gone). What each member supports is listed in CONTRACT.md.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/excel_windows/wait_clock.hpp"
#include "platform/excel/model.hpp"
#include "platform/ole/ole.hpp"

namespace kelvo::excel_standin {

// One Invoke as it reached the stand-in.
struct JournalEntry {
  std::string object;  // "Worksheet(Sheet1)", "Range(Sheet1!$A$1:$B$2)"
  std::string member;  // as the object spells it
  WORD kind = 0;       // the Invoke flags
  // In the member's own order, a put's value last: "I4:3", "R8:1.5", "BSTR:x", "BOOL:true",
  // "EMPTY", "DISPATCH:Worksheet(Sheet1)", "ERROR:0x80020004", "ARRAY:2x3".
  std::vector<std::string> arguments;
  HRESULT result = S_OK;
};

class Instance {
 public:
  // Object model state; tests may seed and inspect it directly.
  std::vector<std::shared_ptr<Workbook>> workbooks;
  std::size_t active_workbook = 0;
  std::uint32_t next_book_number = 1;
  bool visible = false;
  bool display_alerts = true;
  bool interactive = true;
  bool ready = true;
  std::int32_t calculation = -4105;   // xlCalculationAutomatic
  std::int32_t window_state = -4143;  // xlNormal
  std::vector<JournalEntry> journal;
  // Members (matched ignoring case, on every class) whose every call answers the code given,
  // journalled like a refused call.
  std::vector<std::pair<std::string, HRESULT>> failing_members;

  std::shared_ptr<Workbook> find_workbook(std::string_view name) const;

  // The next `count` calls (Invoke) are refused with `code`, as a busy Excel refuses them.
  void reject_next_calls(HRESULT code, int count);
  std::optional<HRESULT> take_rejection();
  // The process has gone: every later call fails with RPC_E_DISCONNECTED, and a desktop
  // instance leaves the running object table.
  void vanish();
  bool vanished() const { return vanished_; }

  DWORD running_registration = 0;  // set while registered as the desktop instance

 private:
  HRESULT rejection_code_ = S_OK;
  int rejections_left_ = 0;
  bool vanished_ = false;
};

// A new Excel with no workbook; one reference for the caller.
IDispatch* create_application();
// The instance behind any object of the stand-in; null for other objects.
std::shared_ptr<Instance> instance_of(IDispatch* object);
// The instance most recently created by create_application.
std::shared_ptr<Instance> last_created_instance();
// A new Excel registered in the running object table as the desktop instance.
std::shared_ptr<Instance> start_desktop_excel();

// A clock for the backend's waits that only moves when slept on.
class ManualClock {
 public:
  excel_windows::WaitClock wait_clock();
  std::chrono::steady_clock::duration elapsed() const { return elapsed_; }
  // Every pause asked for, in order.
  std::vector<std::chrono::milliseconds> sleeps;
  // Runs after each pause with the total time slept, to change Excel's state over time.
  std::function<void(std::chrono::steady_clock::duration)> on_sleep;

 private:
  std::chrono::steady_clock::duration elapsed_{};
};

}  // namespace kelvo::excel_standin
