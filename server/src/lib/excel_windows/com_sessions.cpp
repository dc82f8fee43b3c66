// The COM backend itself: COM initialisation, sessions and the waits for a busy or not yet
// interactive Excel.

#include <cstdio>

#include <fmt/format.h>

#include "lib/excel_windows/windows_excel_backend.hpp"

namespace kelvo::excel_windows {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The deadline for both the busy retries and the wait for interactive mode.
constexpr auto kWaitLimit = 120s;
// The sleep between two attempts.
constexpr auto kPollPause = 250ms;
constexpr auto kProgressEvery = 5s;
constexpr LPCOLESTR kExcelProgId = OLESTR("Excel.Application");
// WindowState value set before a workbook is activated.
constexpr std::int32_t kWindowStateNormal = -4143;

bool is_busy(const ComError& error) {
  // These two codes mean Excel turned the call down for now. Only they are retried, and every
  // other error ends the wait at once.
  return error.code == RPC_E_CALL_REJECTED || error.code == RPC_E_SERVERCALL_RETRYLATER;
}

// The timing both waits share: a 120-second deadline and a progress line at most every five
// whole seconds.
class WaitTimer {
 public:
  // The start and the last progress line both begin at the same instant, so the first line is due
  // five seconds in.
  explicit WaitTimer(const WaitClock& clock)
      : clock_(clock), start_(clock.now()), last_progress_(start_) {}

  // Seconds since the start, with one digit after the point.
  std::string elapsed_text(Clock::time_point now) const {
    // For example, 7.34 s since the start splits into 7 whole seconds and 340000000 ns, giving
    // 7.34 and the text "7.3".
    const auto since = now - start_;
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole);
    const float seconds =
        static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
    return fmt::format("{:.1f}", seconds);
  }
  // True (and the time noted) when a progress line is due at `now`.
  bool progress_due(Clock::time_point now) {
    // The gap is cut to whole seconds first, so 4.9 s is not due and 5.0 s is.
    if (std::chrono::duration_cast<std::chrono::seconds>(now - last_progress_) < kProgressEvery) {
      return false;
    }
    last_progress_ = now;
    return true;
  }
  // Expires at exactly 120 s or later.
  bool expired(Clock::time_point now) const { return now - start_ >= kWaitLimit; }
  Clock::time_point now() const { return clock_.now(); }
  // Both the time and the sleeps come from the injected WaitClock.
  void pause() const { clock_.sleep(kPollPause); }

 private:
  // Held by reference, so the clock must outlive the timer.
  const WaitClock& clock_;
  Clock::time_point start_;
  Clock::time_point last_progress_;
};

// The Interactive and Ready flags: true when both are set, false for not yet.
ComResult<bool> accepts_automation(IDispatch* application) {
  // Errors from either read are returned unchanged, so a busy error can still be recognised and
  // retried by the caller.
  auto interactive = get_bool_property(application, "Interactive");
  if (!interactive) return interactive;
  auto ready = get_bool_property(application, "Ready");
  if (!ready) return ready;
  return *interactive && *ready;
}

}  // namespace

// Flushes after each line so progress shows at once.
ProgressSink stderr_progress_sink() {
  return [](std::string_view line) {
    fmt::print(stderr, "{}\n", line);
    std::fflush(stderr);
  };
}

Outcome<std::unique_ptr<WindowsExcelBackend>> WindowsExcelBackend::create(BackendOptions options) {
  // S_FALSE (already initialised in this mode) is success too.
  if (HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(hr)) {
    return Failure(com_error_from_hresult(hr).text());
  }
  std::unique_ptr<WindowsExcelBackend> backend(new WindowsExcelBackend(std::move(options)));
  // Marks that COM was initialised, so the destructor calls CoUninitialize exactly once to match
  // it.
  backend->com_initialized_ = true;
  return backend;
}

WindowsExcelBackend::~WindowsExcelBackend() {
  // The Excel instances keep running; only our references go.
  sessions_.clear();
  if (com_initialized_) CoUninitialize();
}

