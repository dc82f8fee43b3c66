// Reading ranges through the COM backend against the stand-in Excel: the four kinds, the
// per-cell calls, the address fallback and the failures that drop a whole slice.

#include <algorithm>

#include "excel_windows/backend_fixture.hpp"
#include "platform/excel/model.hpp"

namespace kelvo::testing {
namespace {

using excel_standin::Cell;
using excel_standin::cell_from_entry;

// Builds a cell with a constant and a number format, "General" by default.
Cell constant(excel_standin::Value value, std::string number_format = "General") {
  Cell cell;
  cell.value = std::move(value);
  cell.number_format = std::move(number_format);
  return cell;
}

// Builds its own session and book in SetUp and keeps the instance here, so tests can clear the
// journal and set failing members on it.
class Reading : public ComBackendTest {
 protected:
  void SetUp() override {
    ComBackendTest::SetUp();
    excel = session_with_book();
    auto& sheet = *excel->workbooks.at(0)->sheets.at(0);
    // A1 =SUM(B1:B3)  B1 5        C1 (empty)
    // A2 abc          B2 "5"      C2 TRUE
    // A3 #DIV/0!      B3 45000.5 as 0.00   C3 0.256 as 0%
    sheet.put(1, 1, cell_from_entry("=SUM(B1:B3)"));
    sheet.put(1, 2, constant(5.0));
    sheet.put(2, 1, constant(std::string("abc")));
    sheet.put(2, 2, constant(std::string("5")));
    sheet.put(2, 3, constant(true));
    // An error value, which value reads return as null.
    sheet.put(3, 1, constant(excel_standin::ErrorValue{2007}));
    sheet.put(3, 2, constant(45000.5, "0.00"));
    sheet.put(3, 3, constant(0.256, "0%"));
    Cell styled = constant(1234.0, "#,##0");
    styled.style.horizontal_alignment = -4108;
    styled.style.vertical_alignment = -4160;
    styled.style.wrap_text = true;
    styled.style.font = {"Arial", 14.5, true, true, 2, true, 255};
    styled.style.interior = {65535, 1};
    // D1 carries explicit style numbers, so the style test can check they come back unchanged.
    sheet.put(1, 4, styled);
  }

  template <typename Record>
  Outcome<ReadSheetSheetsResult<Record>> read(ReadSheetSliceKind kind,
                                              std::vector<ReadSheetRangesEntry> sheets) {
    // The slice holds one result type per kind; std::get throws if Record does not match the kind
    // asked for.
    auto slice = backend->read_sheet_slice(std::nullopt, "Book1", kind, sheets);
    if (!slice) return Failure(slice.error());
    return std::get<ReadSheetSheetsResult<Record>>(std::move(*slice));
  }
  // The cells of a one-range read of Sheet1.
  template <typename Record>
  std::vector<Record> cells(ReadSheetSliceKind kind, std::string range) {
    // On failure the test is marked failed and an empty list returned, so the caller's comparison
    // fails instead of touching an empty result.
    auto result = read<Record>(kind, {{"Sheet1", {std::move(range)}}});
    if (!result) {
      ADD_FAILURE() << result.error();
      return {};
    }
    return result->sheets.at(0).ranges.at(0).cells;
  }

