#pragma once

// A COM backend over the stand-in Excel with a manual clock and captured progress lines; every
// test must give back every COM object, BSTR and SAFEARRAY it caused to be made.

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "lib/excel_windows/windows_excel_backend.hpp"
#include "ole/leak_check.hpp"
#include "platform/excel/excel.hpp"

namespace kelvo::testing {

template <typename T>
std::string error_of(const Outcome<T>& outcome) {
  return outcome ? std::string("<success>") : outcome.error();
}

class ComBackendTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    LeakCheckedTest::SetUp();
    make_backend();
  }
  void TearDown() override {
    backend.reset();
    instances.clear();
    LeakCheckedTest::TearDown();
  }

  void make_backend() {
    backend.reset();
    excel_windows::BackendOptions options;
    options.clock = clock.wait_clock();
    options.progress = [this](std::string_view line) { lines.emplace_back(line); };
    options.max_cells_per_write = max_cells_per_write;
    auto created = excel_windows::WindowsExcelBackend::create(std::move(options));
    ASSERT_TRUE(created) << created.error();
    backend = std::move(*created);
  }

  // A new managed session and the Excel behind it.
  std::shared_ptr<excel_standin::Instance> new_session() {
    auto id = backend->new_excel_session();
    EXPECT_TRUE(id) << error_of(id);
    instances.push_back(excel_standin::last_created_instance());
    return instances.back();
  }

  // A managed session with one workbook "Book1" whose sheet is "Sheet1"; progress lines and
  // the journal are cleared afterwards.
  std::shared_ptr<excel_standin::Instance> session_with_book() {
    auto excel = new_session();
    EXPECT_EQ(backend->new_workbook(std::nullopt).value_or(""), "Book1");
    excel->journal.clear();
    lines.clear();
    return excel;
  }

  excel_standin::ManualClock clock;
  std::uint64_t max_cells_per_write = excel_windows::kMaxCellsPerWrite;
  std::vector<std::string> lines;
  std::unique_ptr<excel_windows::WindowsExcelBackend> backend;
  std::vector<std::shared_ptr<excel_standin::Instance>> instances;
};

// A backend test that starts with session_with_book() and keeps its Excel and its sheet.
class BookTest : public ComBackendTest {
 protected:
  void SetUp() override {
    ComBackendTest::SetUp();
    open_book();
  }
  void open_book() {
    excel = session_with_book();
    sheet = excel->workbooks.at(0)->sheets.at(0);
  }

  std::shared_ptr<excel_standin::Instance> excel;
  std::shared_ptr<excel_standin::Sheet> sheet;
};

// "Object.Member" of each journal entry, in order.
inline std::vector<std::string> calls_of(const excel_standin::Instance& excel) {
  std::vector<std::string> out;
  for (const auto& entry : excel.journal) out.push_back(entry.object + "." + entry.member);
  return out;
}

// "Object.Member(arguments)" of each journal entry, in order.
inline std::vector<std::string> described_calls(const excel_standin::Instance& excel) {
  std::vector<std::string> out;
  for (const auto& entry : excel.journal) {
    out.push_back(fmt::format("{}.{}({})", entry.object, entry.member,
                              fmt::join(entry.arguments, ",")));
  }
  return out;
}

}  // namespace kelvo::testing
