/*
 * Test doubles for the script runner tests. CalculationRecorder is a MockExcelBackend that logs
 * every calculation get and set into a shared CalculationJournal and fails them on request.
 * ScriptRunnerTest starts a worker whose backend factory builds such a recorder over the fixture's
 * journal. Tests set journal fields before calling run and read seen() afterwards.
 */
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "excel_worker.hpp"
#include "lib/excel_mock/mock_excel_backend.hpp"
#include "mcp/process_files_with_script/script_runner.hpp"

namespace kelvo::test {

// The calculation-mode commands a CalculationRecorder saw, in order, and the failures it
// should give.
struct CalculationJournal {
  // Taken by every recorder call and by seen(), so the test and the backend never touch calls or
  // mode at the same time.
  std::mutex mutex;
  std::vector<std::string> calls;
  CalculationMode mode = -4105;
  std::optional<std::string> get_failure;
  std::optional<std::string> set_failure;
  bool fail_only_restore = false;  // set_failure then spares the switch to manual

  // Returns a copy made under the lock, so the test compares a snapshot rather than the live
  // vector.
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

class CalculationRecorder : public MockExcelBackend {
 public:
  explicit CalculationRecorder(std::shared_ptr<CalculationJournal> journal)
      : journal_(std::move(journal)) {}

  Outcome<CalculationMode> get_calculation(SessionId session_id) override {
    std::lock_guard lock(journal_->mutex);
    journal_->calls.push_back(fmt::format("get {}", session_id.value_or("-")));
    // The call is logged before the failure check, so a failing get still shows in seen().
    if (journal_->get_failure) return Failure(*journal_->get_failure);
    return journal_->mode;
  }

  Outcome<void> set_calculation(SessionId session_id, CalculationMode mode) override {
    std::lock_guard lock(journal_->mutex);
    journal_->calls.push_back(fmt::format("set {} {}", session_id.value_or("-"), mode));
    // With fail_only_restore, a set to -4135 goes through and any other value fails. A failed set
    // leaves mode unchanged.
    if (journal_->set_failure && !(journal_->fail_only_restore && mode == -4135)) {
      return Failure(*journal_->set_failure);
    }
    journal_->mode = mode;
    return {};
  }

 private:
  std::shared_ptr<CalculationJournal> journal_;
};

// A worker over a CalculationRecorder, and a runner call with short limits.
class ScriptRunnerTest : public ::testing::Test {
 protected:
  static constexpr const char* kSession = "session-7";

  void SetUp() override {
    // The lambda holds its own copy of the journal pointer, so every recorder it builds shares the
    // fixture's journal.
    auto worker = start_excel_worker_with([journal = journal_]()
                                              -> Outcome<std::unique_ptr<ExcelBackend>> {
      return std::make_unique<CalculationRecorder>(journal);
    });
    ASSERT_TRUE(worker) << worker.error();
    worker_ = std::make_shared<const ExcelWorkerHandle>(std::move(*worker));
  }

  Outcome<std::string> run(std::string script, std::vector<std::string> files = {}) {
    return mcp::process_files_with_script::run_process_files_script(
        worker_, {std::move(files), std::move(script), kSession, "Book1.xlsx"}, limits_);
  }

  // The text of either outcome, errors as they would reach the client.
  std::string text_of(const Outcome<std::string>& outcome) {
    return outcome ? *outcome : outcome.error();
  }

  std::shared_ptr<CalculationJournal> journal_ = std::make_shared<CalculationJournal>();
  std::shared_ptr<const ExcelWorkerHandle> worker_;
  // 32 << 20 bytes is 32 MiB. The expected error texts quote these limits as "32 MiB" and "0.3
  // seconds".
  mcp::process_files_with_script::ScriptLimits limits_{
      .heap_bytes = std::size_t{32} << 20,
      .time_limit = std::chrono::milliseconds(300),
  };
};

}  // namespace kelvo::test