  std::shared_ptr<excel_standin::Instance> excel;
};

// Cells come row by row: A1, B1, C1, then row 2; the string "5" in B2 stays text rather than
// becoming a number.
TEST_F(Reading, ValuesByVariantType) {
  EXPECT_EQ(cells<ReadSheetValueCell>(ReadSheetSliceKind::GetValues, "A1:C3"),
            (std::vector<ReadSheetValueCell>{
                {"A1", CellValue::null()},  // a formula's value is never evaluated here
                {"B1", CellValue::number(5)},
                {"C1", CellValue::null()},
                {"A2", CellValue::text("abc")},
                {"B2", CellValue::text("5")},
                {"C2", CellValue::boolean(true)},
                {"A3", CellValue::null()},  // an error value
                {"B3", CellValue::number(45000.5)},
                {"C3", CellValue::number(0.256)},
            }));
  // Three calls per cell: Item, Address and the member.
  excel->journal.clear();
  cells<ReadSheetValueCell>(ReadSheetSliceKind::GetValues, "B1:C1");
  const auto all = calls_of(*excel);
  // The last six calls are two cells times three calls each.
  EXPECT_EQ(std::vector<std::string>(all.end() - 6, all.end()),
            (std::vector<std::string>{"Range(Sheet1!$B$1:$C$1).Item", "Range(Sheet1!$B$1).Address",
                                      "Range(Sheet1!$B$1).Value2", "Range(Sheet1!$B$1:$C$1).Item",
                                      "Range(Sheet1!$C$1).Address", "Range(Sheet1!$C$1).Value2"}));
}

TEST_F(Reading, FormulasOnlyForCellsThatHoldOne) {
  // B1 holds a constant and C1 nothing, and both read as no formula.
  EXPECT_EQ(cells<ReadSheetFormulaCell>(ReadSheetSliceKind::GetFormulas, "A1:C1"),
            (std::vector<ReadSheetFormulaCell>{
                {"A1", "=SUM(B1:B3)"}, {"B1", std::nullopt}, {"C1", std::nullopt}}));
}

TEST_F(Reading, FormattedValuesAsExcelShowsThem) {
  // Worked: 45000.5 under "0.00" shows "45000.50", 0.256 under "0%" shows "26%", 1234 under
  // "#,##0" shows "1,234", and empty cells show "".
  EXPECT_EQ(cells<ReadSheetFormattedValueCell>(ReadSheetSliceKind::GetFormattedValues, "B1:D3"),
            (std::vector<ReadSheetFormattedValueCell>{
                {"B1", "5"}, {"C1", ""}, {"D1", "1,234"},
                {"B2", "5"}, {"C2", "TRUE"}, {"D2", ""},
                {"B3", "45000.50"}, {"C3", "26%"}, {"D3", ""}}));
}

TEST_F(Reading, StylesPassExcelsNumbersThrough) {
  // E1 was never written, so its row holds the sheet's default style numbers.
  EXPECT_EQ(cells<ReadSheetStyleCell>(ReadSheetSliceKind::GetStyles, "D1:E1"),
            (std::vector<ReadSheetStyleCell>{
                {"D1", "#,##0", -4108, -4160, true,
                 ReadSheetStyleFont{"Arial", 14.5, true, true, 2, true, 255},
                 ReadSheetStyleFill{65535, 1}},
                {"E1", "General", 1, -4107, false,
                 ReadSheetStyleFont{"Calibri", 11.0, false, false, -4142, false, 0},
                 ReadSheetStyleFill{16777215, -4142}},
            }));
}

// Unreadable cell members leave their fields empty; the address falls back to the position.
TEST_F(Reading, UnreadableCellMembersDoNotFailTheRead) {
  // Every member a value, formula or formatted-value read needs is made to fail, plus Bold and
  // Pattern for the style read.
  excel->failing_members = {{"Address", E_FAIL}, {"Value2", E_FAIL}, {"Text", E_FAIL},
                            {"Formula", E_FAIL}, {"Bold", E_FAIL},   {"Pattern", E_FAIL}};
  // Addresses fall back to row and column within the range read, not the sheet: the range A1:C2
  // yields r1c1 to r2c3.
  EXPECT_EQ(cells<ReadSheetValueCell>(ReadSheetSliceKind::GetValues, "A1:C2"),
            (std::vector<ReadSheetValueCell>{{"r1c1", CellValue::null()},
                                             {"r1c2", CellValue::null()},
                                             {"r1c3", CellValue::null()},
                                             {"r2c1", CellValue::null()},
                                             {"r2c2", CellValue::null()},
                                             {"r2c3", CellValue::null()}}));
  // Reading B1 alone gives r1c1, confirming the position is relative to the range.
  EXPECT_EQ(cells<ReadSheetFormattedValueCell>(ReadSheetSliceKind::GetFormattedValues, "B1"),
            (std::vector<ReadSheetFormattedValueCell>{{"r1c1", ""}}));
  EXPECT_EQ(cells<ReadSheetFormulaCell>(ReadSheetSliceKind::GetFormulas, "A1"),
            (std::vector<ReadSheetFormulaCell>{{"r1c1", std::nullopt}}));
  const auto styles = cells<ReadSheetStyleCell>(ReadSheetSliceKind::GetStyles, "D1");
  ASSERT_EQ(styles.size(), 1u);
  // Only the failing member goes empty; italic, read through another member, still comes back.
  EXPECT_EQ(styles[0].font.bold, std::nullopt);
  EXPECT_EQ(styles[0].font.italic, true);
  // The fill keeps its colour while the failing Pattern leaves its pattern empty.
  EXPECT_EQ(styles[0].fill, (ReadSheetStyleFill{65535, std::nullopt}));
}

// Requests come back as given: the sheet name "sheet1" keeps its case, the same range twice gives
// two entries, and "$B$1" is echoed with its dollars while its cell is addressed "B1".
TEST_F(Reading, RequestsAreEchoedInOrderWithoutMerging) {
  auto result = read<ReadSheetValueCell>(
      ReadSheetSliceKind::GetValues,
      {{"sheet1", {"$B$1", "$B$1"}}, {"Sheet1", {}}, {"Sheet1", {"B1:C1,A2"}}});
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->sheets.size(), 3u);
  EXPECT_EQ(result->sheets[0].sheet_name, "sheet1");
  ASSERT_EQ(result->sheets[0].ranges.size(), 2u);
  EXPECT_EQ(result->sheets[0].ranges[1].range, "$B$1");
  EXPECT_EQ(result->sheets[0].ranges[1].cells,
            (std::vector<ReadSheetValueCell>{{"B1", CellValue::number(5)}}));
  EXPECT_TRUE(result->sheets[1].ranges.empty());
  // Rows and columns of the first area, as Excel counts them.
  EXPECT_EQ(result->sheets[2].ranges[0].cells.size(), 2u);

