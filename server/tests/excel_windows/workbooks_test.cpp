// Workbook and sheet operations of the COM backend against the stand-in Excel.

#include <filesystem>
#include <limits>

#include "excel_windows/backend_fixture.hpp"
#include "platform/excel/model.hpp"
#include "support/temp_folder.hpp"

namespace kelvo::testing {
namespace {

using excel_standin::Cell;
using excel_standin::Instance;

class Workbooks : public ComBackendTest {
 protected:
  void SetUp() override {
    ComBackendTest::SetUp();
    excel = session_with_book();
  }

  std::vector<std::string> sheet_names() {
    std::vector<std::string> names;
    for (const auto& sheet : excel->workbooks.at(0)->sheets) names.push_back(sheet->name);
    return names;
  }

  std::shared_ptr<Instance> excel;
};

TEST_F(Workbooks, ThreeSheetsCreatedRenamedMovedDeletedAndListed) {
  // Excel puts each new sheet before the active one, and the new sheet becomes active.
  ASSERT_TRUE(backend->create_sheets(std::nullopt, "Book1", {"Data", "Summary"}));
  // Data goes before Sheet1 and becomes active, then Summary goes before Data.
  EXPECT_EQ(sheet_names(), (std::vector<std::string>{"Summary", "Data", "Sheet1"}));
  // Each Add produces a default name, Sheet2 then Sheet3, which Name then replaces. The workbook
  // and its Worksheets collection are looked up once for the whole batch.
  EXPECT_EQ(described_calls(*excel),
            (std::vector<std::string>{
                "Application.Interactive()", "Application.Ready()", "Application.Workbooks()",
                "Workbooks.Item(BSTR:Book1)", "Workbook(Book1).Worksheets()",
                "Worksheets(Book1).Add()", "Worksheet(Sheet2).Name(BSTR:Data)",
                "Worksheets(Book1).Add()", "Worksheet(Sheet3).Name(BSTR:Summary)"}));

  ASSERT_TRUE(backend->modify_sheet(std::nullopt, "Book1", "Data", "Input", std::nullopt));
  ASSERT_TRUE(backend->modify_sheet(std::nullopt, "Book1", "Sheet1", std::nullopt, 0));
  // Renaming Data leaves Summary, Input, Sheet1; moving Sheet1 to position 0 then puts it before
  // Summary.
  EXPECT_EQ(sheet_names(), (std::vector<std::string>{"Sheet1", "Summary", "Input"}));
  // Deleted without force, leaving Sheet1 and Input.
  ASSERT_TRUE(backend->delete_sheet(std::nullopt, "Book1", "Summary", false));

  // put takes row then column, so the entries land in B2, C5 and C3 and the used range is B2:C5.
  auto& sheet1 = *excel->workbooks[0]->sheets[0];
  sheet1.put(2, 2, excel_standin::cell_from_entry("=1+1"));
  sheet1.put(5, 3, excel_standin::cell_from_entry("=B2*2"));
  sheet1.put(3, 3, excel_standin::cell_from_entry("7"));
  sheet1.format_conditions.push_back({{{4, 2, 4, 2}}});
  sheet1.format_conditions.push_back({{{20, 20, 20, 20}}});  // outside the used range
  // Sheet1 expects 2 and 1, matching its two formula entries and the single format condition
  // inside the used range, while the empty Input reports A1 and zeros. This call names the session
  // where the others pass none.
  EXPECT_EQ(backend->list_sheets("session-1", "Book1").value(),
            (std::vector<SheetSummary>{{"Sheet1", "B2:C5", 2, 1}, {"Input", "A1", 0, 0}}));
}

// The refused name differs from Sheet1 only in case. Add has already run for it, so that sheet
// stays under its default name Sheet3, before One, and Two is never tried.
TEST_F(Workbooks, CreateSheetsStopsAtTheFirstRefusedName) {
  EXPECT_EQ(error_of(backend->create_sheets(std::nullopt, "Book1", {"One", "sheet1", "Two"})),
            "The sheet name 'sheet1' is already taken (0x80020009)");
  EXPECT_EQ(sheet_names(), (std::vector<std::string>{"Sheet3", "One", "Sheet1"}));
  // An empty list succeeds with nothing to add.
  EXPECT_TRUE(backend->create_sheets(std::nullopt, "Book1", {}));
  // An unknown workbook fails on the lookup with Invalid index.
  EXPECT_EQ(error_of(backend->create_sheets(std::nullopt, "Nope", {"X"})),
            "Invalid index. (0x8002000B)");
}

// One modify_sheet call on a fresh A, B, C workbook: error holds the expected message or is empty,
// and order holds the expected names afterwards.
struct MoveCase {
  std::string sheet;
  std::optional<std::string> new_name;
  std::optional<std::int32_t> position;
  std::string error;  // empty for success
  std::vector<std::string> order;
};

// position counts from 0 over the current order, the moved sheet included, and the sheet goes
// before the one found there. So A at 2 goes before C, giving B, A, C, while A at 1 goes before B
// and nothing moves. Positions 3 and -1 fail with Invalid index, yet the rename to Bee done before
// the move stays. A refused rename stops the move entirely, and INT32_MAX fails with a separate
// message.
TEST_F(Workbooks, ModifySheetMovesBeforeTheSheetAtThePosition) {
  const std::vector<MoveCase> cases = {
      {"C", std::nullopt, 0, "", {"C", "A", "B"}},
      {"A", std::nullopt, 2, "", {"B", "A", "C"}},
      {"A", std::nullopt, 1, "", {"A", "B", "C"}},
      {"B", std::nullopt, 3, "Invalid index. (0x8002000B)", {"A", "B", "C"}},
      {"B", std::nullopt, -1, "Invalid index. (0x8002000B)", {"A", "B", "C"}},
      {"B", "Bee", 3, "Invalid index. (0x8002000B)", {"A", "Bee", "C"}},
      {"B", std::nullopt, std::numeric_limits<std::int32_t>::max(),
       "position is out of range (0x80004005)", {"A", "B", "C"}},
      {"B", "C", 0, "The sheet name 'C' is already taken (0x80020009)", {"A", "B", "C"}},
      {"B", std::nullopt, std::nullopt, "", {"A", "B", "C"}},
      {"D", std::nullopt, std::nullopt, "Invalid index. (0x8002000B)", {"A", "B", "C"}},
  };
  for (const auto& c : cases) {
    // -99 marks a case without a position in the trace.
    SCOPED_TRACE(fmt::format("{} -> {}", c.sheet, c.position.value_or(-99)));
    auto& book = *excel->workbooks[0];
    // Sheets are rebuilt for each case, so a move in one case cannot affect the next.
    book.sheets.clear();
    for (const char* name : {"A", "B", "C"}) {
      book.sheets.push_back(std::make_shared<excel_standin::Sheet>());
      book.sheets.back()->name = name;
    }
    // The view points into c.new_name, which outlives the call.
    const std::optional<std::string_view> new_name =
        c.new_name ? std::optional<std::string_view>(*c.new_name) : std::nullopt;
    const auto done = backend->modify_sheet(std::nullopt, "Book1", c.sheet, new_name, c.position);
    // An empty string stands for success, matching the empty error field.
    EXPECT_EQ(done ? std::string() : done.error(), c.error);
    EXPECT_EQ(sheet_names(), c.order);
  }
}

// display_alerts is false before the call and true after it. So force turns alerts on at the end
// rather than restoring the earlier value, even when Delete fails on the last visible sheet.
TEST_F(Workbooks, DeleteSheetWithForceSilencesAlertsAndAlwaysTurnsThemBackOn) {
  excel->display_alerts = false;
  EXPECT_EQ(error_of(backend->delete_sheet(std::nullopt, "Book1", "Sheet1", true)),
            "A workbook must contain at least one visible worksheet. (0x80020009)");
  EXPECT_TRUE(excel->display_alerts);
  const auto calls = described_calls(*excel);
  // The last three journal entries fix the order: alerts off, Delete, alerts on.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()), (std::vector<std::string>{"Application.DisplayAlerts(BOOL:false)",
                                            "Worksheet(Sheet1).Delete()",
                                            "Application.DisplayAlerts(BOOL:true)"}));

  // A second sheet lets the deletion succeed, and the journal is cleared so only this call's
  // entries are checked.
  ASSERT_TRUE(backend->create_sheets(std::nullopt, "Book1", {"Extra"}));
  excel->journal.clear();
  excel->display_alerts = false;
  ASSERT_TRUE(backend->delete_sheet(std::nullopt, "Book1", "Sheet1", false));
  // Extra was added before Sheet1, so only it remains.
  EXPECT_EQ(sheet_names(), std::vector<std::string>{"Extra"});
  EXPECT_FALSE(excel->display_alerts);  // untouched without force
  for (const auto& call : calls_of(*excel)) EXPECT_NE(call, "Application.DisplayAlerts");
}

