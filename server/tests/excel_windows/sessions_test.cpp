// Sessions of the COM backend: choosing the Excel, the waits for a busy or not yet interactive
// Excel with their progress lines, listing and creating sessions, and the worker on top.

#include <chrono>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "excel_worker.hpp"
#include "excel_windows/backend_fixture.hpp"

namespace kelvo::testing {
namespace {

using namespace std::chrono_literals;
using excel_standin::Instance;

const std::string kWaiting =
    "[excel_windows] Waiting for Excel to become interactive (timeout=120s)...";
// Builds the progress line written every five seconds of the interactive wait; seconds comes in
// already formatted with one decimal, e.g. "5.0".
std::string still_interactive(std::string_view seconds) {
  return fmt::format("[excel_windows] Still waiting for Excel interactive mode ({}s elapsed)...",
                     seconds);
}
// Builds the closing line of the interactive wait; an Excel that is ready at once still gets it,
// with "0.0".
std::string interactive_after(std::string_view seconds) {
  return fmt::format("[excel_windows] Excel is interactive after {}s; continuing.", seconds);
}

using Sessions = ComBackendTest;

// An Excel that is already interactive still costs the opening line and the closing line, but not
// a single sleep.
TEST_F(Sessions, ReadyExcelStillWritesTheWaitingAndContinuingLines) {
  session_with_book();
  ASSERT_TRUE(backend->get_calculation(std::nullopt));
  EXPECT_EQ(lines, (std::vector<std::string>{kWaiting, interactive_after("0.0")}));
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(Sessions, InteractiveWaitPollsEveryQuarterSecondWithProgressEveryFiveSeconds) {
  auto excel = session_with_book();
  excel->interactive = false;
  // The flag turns true once 12.5 s have passed. 12.5 s / 250 ms gives 50 sleeps, progress lines
  // at 5.0 and 10.0, and a closing line reporting 12.5.
  clock.on_sleep = [&](auto elapsed) { excel->interactive = elapsed >= 12500ms; };
  ASSERT_TRUE(backend->get_calculation(std::nullopt));
  EXPECT_EQ(lines, (std::vector<std::string>{kWaiting, still_interactive("5.0"),
                                             still_interactive("10.0"),
                                             interactive_after("12.5")}));
  EXPECT_EQ(clock.sleeps, std::vector<std::chrono::milliseconds>(50, 250ms));
}

// Application.Ready being false keeps the wait going just as Interactive being false does. A call
// that Excel rejects with RETRYLATER is slept on and tried again rather than failing the request.
TEST_F(Sessions, ReadyFalseIsNotYetAndBusyReadsAreRetried) {
  auto excel = session_with_book();
  excel->ready = false;
  clock.on_sleep = [&](auto elapsed) { excel->ready = elapsed >= 500ms; };
  ASSERT_TRUE(backend->get_calculation(std::nullopt));
  EXPECT_EQ(lines.back(), interactive_after("0.5"));

  lines.clear();
  clock.on_sleep = nullptr;
  // Four rejected calls at 250 ms each give the 1.0 s in the closing line; no progress line
  // appears because 5 s is never reached.
  excel->reject_next_calls(RPC_E_SERVERCALL_RETRYLATER, 4);
  ASSERT_TRUE(backend->get_calculation(std::nullopt));
  EXPECT_EQ(lines, (std::vector<std::string>{kWaiting, interactive_after("1.0")}));
}

TEST_F(Sessions, InteractiveWaitTimesOutAfterTwoMinutesAndTheBackendStaysUsable) {
  auto excel = session_with_book();
  // With Interactive never true, the wait runs its full 120 s: 480 sleeps of 250 ms, then the
  // timeout error.
  excel->interactive = false;
  EXPECT_EQ(error_of(backend->list_sheets(std::nullopt, "Book1")),
            "Timed out waiting for Excel to become interactive after 120 seconds (0x80004005)");
  ASSERT_EQ(lines.size(), 25u);  // the first line, then one every 5 s up to 120 s
  EXPECT_EQ(lines[1], still_interactive("5.0"));
  EXPECT_EQ(lines[2], still_interactive("10.0"));
  EXPECT_EQ(lines[24], still_interactive("120.0"));
  EXPECT_EQ(clock.elapsed(), 120s);
  // Nothing beyond the two flags was asked while waiting.
  for (const auto& call : calls_of(*excel)) {
    EXPECT_TRUE(call == "Application.Interactive" || call == "Application.Ready") << call;
  }

  // The timeout leaves nothing behind; once the flag is true, the same backend serves the next
  // request.
  excel->interactive = true;
  EXPECT_TRUE(backend->list_sheets(std::nullopt, "Book1"));
}

// Only busy rejections are retried. Any other failure while reading the flags comes back at once
// as the request's error, after the opening line and without a sleep.
TEST_F(Sessions, NonBusyErrorEndsTheWaitAtOnce) {
  auto excel = session_with_book();
  excel->reject_next_calls(DISP_E_MEMBERNOTFOUND, 1);
  EXPECT_EQ(error_of(backend->get_calculation(std::nullopt)), "Member not found. (0x80020003)");
  EXPECT_EQ(lines, std::vector<std::string>{kWaiting});
  EXPECT_TRUE(clock.sleeps.empty());

  // A vanished instance surfaces as the disconnected error text.
  excel->vanish();
  EXPECT_EQ(error_of(backend->get_calculation(std::nullopt)),
            "The object invoked has disconnected from its clients. (0x80010108)");
}

// Which Excel a session id reaches.
struct ChoiceCase {
  std::string name;
  int managed;        // sessions started by the backend
  bool desktop;       // an Excel registered on the desktop
  // The id handed to resolve_session_application; nullopt stands for a request with no id.
  std::optional<std::string> id;
  std::string expected;  // "session-N", "desktop" or the error text
};

// Rules read off the table: with no id, the first managed session wins, then the desktop Excel,
// then the unavailable error. "active" means the desktop Excel even when managed sessions exist,
// and it is matched case-sensitively. "session-N" must name an issued session, and an empty id is
// unknown like any other.
TEST_F(Sessions, SessionChoice) {
  const std::vector<ChoiceCase> cases = {
      {"absent, nothing running", 0, false, std::nullopt, "Operation unavailable (0x800401E3)"},
      {"absent, desktop only", 0, true, std::nullopt, "desktop"},
      {"absent, managed first", 1, true, std::nullopt, "session-1"},
      {"absent, two managed", 2, false, std::nullopt, "session-1"},
      {"active with managed", 2, true, "active", "desktop"},
      {"active without desktop", 1, false, "active", "Operation unavailable (0x800401E3)"},
      {"active is case-sensitive", 0, true, "Active",
       "Unknown Excel session id 'Active' (0x80004005)"},
      {"managed by id", 2, true, "session-2", "session-2"},
      {"never issued", 2, false, "session-7", "Unknown Excel session id 'session-7' (0x80004005)"},
      {"empty id", 1, false, "", "Unknown Excel session id '' (0x80004005)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh runtime, backend and instance list, so its managed sessions
    // are numbered from session-1 and line up with instances by position.
    ole_standin::reset_runtime();
    make_backend();
    instances.clear();
    for (int i = 0; i < c.managed; ++i) new_session();
    std::shared_ptr<Instance> desktop = c.desktop ? excel_standin::start_desktop_excel() : nullptr;
    auto chosen = backend->resolve_session_application(c.id);
    if (!chosen) {
      EXPECT_EQ(chosen.error().text(), c.expected);
      continue;
    }
    const auto reached = excel_standin::instance_of(chosen->get());
    if (c.expected == "desktop") {
      EXPECT_EQ(reached, desktop);
    } else {
      // For "session-2" the text after the dash is 2, so the expected instance is instances.at(1),
      // the second one created in this case.
      const auto n = std::stoul(c.expected.substr(c.expected.find('-') + 1));
      EXPECT_EQ(reached, instances.at(n - 1));
    }
  }
}

TEST_F(Sessions, NewSessionsAreVisibleWithoutAlertsAndNumberedOnlyWhenCreated) {
  // Creating a session only makes the instance visible and turns its alerts off; a new instance
  // gets no interactive wait.
  EXPECT_EQ(backend->new_excel_session().value_or(""), "session-1");
  auto first = excel_standin::last_created_instance();
  EXPECT_TRUE(first->visible);
  EXPECT_FALSE(first->display_alerts);
  EXPECT_EQ(calls_of(*first), (std::vector<std::string>{"Application.Visible",
                                                        "Application.DisplayAlerts"}));
  EXPECT_TRUE(lines.empty());  // no wait for a new instance

  // A failed creation uses up no number: after session-1 and one failed create, the next success
  // is session-2.
  ole_standin::fail_next_calls(ole_standin::RuntimeCall::co_create_instance,
                               REGDB_E_CLASSNOTREG, 1);
  EXPECT_EQ(error_of(backend->new_excel_session()), "Class not registered (0x80040154)");
  EXPECT_EQ(backend->new_excel_session().value_or(""), "session-2");
}

TEST_F(Sessions, ListSessionsManagedFirstThenTheDesktop) {
  // Each entry is id, kind and workbook names. With nothing running the list is empty; the desktop
  // Excel appears as id "active" with kind "active-rot".
  EXPECT_EQ(backend->list_sessions().value(), std::vector<ExcelSessionInfo>{});
  auto desktop = excel_standin::start_desktop_excel();
  EXPECT_EQ(backend->list_sessions().value(),
            (std::vector<ExcelSessionInfo>{{"active", "active-rot", {}}}));

  session_with_book();
  ASSERT_TRUE(backend->new_workbook(std::nullopt));
  // The no-id workbook goes to the managed session, which already has Book1, so it becomes Book2
  // there. The "active" one becomes Book1 in the desktop Excel.
  ASSERT_TRUE(backend->new_workbook("active"));
  lines.clear();
  EXPECT_EQ(backend->list_sessions().value(),
            (std::vector<ExcelSessionInfo>{{"session-1", "managed", {"Book1", "Book2"}},
                                           {"active", "active-rot", {"Book1"}}}));
  EXPECT_TRUE(lines.empty());  // listing does not wait for interactive mode
}

TEST_F(Sessions, ListSessionsRetriesBusyExcelWithItsOwnProgressLines) {
  auto excel = session_with_book();
  // Thirty rejections at 250 ms give the 7.5 s elapsed. Listing writes no opening line of its own,
  // only a progress line every 5 s that names the session being listed.
  excel->reject_next_calls(RPC_E_SERVERCALL_RETRYLATER, 30);
  EXPECT_EQ(backend->list_sessions().value(),
            (std::vector<ExcelSessionInfo>{{"session-1", "managed", {"Book1"}}}));
  EXPECT_EQ(lines, std::vector<std::string>{
                       "[excel_windows] Still waiting while listing workbooks for managed "
                       "session session-1 (5.0s elapsed)..."});
  EXPECT_EQ(clock.elapsed(), 7500ms);

  lines.clear();
  // With the rejections never running out, listing gives up at 120 s after 24 progress lines, from
  // 5 s to 120 s, and no opening line.
  excel->reject_next_calls(RPC_E_CALL_REJECTED, 100000);
  EXPECT_EQ(error_of(backend->list_sessions()),
            "Timed out waiting for Excel while listing workbooks for managed session session-1 "
            "after 120 seconds (0x80004005)");
  EXPECT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines.back(),
            "[excel_windows] Still waiting while listing workbooks for managed session "
            "session-1 (120.0s elapsed)...");
  // A count of zero stops the rejections, so the next listing succeeds.
  excel->reject_next_calls(RPC_E_CALL_REJECTED, 0);
  EXPECT_TRUE(backend->list_sessions());
}

TEST_F(Sessions, ListSessionsFailsForAGoneManagedExcel) {
  // A managed Excel that has gone fails the whole listing, without any wait or progress line.
  session_with_book()->vanish();
  EXPECT_EQ(error_of(backend->list_sessions()),
            "The object invoked has disconnected from its clients. (0x80010108)");
  EXPECT_TRUE(lines.empty());
}

TEST_F(Sessions, DesktopLookupBusyIsRetriedAndItsLaterFailureReported) {
  auto desktop = excel_standin::start_desktop_excel();
  // The desktop Excel is found through the get_active_object lookup; busy rejections of that
  // lookup are retried before listing goes on.
  ole_standin::fail_next_calls(ole_standin::RuntimeCall::get_active_object, RPC_E_CALL_REJECTED,
                               3);
  EXPECT_EQ(backend->list_sessions().value(),
            (std::vector<ExcelSessionInfo>{{"active", "active-rot", {}}}));
  EXPECT_EQ(clock.elapsed(), 500ms);  // the first retry runs at once

  // Busy at first, then gone: the lookup's own failure ends the listing.
  desktop->vanish();
  ole_standin::fail_next_calls(ole_standin::RuntimeCall::get_active_object, RPC_E_CALL_REJECTED,
                               1);
  EXPECT_EQ(error_of(backend->list_sessions()), "Operation unavailable (0x800401E3)");
  // Gone from the start: simply left out.
  EXPECT_EQ(backend->list_sessions().value(), std::vector<ExcelSessionInfo>{});
}

// The thread enters the multithreaded apartment before create, so creating the backend fails with
// the thread-mode error instead of yielding a backend.
TEST(ComBackendCreation, FailsOnAThreadInTheMultithreadedApartment) {
  std::string error;
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    auto backend = excel_windows::WindowsExcelBackend::create();
    error = error_of(backend);
    CoUninitialize();
  }).join();
  EXPECT_EQ(error, "Cannot change thread mode after it is set. (0x80010106)");
}

TEST(ComBackendCreation, TheWorkerRunsOnTheComBackend) {
  const auto before = ole_standin::counters();
  {
    auto worker = start_excel_worker(true);
    ASSERT_TRUE(worker) << worker.error();
    EXPECT_EQ(worker->new_excel_session().value_or(""), "session-1");
    EXPECT_EQ(worker->new_workbook(std::nullopt).value_or(""), "Book1");
    // Adding the Data sheet to Book1 is what makes list_sheets report two sheets below.
    ASSERT_TRUE(worker->create_sheets("session-1", "Book1", {"Data"}));
    const auto sheets = worker->list_sheets(std::nullopt, "Book1");
    ASSERT_TRUE(sheets) << sheets.error();
    EXPECT_EQ(sheets->size(), 2u);
    EXPECT_EQ(error_of(worker->list_sheets("session-9", "Book1")),
              "Unknown Excel session id 'session-9' (0x80004005)");
  }
  // The worker thread ends on its own once the handle is gone; its backend lets go of every
  // object when it does.
  for (int i = 0; i < 200 && ole_standin::counters() != before; ++i) {
    // Polls at most 200 times at 10 ms, about two seconds, for the worker thread to finish
    // releasing its objects.
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(ole_standin::counters(), before);
}

}  // namespace
}  // namespace kelvo::testing
