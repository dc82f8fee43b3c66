/*
 * Tests the Excel worker, a thread that owns one backend made by a factory and runs commands sent
 * over a channel for copyable handles. RecordingBackend logs each list_sheets call into a shared
 * Journal. That lets the tests check that calls never overlap, that each client's calls run in the
 * order sent, and which threads ran the calls and destroyed the backend. The last test sends every
 * client function to the worker from start_excel_worker(false).
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "excel_worker.hpp"
#include "excel_test_support.hpp"
#include "lib/excel_mock/mock_excel_backend.hpp"

namespace kelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

using test::error_of;

// What a RecordingBackend saw: list_sheets calls in execution order, the threads they ran on,
// whether two ever overlapped, and the thread that destroyed the backend.
struct Journal {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;
  // Calls now inside list_sheets; most_running keeps the peak, which stays 1 when calls never
  // overlap.
  int running = 0;
  int most_running = 0;
  // Set by the destructor, so a test can wait for destruction with a timeout and learn its thread.
  std::promise<std::thread::id> destroyed;
};

// list_sheets answers with one summary named after the workbook, so a crossed reply shows;
// the workbook name "throw" makes it throw.
class RecordingBackend : public MockExcelBackend {
 public:
  explicit RecordingBackend(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  ~RecordingBackend() override { journal_->destroyed.set_value(std::this_thread::get_id()); }

  Outcome<std::vector<SheetSummary>> list_sheets(SessionId, std::string_view workbook) override {
    {
      std::lock_guard lock(journal_->mutex);
      journal_->calls.emplace_back(workbook);
      journal_->threads.push_back(std::this_thread::get_id());
      // Count and peak change under one lock, so two overlapping calls always raise the peak to 2.
      journal_->most_running = std::max(journal_->most_running, ++journal_->running);
    }
    std::this_thread::yield();  // leaves room for an overlapping call to show
    {
      std::lock_guard lock(journal_->mutex);
      --journal_->running;
    }
    // Thrown after the bookkeeping, so the throwing call still appears in the journal.
    if (workbook == "throw") throw std::runtime_error("backend fault");
    return std::vector<SheetSummary>{{std::string(workbook), "A1", 0, 0}};
  }

 private:
  std::shared_ptr<Journal> journal_;
};

ExcelBackendFactory recording_factory(const std::shared_ptr<Journal>& journal) {
  // Each factory call builds a new backend that shares the one journal.
  return [journal]() -> Outcome<std::unique_ptr<ExcelBackend>> {
    return std::make_unique<RecordingBackend>(journal);
  };
}

TEST(ExcelWorkerStart, BackendCreationFailureTextIsPassedThrough) {
  auto started = start_excel_worker_with([]() -> Outcome<std::unique_ptr<ExcelBackend>> {
    return Failure("CoInitializeEx failed (0x80010106)");
  });
  EXPECT_EQ(error_of(started), "CoInitializeEx failed (0x80010106)");
}

TEST(ExcelWorkerStart, ThreadEndingWithoutAReportIsAnInitializationFailure) {
  auto started = start_excel_worker_with([]() -> Outcome<std::unique_ptr<ExcelBackend>> {
    throw std::runtime_error("constructor fault");
  });
  // The factory throws, the thread ends without a startup report, and the start wraps the
  // closed-channel receive error.
  EXPECT_EQ(error_of(started), "Excel worker initialization failed: receiving on a closed channel");
}

TEST(ExcelWorker, CallsFromSeveralThreadsRunOneAtATimeAndGetTheirOwnReplies) {
  auto journal = std::make_shared<Journal>();
  auto worker = start_excel_worker_with(recording_factory(journal));
  ASSERT_TRUE(worker) << worker.error();
  constexpr int kThreads = 8;
  constexpr int kCalls = 200;
  std::vector<std::thread> clients;
  std::atomic<int> crossed = 0;
  for (int t = 0; t < kThreads; ++t) {
    clients.emplace_back([&, t] {
      for (int k = 0; k < kCalls; ++k) {
        const std::string name = fmt::format("t{}-{}", t, k);
        auto reply = worker->list_sheets(std::nullopt, name);
        // A failure, or a reply with another client's name, counts as crossed.
        if (!reply || reply->size() != 1 || reply->front().name != name) ++crossed;
      }
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(crossed, 0);
  std::lock_guard lock(journal->mutex);
  // 8 * 200 = 1600 calls.
  ASSERT_EQ(journal->calls.size(), std::size_t{kThreads * kCalls});
  EXPECT_EQ(journal->most_running, 1);
  // One worker thread ran everything, and each client's calls ran in the order it sent them.
  EXPECT_NE(journal->threads.front(), std::this_thread::get_id());
  for (const auto id : journal->threads) EXPECT_EQ(id, journal->threads.front());
  std::vector<int> next(kThreads, 0);
  for (const auto& call : journal->calls) {
    int t = 0;
    int k = 0;
    // Each call name is parsed back into client t and call k; next[t] is the k that client must
    // show next, so "t3-0" must come before "t3-1".
    ASSERT_EQ(std::sscanf(call.c_str(), "t%d-%d", &t, &k), 2);
    EXPECT_EQ(k, next[t]++) << call;
  }
}

TEST(ExcelWorker, QueuedCommandsRunInArrivalOrderAndTheBackendDiesOnTheWorkerThread) {
  auto journal = std::make_shared<Journal>();
  auto [startup_sender, startup_receiver] = make_channel<Outcome<void>>();
  auto [command_sender, command_receiver] = make_channel<ExcelCommand>();
  // The commands are queued before any worker exists.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(command_sender.send([i](ExcelBackend& backend) {
      (void)backend.list_sheets(std::nullopt, fmt::format("c{}", i));
    }));
  }
  { auto last_sender = std::move(command_sender); }
  std::thread worker(run_excel_worker, std::move(startup_sender), std::move(command_receiver),
                     recording_factory(journal));
  const auto worker_id = worker.get_id();
  worker.join();
  // Read after the join, so the report was waiting in the channel.
  EXPECT_TRUE(startup_receiver.receive().value());
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(fmt::format("c{}", i));
  EXPECT_EQ(journal->calls, expected);
  EXPECT_EQ(journal->destroyed.get_future().get(), worker_id);
}

TEST(ExcelWorker, BackendIsDestroyedOnTheWorkerThreadOnceTheLastHandleIsGone) {
  auto journal = std::make_shared<Journal>();
  auto destroyed = journal->destroyed.get_future();
  auto worker = start_excel_worker_with(recording_factory(journal));
  ASSERT_TRUE(worker) << worker.error();
  // A second handle to the same worker, which stays alive while any handle exists.
  auto second = std::make_optional(*worker);
  ASSERT_TRUE(worker->list_sheets(std::nullopt, "probe"));
  const auto worker_id = journal->threads.at(0);
  // Assigning a Failure drops the first handle.
  worker = Failure("released");
  // The copy still holds the worker, so no destruction within 50ms.
  EXPECT_EQ(destroyed.wait_for(50ms), std::future_status::timeout);
  EXPECT_TRUE(second->list_sheets(std::nullopt, "still served"));
  second.reset();
  ASSERT_EQ(destroyed.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(destroyed.get(), worker_id);
  EXPECT_NE(worker_id, std::this_thread::get_id());
}

TEST(ExcelWorker, AnExceptionFromTheBackendEndsTheWorkerNotTheProcess) {
  auto journal = std::make_shared<Journal>();
  auto destroyed = journal->destroyed.get_future();
  auto worker = start_excel_worker_with(recording_factory(journal));
  ASSERT_TRUE(worker) << worker.error();
  // The throw ends the worker during the command, so the reply channel closes; every later call
  // fails at sending, whatever the function.
  EXPECT_EQ(error_of(worker->list_sheets(std::nullopt, "throw")),
            "Failed to receive list_sheets response: receiving on a closed channel");
  EXPECT_EQ(error_of(worker->list_sheets(std::nullopt, "after")),
            "Failed to send list_sheets command: sending on a closed channel");
  EXPECT_EQ(error_of(worker->new_workbook(std::nullopt)),
            "Failed to send new_workbook command: sending on a closed channel");
  EXPECT_EQ(error_of(worker->list_sessions()),
            "Failed to send list_sessions command: sending on a closed channel");
  ASSERT_EQ(destroyed.wait_for(10s), std::future_status::ready);
  // Even after a throw, the backend dies on the worker thread.
  EXPECT_EQ(destroyed.get(), journal->threads.at(0));
}

std::vector<CellValue> read_values(const ExcelWorkerHandle& worker, std::string workbook,
                                   std::string range) {
  // One range of Sheet1 read as values, flattened row-major by first_range_values.
  return test::first_range_values(worker.read_sheet_slice(std::nullopt, std::move(workbook),
                                                         ReadSheetSliceKind::GetValues,
                                                         {{"Sheet1", {std::move(range)}}}));
}

TEST(ExcelWorkerClient, EveryClientFunctionReachesItsOperationWithItsArguments) {
  auto worker = start_excel_worker(false);
  ASSERT_TRUE(worker) << worker.error();
  const auto& excel = *worker;
  const std::string book = "Book1.xlsx";
  EXPECT_THAT(excel.list_sessions().value(), IsEmpty());
  EXPECT_EQ(excel.new_excel_session().value(), "session-1");
  EXPECT_EQ(excel.new_workbook("session-1").value(), book);
  EXPECT_EQ(error_of(excel.new_workbook("session-9")), "Unknown Excel session id 'session-9'");
  ASSERT_TRUE(excel.open_excel_file(std::nullopt, "C:\\data\\Data.xlsx"));
  EXPECT_THAT(excel.list_sessions().value(),
              ElementsAre(ExcelSessionInfo{"session-1", "mock", {book, "Data.xlsx"}}));

  ASSERT_TRUE(excel.create_sheets(std::nullopt, book, {"A", "B"}));
  ASSERT_TRUE(excel.modify_sheet(std::nullopt, book, "B", "Bee", 0));
  ASSERT_TRUE(excel.delete_sheet(std::nullopt, book, "A", false));
  auto sheets = excel.list_sheets(std::nullopt, book);
  ASSERT_TRUE(sheets) << sheets.error();
  ASSERT_EQ(sheets->size(), 2u);
  EXPECT_EQ((*sheets)[0].name, "Bee");
  // B was renamed Bee and A deleted, leaving Bee ahead of Sheet1.
  EXPECT_EQ((*sheets)[1].name, "Sheet1");

  const auto n = [](double v) { return CellValue::number(v); };
  const CellValue x = CellValue::text("x");
  const CellValue null = CellValue::null();
  ASSERT_TRUE(excel.edit_sheet(std::nullopt, book, "Sheet1", "A1", n(1)));
  ASSERT_TRUE(excel.set_range_values(std::nullopt, book, "Sheet1", "B1:C1", {{n(2), x}}));
  ASSERT_TRUE(excel.copy_range(std::nullopt, book, "Sheet1", "A2:C2", std::nullopt, "A1:C1"));
  ASSERT_TRUE(excel.cut_range(std::nullopt, book, "Sheet1", "A3:C3", "Sheet1", "A2:C2"));
  ASSERT_TRUE(excel.copy_between_sheets(std::nullopt, book, "Sheet1!A3:C3", "Data.xlsx",
                                        "Sheet1!A1:C1"));
  ASSERT_TRUE(excel.clear_range(std::nullopt, book, "Sheet1", "A1"));
  // Row 1 held 1, 2, x; the copy filled row 2 from it, the cut moved row 2 to row 3 leaving it
  // empty, and clearing A1 left row 1 as null, 2, x.
  EXPECT_EQ(read_values(excel, book, "A1:C3"),
            (std::vector<CellValue>{null, n(2), x, null, null, null, n(1), n(2), x}));
  // The between-sheets copy put row 3 into A1:C1 of Data.xlsx.
  EXPECT_EQ(read_values(excel, "Data.xlsx", "A1:C1"), (std::vector<CellValue>{n(1), n(2), x}));

  EXPECT_TRUE(excel.auto_fit(std::nullopt, book, "Sheet1", "A1:C3"));
  EXPECT_TRUE(excel.set_dimensions(std::nullopt, book, "Sheet1", "row", 1, 20.0));
  EXPECT_TRUE(excel.set_cell_styles(std::nullopt, book, "Sheet1", "A1", {}));
  EXPECT_TRUE(excel.conditional_format(std::nullopt, book, "Sheet1", ConditionalFormatDelete{0}));
  EXPECT_TRUE(excel.insert_delete(std::nullopt, book, "Sheet1", "A1", "insert"));
  EXPECT_EQ(error_of(excel.insert_delete(std::nullopt, book, "Sheet1", "A1", "insert_rows")),
            "unsupported insert_delete action");
  EXPECT_TRUE(excel.recalculate_workbook(std::nullopt, book));
  EXPECT_TRUE(excel.save_copy_as(std::nullopt, book, "C:\\out\\copy.xlsx"));
  EXPECT_TRUE(excel.manage_name(std::nullopt, book, "create", "Total", "=Sheet1!A1"));
  EXPECT_EQ(error_of(excel.manage_name(std::nullopt, book, "create", "Total", std::nullopt)),
            "refers_to is required for create/update");
  EXPECT_EQ(excel.get_calculation(std::nullopt).value(), -4105);
  ASSERT_TRUE(excel.set_calculation(std::nullopt, -4135));
  // The value just set is read back even through the session argument "active".
  EXPECT_EQ(excel.get_calculation("active").value(), -4135);
}

}  // namespace
}  // namespace kelvo