TEST_F(Workbooks, NewWorkbookIsNamedByExcelShownAndActive) {
  excel->visible = false;
  excel->window_state = -4140;
  EXPECT_EQ(backend->new_workbook("session-1").value_or(""), "Book2");
  EXPECT_TRUE(excel->visible);
  EXPECT_EQ(excel->window_state, -4143);
  EXPECT_EQ(excel->active_workbook, 1u);
  // A failed open adds no workbook.
  EXPECT_EQ(error_of(backend->open_excel_file(std::nullopt, "/nonexistent/x.json")),
            "Cannot open '/nonexistent/x.json': no such file (0x80020009)");
  EXPECT_EQ(excel->workbooks.size(), 2u);
}

// save_copy_as writes a copy without renaming or rebinding Book1, whose path stays empty.
TEST_F(Workbooks, SaveCopyKeepsTheWorkbookAndOpensAgainUnderItsFileName) {
  const kelvo::test::TempFolder scratch;
  const auto path = scratch.file("kelvo_com_copy.json");
  excel->workbooks[0]->sheets[0]->put(1, 1, excel_standin::cell_from_entry("42"));
  ASSERT_TRUE(backend->save_copy_as(std::nullopt, "Book1", path));
  EXPECT_EQ(excel->workbooks[0]->name, "Book1");
  EXPECT_EQ(excel->workbooks[0]->path, "");
  // Activation is reset first, so index 1 afterwards shows that open_excel_file made the opened
  // book active.
  excel->active_workbook = 0;
  ASSERT_TRUE(backend->open_excel_file(std::nullopt, path));
  ASSERT_EQ(excel->workbooks.size(), 2u);
  // The opened book is named by its file name, and the check below shows A1 came through the copy.
  EXPECT_EQ(excel->workbooks[1]->name, std::filesystem::path(path).filename().string());
  EXPECT_EQ(excel->active_workbook, 1u);
  EXPECT_NE(excel->workbooks[1]->sheets[0]->find(1, 1), nullptr);

  // Saving to the scratch folder's own path fails with this message.
  const auto folder = scratch.path().string();
  EXPECT_EQ(error_of(backend->save_copy_as(std::nullopt, "Book1", folder)),
            fmt::format("Cannot save '{}': the file cannot be written (0x80020009)", folder));
}

