/*
 * Tests the bookkeeping of the in-memory Excel backend: sessions, workbook naming, sheet lists and
 * summaries, defined names, operations that only validate, the calculation mode and the backend
 * factory. Each test builds its own backend, so no state carries over between tests. Session ids
 * are handed out in sequence. An absent id and the literal "active" both pass the session check.
 * Workbooks are visible from every session, and the calculation mode is one shared value. Workbook
 * names come from a shared counter or from the final component of an opened path.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "excel_test_support.hpp"
#include "lib/excel_mock/mock_excel_backend.hpp"

namespace kelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using test::error_of;

// Returns sheet names in list order. On failure it records a non-fatal failure and returns an
// empty vector through value_or.
std::vector<std::string> sheet_names(MockExcelBackend& backend, std::string_view workbook) {
  auto summaries = backend.list_sheets(std::nullopt, workbook);
  EXPECT_TRUE(summaries) << error_of(summaries);
  std::vector<std::string> names;
  for (const auto& summary : summaries.value_or(std::vector<SheetSummary>{})) {
    names.push_back(summary.name);
  }
  return names;
}

// A fresh backend reports -4105 as its calculation mode. Session ids count up from session-1.
// Workbook numbers are shared across sessions, so a workbook created in session-2 after Book1 is
// Book2.
TEST(MockSessions, FreshBackendHasNoSessionsAndAutomaticCalculation) {
  MockExcelBackend backend;
  EXPECT_THAT(backend.list_sessions().value(), IsEmpty());
  EXPECT_EQ(backend.get_calculation(std::nullopt).value(), -4105);
  EXPECT_EQ(backend.new_excel_session().value(), "session-1");
  EXPECT_EQ(backend.new_excel_session().value(), "session-2");
  EXPECT_EQ(backend.new_workbook(std::nullopt).value(), "Book1.xlsx");
  EXPECT_EQ(backend.new_workbook("session-2").value(), "Book2.xlsx");
}

// "active" is accepted as a session id, but only handed-out ids are listed. Each listed session
// shows the same workbook list because workbooks belong to the backend, not to a session.
TEST(MockSessions, EverySessionListsEveryWorkbookAndActiveIsNotListed) {
  MockExcelBackend backend;
  ASSERT_TRUE(backend.new_excel_session());
  ASSERT_TRUE(backend.new_excel_session());
  ASSERT_TRUE(backend.new_workbook("active"));
  const std::vector<std::string> books{"Book1.xlsx"};
  EXPECT_THAT(backend.list_sessions().value(),
              ElementsAre(ExcelSessionInfo{"session-1", "mock", books},
                          ExcelSessionInfo{"session-2", "mock", books}));
}

// Ids must match exactly: "Active", an id never handed out and the empty string are all refused.
TEST(MockSessions, SessionCheckAcceptsAbsentActiveAndHandedOutIdsOnly) {
  struct Case {
    std::optional<std::string_view> id;
    bool accepted;
  };
  const Case cases[] = {
      {std::nullopt, true}, {"active", true},     {"session-1", true},
      {"Active", false},    {"session-9", false}, {"", false},
  };
  MockExcelBackend backend;
  ASSERT_TRUE(backend.new_excel_session());
  for (const auto& c : cases) {
    const std::string shown(c.id.value_or("<absent>"));
    const auto outcome = backend.get_calculation(c.id);
    if (c.accepted) {
      EXPECT_TRUE(outcome) << shown << ": " << error_of(outcome);
    } else {
      // Every refused case carries an id, so *c.id always has a value here.
      EXPECT_EQ(error_of(outcome), fmt::format("Unknown Excel session id '{}'", *c.id)) << shown;
    }
  }
}

// The session check runs before every other check. With a bad id, even arguments that would
// otherwise fail or be ignored yield only the session error.
TEST(MockSessions, EveryOperationWithASessionIdChecksIt) {
  MockExcelBackend backend;
  ASSERT_TRUE(backend.new_workbook(std::nullopt));
  const SessionId bad = "session-7";
  const std::string expected = "Unknown Excel session id 'session-7'";
  EXPECT_EQ(error_of(backend.new_workbook(bad)), expected);
  EXPECT_EQ(error_of(backend.open_excel_file(bad, "a.xlsx")), expected);
  EXPECT_EQ(error_of(backend.list_sheets(bad, "Book1.xlsx")), expected);
  EXPECT_EQ(error_of(backend.create_sheets(bad, "Book1.xlsx", {"X"})), expected);
  EXPECT_EQ(error_of(backend.modify_sheet(bad, "Book1.xlsx", "Sheet1", "X", std::nullopt)),
            expected);
  EXPECT_EQ(error_of(backend.delete_sheet(bad, "Book1.xlsx", "Sheet1", true)), expected);
  EXPECT_EQ(error_of(backend.manage_name(bad, "Book1.xlsx", "delete", "n", std::nullopt)),
            expected);
  EXPECT_EQ(error_of(backend.insert_delete(bad, "Book1.xlsx", "Sheet1", "A1", "insert")),
            expected);
  EXPECT_EQ(error_of(backend.set_dimensions(bad, "Book1.xlsx", "Sheet1", "row", 1, 2.0)),
            expected);
  EXPECT_EQ(error_of(backend.set_calculation(bad, -4135)), expected);
  EXPECT_EQ(error_of(backend.recalculate_workbook(bad, "Book1.xlsx")), expected);
  EXPECT_EQ(error_of(backend.save_workbook(bad, "Book1.xlsx")), expected);
  EXPECT_EQ(error_of(backend.save_copy_as(bad, "Book1.xlsx", "x.xlsx")), expected);
  EXPECT_EQ(error_of(backend.auto_fit(bad, "Book1.xlsx", "Sheet1", std::nullopt)), expected);
  EXPECT_EQ(error_of(backend.set_cell_styles(bad, "Book1.xlsx", "Sheet1", "A1", {})), expected);
  EXPECT_EQ(error_of(backend.conditional_format(bad, "Book1.xlsx", "Sheet1",
                                                ConditionalFormatDelete{0})),
            expected);
  EXPECT_EQ(error_of(backend.edit_sheet(bad, "Book1.xlsx", "Sheet1", "A1", CellValue::number(1))),
            expected);
  EXPECT_EQ(error_of(backend.set_range_values(bad, "Book1.xlsx", "Sheet1", "A1",
                                              {{CellValue::number(1)}})),
            expected);
  EXPECT_EQ(error_of(backend.copy_range(bad, "Book1.xlsx", "Sheet1", "B1", std::nullopt, "A1")),
            expected);
  EXPECT_EQ(error_of(backend.cut_range(bad, "Book1.xlsx", "Sheet1", "B1", std::nullopt, "A1")),
            expected);
  EXPECT_EQ(error_of(backend.copy_between_sheets(bad, "Book1.xlsx", "Sheet1!A1", "Book1.xlsx",
                                                 "Sheet1!B1")),
            expected);
  EXPECT_EQ(error_of(backend.clear_range(bad, "Book1.xlsx", "Sheet1", "A1")), expected);
  EXPECT_EQ(error_of(backend.read_sheet_slice(bad, "Book1.xlsx", ReadSheetSliceKind::GetValues,
                                              {})),
            expected);
}

// A refused session does not use up a workbook number, so the next new workbook is still Book1.
TEST(MockWorkbooks, FailedSessionCheckUsesNoWorkbookNumber) {
  MockExcelBackend backend;
  EXPECT_EQ(error_of(backend.new_workbook("session-9")), "Unknown Excel session id 'session-9'");
  EXPECT_EQ(backend.new_workbook(std::nullopt).value(), "Book1.xlsx");
}

// Opening a file named Book1.xlsx takes that name, so new_workbook moves on to Book2. The opened
// workbook keeps its own cells, A1:A1 after the write, and the counter continues to Book3.
TEST(MockWorkbooks, NewWorkbookSkipsTheNameOfAnOpenedWorkbook) {
  MockExcelBackend backend;
  ASSERT_TRUE(backend.open_excel_file(std::nullopt, "C:\\files\\Book1.xlsx"));
  ASSERT_TRUE(backend.edit_sheet(std::nullopt, "Book1.xlsx", "Sheet1", "A1", CellValue::number(5)));
  EXPECT_EQ(backend.new_workbook(std::nullopt).value(), "Book2.xlsx");
  EXPECT_EQ(backend.list_sheets(std::nullopt, "Book1.xlsx").value().front().cell_range, "A1:A1");
  EXPECT_EQ(backend.new_workbook(std::nullopt).value(), "Book3.xlsx");
}

// Both slash kinds separate components. Trailing separators and "." components are dropped, a
// drive prefix such as "C:" is stripped, and a UNC server and share are not taken as a file name.
// When no name remains, as with "" or a path ending in "..", the workbook is called opened.xlsx.
TEST(MockWorkbooks, OpenedWorkbookIsNamedAfterTheFinalPathComponent) {
  struct Case {
    std::string_view path;
    std::string_view name;
  };
  const Case cases[] = {
      {"C:\\reports\\Q3.xlsx", "Q3.xlsx"},
      {"C:/data/Q3.xlsx/", "Q3.xlsx"},
      {"C:\\data\\.\\Q3.xlsx\\.", "Q3.xlsx"},
      {"relative/dir\\Mixed.xlsx", "Mixed.xlsx"},
      {"C:Drive.xlsx", "Drive.xlsx"},
      {"\\\\server\\share\\Unc.xlsx", "Unc.xlsx"},
      {"//server/share/dir/Unc2.xlsx", "Unc2.xlsx"},
      {"Plain.xlsx", "Plain.xlsx"},
      {"", "opened.xlsx"},
      {"C:", "opened.xlsx"},
      {"C:\\", "opened.xlsx"},
      {"\\\\server\\share", "opened.xlsx"},
      {"\\\\server\\share\\", "opened.xlsx"},
      {"C:\\data\\..", "opened.xlsx"},
      {".", "opened.xlsx"},
      {"/", "opened.xlsx"},
  };
  for (const auto& c : cases) {
    MockExcelBackend backend;
    // A session is created so that list_sessions has an entry whose workbook list shows the opened
    // name.
    ASSERT_TRUE(backend.new_excel_session());
    ASSERT_TRUE(backend.open_excel_file(std::nullopt, c.path)) << c.path;
    EXPECT_THAT(backend.list_sessions().value().front().workbook_names,
                ElementsAre(std::string(c.name)))
        << c.path;
  }
}

// A second open that resolves to the same name Q3.xlsx, even from another directory, finds the
// existing workbook, so B2 survives.
TEST(MockWorkbooks, OpeningAgainKeepsTheCells) {
  MockExcelBackend backend;
  ASSERT_TRUE(backend.open_excel_file(std::nullopt, "C:\\reports\\Q3.xlsx"));
  EXPECT_THAT(sheet_names(backend, "Q3.xlsx"), ElementsAre("Sheet1"));
  ASSERT_TRUE(backend.edit_sheet(std::nullopt, "Q3.xlsx", "Sheet1", "B2", CellValue::text("x")));
  ASSERT_TRUE(backend.open_excel_file(std::nullopt, "D:/other/Q3.xlsx"));
  EXPECT_EQ(backend.list_sheets(std::nullopt, "Q3.xlsx").value().front().cell_range, "B2:B2");
}

// Workbook and sheet names are matched case-sensitively. An error does not leave the backend
// unusable.
TEST(MockWorkbooks, LookupsCompareNamesExactly) {
  MockExcelBackend backend;
  ASSERT_TRUE(backend.new_workbook(std::nullopt));
  EXPECT_EQ(error_of(backend.list_sheets(std::nullopt, "book1.xlsx")),
            "Unknown workbook 'book1.xlsx'");
  EXPECT_EQ(error_of(backend.recalculate_workbook(std::nullopt, "Nope.xlsx")),
            "Unknown workbook 'Nope.xlsx'");
  EXPECT_EQ(error_of(backend.auto_fit(std::nullopt, "Book1.xlsx", "sheet1", std::nullopt)),
            "Unknown sheet 'sheet1'");
  // A failed operation leaves the backend usable.
  EXPECT_TRUE(backend.list_sheets(std::nullopt, "Book1.xlsx"));
}

// A summary holds the name, the bounding range of non-null cells, a formula count and a further
// counter. An empty sheet reports "A1" and a single cell "A1:A1". Null writes such as Z99 do not
// widen the bounds. A3 and C1 give A1:C3, and the "=SUM" text counts as one formula.
TEST(MockSheets, SummaryIsTheBoundingRectangleOfNonEmptyCells) {
  MockExcelBackend backend;
  ASSERT_TRUE(backend.new_workbook(std::nullopt));
  EXPECT_THAT(backend.list_sheets(std::nullopt, "Book1.xlsx").value(),
              ElementsAre(SheetSummary{"Sheet1", "A1", 0, 0}));
  ASSERT_TRUE(backend.edit_sheet(std::nullopt, "Book1.xlsx", "Sheet1", "A3", CellValue::number(1)));
  ASSERT_TRUE(backend.edit_sheet(std::nullopt, "Book1.xlsx", "Sheet1", "C1",
                                 CellValue::text("=SUM(A1:A2)")));
  ASSERT_TRUE(backend.edit_sheet(std::nullopt, "Book1.xlsx", "Sheet1", "Z99", CellValue::null()));
  ASSERT_TRUE(backend.create_sheets(std::nullopt, "Book1.xlsx", {"Nulls"}));
  ASSERT_TRUE(backend.edit_sheet(std::nullopt, "Book1.xlsx", "Nulls", "D4", CellValue::null()));
  EXPECT_THAT(backend.list_sheets(std::nullopt, "Book1.xlsx").value(),
              ElementsAre(SheetSummary{"Sheet1", "A1:C3", 1, 0}, SheetSummary{"Nulls", "A1", 0, 0}));
}

// Names are added one by one, so A and B remain after the repeated A fails. Duplicates within a
// single call are also detected. An empty list succeeds.
TEST(MockSheets, CreateSheetsKeepsEarlierNamesWhenOneExists) {
  MockExcelBackend backend;
  ASSERT_TRUE(backend.new_workbook(std::nullopt));
  EXPECT_EQ(error_of(backend.create_sheets(std::nullopt, "Book1.xlsx", {"A", "B", "A"})),
            "Sheet 'A' already exists");
  EXPECT_THAT(sheet_names(backend, "Book1.xlsx"), ElementsAre("Sheet1", "A", "B"));
  EXPECT_TRUE(backend.create_sheets(std::nullopt, "Book1.xlsx", {}));
}

// Positions are zero-based, and a position past the end moves the sheet last (99 puts S1 third). A
// negative position is refused after a requested rename has been applied, so X stays. Renaming to
// any existing name, including the sheet's own, is refused, but names differing only in case count
// as distinct. Giving neither argument changes nothing.
TEST(MockSheets, ModifySheetRenamesAndMoves) {
  struct Case {
    std::string_view sheet;
    std::optional<std::string_view> new_name;
    std::optional<std::int32_t> new_position;
    std::string_view error;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"S3", std::nullopt, 0, "", {"S3", "S1", "S2"}},
      {"S1", std::nullopt, 99, "", {"S2", "S3", "S1"}},
      {"S2", std::nullopt, 1, "", {"S1", "S2", "S3"}},
      {"S1", std::nullopt, -1, "Invalid new_position '-1'", {"S1", "S2", "S3"}},
      {"S2", "X", -1, "Invalid new_position '-1'", {"S1", "X", "S3"}},
      {"S2", "X", 0, "", {"X", "S1", "S3"}},
      {"S1", "S1", std::nullopt, "Sheet 'S1' already exists", {"S1", "S2", "S3"}},
      {"S1", "S3", std::nullopt, "Sheet 'S3' already exists", {"S1", "S2", "S3"}},
      {"S1", "s1", std::nullopt, "", {"s1", "S2", "S3"}},
      {"S1", std::nullopt, std::nullopt, "", {"S1", "S2", "S3"}},
      {"S9", "X", 0, "Unknown sheet 'S9'", {"S1", "S2", "S3"}},
  };
  for (const auto& c : cases) {
    MockExcelBackend backend;
    ASSERT_TRUE(backend.new_workbook(std::nullopt));
    ASSERT_TRUE(backend.create_sheets(std::nullopt, "Book1.xlsx", {"S1", "S2", "S3"}));
    // Removing the default sheet leaves S1, S2 and S3 at positions 0 to 2.
    ASSERT_TRUE(backend.delete_sheet(std::nullopt, "Book1.xlsx", "Sheet1", false));
    // S9 does not exist, so that case writes its marker cell to S1 instead.
    ASSERT_TRUE(backend.edit_sheet(std::nullopt, "Book1.xlsx", c.sheet == "S9" ? "S1" : c.sheet,
                                   "B2", CellValue::number(3)));
    const auto outcome =
        backend.modify_sheet(std::nullopt, "Book1.xlsx", c.sheet, c.new_name, c.new_position);
    EXPECT_EQ(outcome ? "" : outcome.error(), c.error) << c.sheet;
    EXPECT_EQ(sheet_names(backend, "Book1.xlsx"), c.order) << c.sheet;
    // The renamed sheet's B2 is read through GetValues, whose result is variant index 2.
    if (c.new_name && c.error.empty()) {
      // The renamed sheet keeps its cells.
      auto read = backend.read_sheet_slice(std::nullopt, "Book1.xlsx", ReadSheetSliceKind::GetValues,
                                           {{std::string(*c.new_name), {"B2"}}});
      ASSERT_TRUE(read) << error_of(read);
      EXPECT_EQ(std::get<2>(*read).sheets[0].ranges[0].cells[0].value, CellValue::number(3));
    }
  }
}

// The force flag makes no difference to the unknown-sheet error. Deleting the only sheet is
// allowed and leaves an empty list.
TEST(MockSheets, DeleteSheetIgnoresForceAndMayLeaveNoSheet) {
  MockExcelBackend backend;
  ASSERT_TRUE(backend.new_workbook(std::nullopt));
  EXPECT_EQ(error_of(backend.delete_sheet(std::nullopt, "Book1.xlsx", "Other", true)),
            "Unknown sheet 'Other'");
  EXPECT_EQ(error_of(backend.delete_sheet(std::nullopt, "Book1.xlsx", "Other", false)),
            "Unknown sheet 'Other'");
  EXPECT_TRUE(backend.delete_sheet(std::nullopt, "Book1.xlsx", "Sheet1", false));
  EXPECT_THAT(backend.list_sheets(std::nullopt, "Book1.xlsx").value(), IsEmpty());
  // The name is free again and the new sheet starts without cells.
  ASSERT_TRUE(backend.create_sheets(std::nullopt, "Book1.xlsx", {"Sheet1"}));
  EXPECT_EQ(backend.list_sheets(std::nullopt, "Book1.xlsx").value().front().cell_range, "A1");
}

// Actions are matched exactly in lowercase. create and update need refers_to, while delete does
// not. The second delete of Total also succeeds, so deleting a name that is no longer there is not
// an error.
TEST(MockNames, ManageNameChecksActionAndRefersTo) {
  struct Case {
    std::string_view action;
    std::optional<std::string_view> refers_to;
    std::string_view error;
  };
  const Case cases[] = {
      {"create", "=Sheet1!A1", ""},
      {"update", "=Sheet1!B1", ""},
      {"update", std::nullopt, "refers_to is required for create/update"},
      {"create", std::nullopt, "refers_to is required for create/update"},
      {"delete", std::nullopt, ""},
      {"delete", std::nullopt, ""},
      {"Create", "=A1", "action must be create, update, or delete"},
      {"rename", std::nullopt, "action must be create, update, or delete"},
  };
  MockExcelBackend backend;
  ASSERT_TRUE(backend.new_workbook(std::nullopt));
  for (const auto& c : cases) {
    const auto outcome = backend.manage_name(std::nullopt, "Book1.xlsx", c.action, "Total",
                                             c.refers_to);
    EXPECT_EQ(outcome ? "" : outcome.error(), c.error) << c.action;
  }
  // The workbook lookup happens before the action check, so "bogus" never produces the action
  // error.
  EXPECT_EQ(error_of(backend.manage_name(std::nullopt, "Nope", "bogus", "n", std::nullopt)),
            "Unknown workbook 'Nope'");
}

// In insert_delete the sheet is checked before the action and the range is not parsed. In
// set_dimensions the dimension word is checked before the workbook, and negative indexes and sizes
// pass. save_copy_as succeeds even for a directory that does not exist. auto_fit and
// set_cell_styles accept any range text.
TEST(MockAcceptOnly, ChecksComeInTheirOrderAndNothingElseIsRead) {
  MockExcelBackend backend;
  ASSERT_TRUE(backend.new_workbook(std::nullopt));
  const std::string_view book = "Book1.xlsx";
  EXPECT_TRUE(backend.insert_delete(std::nullopt, book, "Sheet1", "not a range", "insert_entire_row"));
  EXPECT_TRUE(backend.insert_delete(std::nullopt, book, "Sheet1", "A1", "delete_shift_left"));
  EXPECT_EQ(error_of(backend.insert_delete(std::nullopt, book, "Sheet1", "A1", "insert_rows")),
            "unsupported insert_delete action");
  EXPECT_EQ(error_of(backend.insert_delete(std::nullopt, book, "Nope", "A1", "insert_rows")),
            "Unknown sheet 'Nope'");
  EXPECT_EQ(error_of(backend.set_dimensions(std::nullopt, "Missing.xlsx", "Sheet1", "Row", 1, 2)),
            "dimension must be 'row' or 'column'");
  EXPECT_EQ(error_of(backend.set_dimensions(std::nullopt, "Missing.xlsx", "Sheet1", "row", 1, 2)),
            "Unknown workbook 'Missing.xlsx'");
  EXPECT_TRUE(backend.set_dimensions(std::nullopt, book, "Sheet1", "column", -5, -1.0));
  EXPECT_TRUE(backend.save_copy_as(std::nullopt, book, "/nonexistent/dir/x.xlsx"));
  EXPECT_TRUE(backend.save_workbook(std::nullopt, book));
  EXPECT_TRUE(backend.recalculate_workbook(std::nullopt, book));
  EXPECT_TRUE(backend.auto_fit(std::nullopt, book, "Sheet1", "$$$"));
  EXPECT_TRUE(backend.set_cell_styles(std::nullopt, book, "Sheet1", "!!", {}));
  EXPECT_EQ(error_of(backend.conditional_format(std::nullopt, book, "Other",
                                                ConditionalFormatCreateItem{})),
            "Unknown sheet 'Other'");
  // Nothing of these reached the cells.
  EXPECT_EQ(backend.list_sheets(std::nullopt, book).value().front().cell_range, "A1");
}

// A mode set through session-1 is seen through "active" and through an absent id alike.
TEST(MockCalculation, ModeIsSharedByAllSessions) {
  MockExcelBackend backend;
  ASSERT_TRUE(backend.new_excel_session());
  ASSERT_TRUE(backend.set_calculation("session-1", -4135));
  EXPECT_EQ(backend.get_calculation("active").value(), -4135);
  EXPECT_EQ(backend.get_calculation(std::nullopt).value(), -4135);
}

// Asked with false, the factory returns a backend whose pointer casts to MockExcelBackend.
TEST(CreateExcelBackend, InMemoryAlways) {
  auto memory = create_excel_backend(false);
  ASSERT_TRUE(memory);
  EXPECT_NE(dynamic_cast<MockExcelBackend*>(memory->get()), nullptr);
}

}  // namespace
}  // namespace kelvo