  auto none = read<ReadSheetValueCell>(ReadSheetSliceKind::GetValues, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->sheets.empty());
}

TEST_F(Reading, AFailingLookupDropsTheWholeSlice) {
  struct Case {
    std::vector<ReadSheetRangesEntry> sheets;
    std::string error;
  };
  // One bad range, one unknown sheet or one oversized range fails the whole request; A:B is 2
  // columns of 1048576 rows, 2097152 cells.
  const std::vector<Case> cases = {
      {{{"Sheet1", {"A1:C3"}}, {"Sheet1", {"A1", "no such range"}}},
       "'no such range' is not a valid reference (0x80020009)"},
      {{{"Sheet1", {"A1"}}, {"Missing", {}}}, "Invalid index. (0x8002000B)"},
      {{{"Sheet1", {"A:B"}}},
       "Range 'A:B' covers 2097152 cells, more than the limit of 1048576 cells (0x80004005)"},
  };
  for (const auto& c : cases) {
    excel->journal.clear();
    EXPECT_EQ(error_of(backend->read_sheet_slice(std::nullopt, "Book1",
                                                 ReadSheetSliceKind::GetValues, c.sheets)),
              c.error);
  }
  // The limit is checked before any cell is visited.
  EXPECT_TRUE(std::ranges::none_of(calls_of(*excel), [](const std::string& call) {
    return call.ends_with(".Item") && call.starts_with("Range(");
  }));

  // A failing Interior fails the whole style read, unlike the failing Pattern above, which only
  // left one field empty.
  excel->failing_members = {{"Interior", E_FAIL}};
  EXPECT_EQ(error_of(backend->read_sheet_slice(std::nullopt, "Book1", ReadSheetSliceKind::GetStyles,
                                               {{"Sheet1", {"A1"}}})),
            "Unspecified error (0x80004005)");
  // An unknown workbook fails even with no sheets requested.
  EXPECT_EQ(error_of(backend->read_sheet_slice(std::nullopt, "Book9", ReadSheetSliceKind::GetValues,
                                               {})),
            "Invalid index. (0x8002000B)");
}

}  // namespace
}  // namespace kelvo::testing