// The mode starts at -4105, takes -4135 and reads it back through the named session, while 7 is
// refused with its value in the message.
TEST_F(Workbooks, CalculationModeRoundTripsAndRecalculationIgnoresTheName) {
  EXPECT_EQ(backend->get_calculation(std::nullopt).value(), -4105);
  ASSERT_TRUE(backend->set_calculation(std::nullopt, -4135));
  EXPECT_EQ(backend->get_calculation("session-1").value(), -4135);
  EXPECT_EQ(error_of(backend->set_calculation(std::nullopt, 7)),
            "The value 7 is not accepted (0x80020009)");
  // With the journal cleared, recalculate_workbook succeeds for a name that is not open and ends
  // in Application.Calculate, so the workbook name plays no part.
  excel->journal.clear();
  ASSERT_TRUE(backend->recalculate_workbook(std::nullopt, "Not open.xlsx"));
  EXPECT_EQ(calls_of(*excel).back(), "Application.Calculate");
}

// get_calculation and the counts read numbers this way: VT_I4 or VT_R8 only.
TEST_F(Workbooks, NumericReadsRefuseOtherVariantTypes) {
  // vt=8 is VT_BSTR, the string variant Name yields, so read_i32 refuses it instead of converting
  // text.
  auto workbook = excel_windows::get_workbook(
      backend->resolve_session_application(std::nullopt).value().get(), "Book1");
  ASSERT_TRUE(workbook);
  EXPECT_EQ(excel_windows::read_i32(workbook->get(), "Name").error().text(),
            "Expected numeric variant, got vt=8 (0x80004005)");
  auto sheet = excel_windows::get_worksheet(workbook->get(), "Sheet1").value();
  // Rows takes the row number as a VT_I4 argument; RowHeight of row 2 then reads as 15 through
  // read_i32.
  auto row = excel_windows::call_dispatch_method(sheet.get(), "Rows",
                                                 {excel_windows::variant_i4(2)});
  ASSERT_TRUE(row);
  EXPECT_EQ(excel_windows::read_i32(row->get(), "RowHeight").value(), 15);
}


}  // namespace
}  // namespace kelvo::testing