// Finds a running Excel through GetActiveObject and returns it as IDispatch.
ComResult<DispatchPtr> get_active_excel() {
  CLSID clsid{};
  if (HRESULT hr = CLSIDFromProgID(kExcelProgId, &clsid); FAILED(hr)) {
    return std::unexpected(com_error_from_hresult(hr));
  }
  IUnknown* running = nullptr;
  if (HRESULT hr = GetActiveObject(clsid, nullptr, &running); FAILED(hr)) {
    return std::unexpected(com_error_from_hresult(hr));
  }
  if (running == nullptr) return std::unexpected(com_error("No active Excel session was found"));
  IDispatch* application = nullptr;
  const HRESULT hr = running->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&application));
  // The IUnknown is released whether or not the query succeeded, so only `application` remains
  // referenced.
  running->Release();
  if (FAILED(hr)) return std::unexpected(com_error_from_hresult(hr));
  if (application == nullptr) return std::unexpected(com_error_from_hresult(E_POINTER));
  return DispatchPtr(application);
}

// Reads Count, then each workbook by 1-based Item. Any failing read fails the whole list.
ComResult<std::vector<std::string>> list_workbook_names(IDispatch* application) {
  auto workbooks = get_dispatch_property(application, "Workbooks");
  if (!workbooks) return std::unexpected(std::move(workbooks.error()));
  auto count = read_i32(workbooks->get(), "Count");
  if (!count) return std::unexpected(std::move(count.error()));
  std::vector<std::string> names;
  for (std::int32_t index = 1; index <= *count; ++index) {
    auto workbook = call_dispatch_method(workbooks->get(), "Item", {variant_i4(index)});
    if (!workbook) return std::unexpected(std::move(workbook.error()));
    auto name = read_text(workbook->get(), "Name");
    if (!name) return std::unexpected(std::move(name.error()));
    names.push_back(std::move(*name));
  }
  return names;
}

// Shows Excel, restores its window, then activates the workbook. It stops at the first failing
// step.
ComResult<void> activate_workbook_window(IDispatch* application, IDispatch* workbook) {
  if (auto shown = put_property(application, "Visible", variant_bool(true)); !shown) return shown;
  if (auto normal = put_property(application, "WindowState", variant_i4(kWindowStateNormal));
      !normal) {
    return normal;
  }
  return call_method(workbook, "Activate");
}

template <typename T>
ComResult<T> WindowsExcelBackend::retry_while_busy(std::string_view description,
                                                   const std::function<ComResult<T>()>& action) {
  // The timer starts before the first attempt, so the whole loop, retries and pauses included, is
  // bounded by 120 s.
  WaitTimer timer(options_.clock);
  while (true) {
    auto result = action();
    // Success and errors that are not busy errors return at once. Only busy errors loop.
    if (result || !is_busy(result.error())) return result;
    const auto now = timer.now();
    if (timer.progress_due(now)) {
      progress(fmt::format("[excel_windows] Still waiting while {} ({}s elapsed)...", description,
                           timer.elapsed_text(now)));
    }
    // Checked after the progress line, so a due line is still printed before the timeout error.
    if (timer.expired(now)) {
      return std::unexpected(com_error(fmt::format(
          "Timed out waiting for Excel while {} after {} seconds", description,
          std::chrono::seconds(kWaitLimit).count())));
    }
    timer.pause();
  }
}

// An id other than "active" picks that managed session, and an unknown id fails. No id picks the
// first managed session if there is one. "active", or no id with no managed sessions, picks the
// running desktop Excel.
ComResult<DispatchPtr> WindowsExcelBackend::resolve_session_application(SessionId session_id) {
  ComResult<DispatchPtr> chosen;
  if (session_id && *session_id != "active") {
    const auto it = sessions_.find(*session_id);
    if (it == sessions_.end()) {
      return std::unexpected(com_error(fmt::format("Unknown Excel session id '{}'", *session_id)));
    }
    // The DispatchPtr releases the object when it goes, so a reference is added first and the map
    // keeps its own.
    it->second->AddRef();
    chosen = DispatchPtr(it->second.get());
  } else if (!session_id && !sessions_.empty()) {
    sessions_.begin()->second->AddRef();
    chosen = DispatchPtr(sessions_.begin()->second.get());
  } else {
    chosen = get_active_excel();
  }
  if (!chosen) return chosen;

  // Waits until both Interactive and Ready are true, polling every 250 ms for up to 120 s.
  WaitTimer timer(options_.clock);
  progress(fmt::format("[excel_windows] Waiting for Excel to become interactive (timeout={}s)...",
                       std::chrono::seconds(kWaitLimit).count()));
  while (true) {
    auto ready = accepts_automation(chosen->get());
    const auto now = timer.now();
    if (ready && *ready) {
      progress(fmt::format("[excel_windows] Excel is interactive after {}s; continuing.",
                           timer.elapsed_text(now)));
      return chosen;
    }
    // Busy errors and a "not ready" answer keep the wait going. Any other error ends it.
    if (!ready && !is_busy(ready.error())) return std::unexpected(std::move(ready.error()));
    if (timer.progress_due(now)) {
      progress(fmt::format(
          "[excel_windows] Still waiting for Excel interactive mode ({}s elapsed)...",
          timer.elapsed_text(now)));
    }
    if (timer.expired(now)) {
      return std::unexpected(
          com_error(fmt::format("Timed out waiting for Excel to become interactive after {} "
                                "seconds",
                                std::chrono::seconds(kWaitLimit).count())));
    }
    timer.pause();
  }
}

// Managed sessions are listed first, each with its workbooks, then the desktop Excel as "active".
// A failure in any managed listing fails the whole call.
Outcome<std::vector<ExcelSessionInfo>> WindowsExcelBackend::list_sessions() {
  std::vector<ExcelSessionInfo> listed;
  for (const auto& [id, application] : sessions_) {
    IDispatch* app = application.get();
    auto names = retry_while_busy<std::vector<std::string>>(
        fmt::format("listing workbooks for managed session {}", id),
        [app] { return list_workbook_names(app); });
    if (!names) return Failure(names.error().text());
    listed.push_back({id, "managed", std::move(*names)});
  }

  auto desktop = get_active_excel();
  // Only a busy first attempt is retried. Any other error counts as no desktop Excel and is not
  // reported.
  if (!desktop && is_busy(desktop.error())) {
    desktop = retry_while_busy<DispatchPtr>("resolving active Excel session", get_active_excel);
    if (!desktop) return Failure(desktop.error().text());
  }
  // Nobody runs Excel on the desktop: only the managed sessions.
  if (!desktop) return listed;
  IDispatch* app = desktop->get();
  auto names = retry_while_busy<std::vector<std::string>>(
      "listing workbooks for active session", [app] { return list_workbook_names(app); });
  if (!names) return Failure(names.error().text());
  listed.push_back({"active", "active-rot", std::move(*names)});
  return listed;
}

Outcome<std::string> WindowsExcelBackend::new_excel_session() {
  CLSID clsid{};
  if (HRESULT hr = CLSIDFromProgID(kExcelProgId, &clsid); FAILED(hr)) {
    return Failure(com_error_from_hresult(hr).text());
  }
  IDispatch* created = nullptr;
  // Starts a new Excel as a local server process.
  if (HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                    reinterpret_cast<void**>(&created));
      FAILED(hr)) {
    return Failure(com_error_from_hresult(hr).text());
  }
  // `application` owns the new reference from here, so the failures below release it.
  DispatchPtr application(created);
  if (auto shown = put_property(created, "Visible", variant_bool(true)); !shown) {
    return Failure(shown.error().text());
  }
  // Alerts are turned off so Excel does not stop on dialogs during automation.
  if (auto quiet = put_property(created, "DisplayAlerts", variant_bool(false)); !quiet) {
    return Failure(quiet.error().text());
  }
  // The counter only ever increases, so ids within this backend do not repeat.
  std::string id = fmt::format("session-{}", next_session_id_++);
  sessions_.insert_or_assign(id, std::move(application));
  return id;
}

// Resolves the application, then the workbook if named, then the sheet if named, in that order,
// and stops at the first failure.
ComResult<WindowsExcelBackend::Target> WindowsExcelBackend::open_target(
    SessionId session_id, std::optional<std::string_view> workbook_name,
    std::optional<std::string_view> sheet_name) {
  Target target;
  auto application = resolve_session_application(session_id);
  if (!application) return std::unexpected(std::move(application.error()));
  target.application = std::move(*application);
  if (workbook_name) {
    auto workbook = get_workbook(target.application.get(), *workbook_name);
    if (!workbook) return std::unexpected(std::move(workbook.error()));
    target.workbook = std::move(*workbook);
  }
  if (sheet_name) {
    // The sheet is looked up in the workbook just opened. Every caller in these files that passes
    // a sheet also passes a workbook.
    auto sheet = get_worksheet(target.workbook.get(), *sheet_name);
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    target.sheet = std::move(*sheet);
  }
  return target;
}

}  // namespace kelvo::excel_windows
