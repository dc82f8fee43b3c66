/*
 * Exercises the cell-range operations of the in-memory Excel backend: single-cell edits, grid
 * writes, copy and cut, cross-workbook copies, clearing, the four read kinds and the cell-count
 * limit. Before every test the fixture builds one workbook with two sheets. Tests that loop over
 * cases reassign the backend and call SetUp again, so each case starts from that same workbook.
 * Writes go through put or the backend directly and are checked by reading back through
 * read_sheet_slice. Errors are compared as exact strings via error_of, so any change of wording in
 * the backend must be mirrored here.
 */
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/cell_limit.hpp"
#include "excel_test_support.hpp"
#include "lib/excel_mock/mock_excel_backend.hpp"

namespace kelvo {
namespace {

using ::testing::ElementsAre;

using test::error_of;

// Short builders that keep the expected-value lists readable.
CellValue num(double value) { return CellValue::number(value); }
CellValue text(std::string value) { return CellValue::text(std::move(value)); }
// Reads report an empty cell as this value, and writing it empties a cell, as
// EditSheetStoresUnderTheCanonicalAddress shows.
const CellValue kNull = CellValue::null();

// A workbook Book1.xlsx with the sheets Sheet1 and Sheet2.
class MockRanges : public ::testing::Test {
 protected:
  // With no session id, new_workbook names its first workbook Book1.xlsx, which is why book is a
  // fixed string. The new workbook already has Sheet1, so only Sheet2 is added.
  void SetUp() override {
    ASSERT_TRUE(backend.new_workbook(std::nullopt));
    ASSERT_TRUE(backend.create_sheets(std::nullopt, book, {"Sheet2"}));
  }

  // A failing ASSERT here returns only from this helper; gtest records the failure and the calling
  // test keeps running.
  void put(std::string_view sheet, std::string_view cell, CellValue value) {
    ASSERT_TRUE(backend.edit_sheet(std::nullopt, book, sheet, cell, value));
  }

  // The values of a range on one sheet, row-major.
  std::vector<CellValue> values(std::string_view sheet, std::string range,
                                std::string_view workbook = "Book1.xlsx") {
    // Asks for GetValues of exactly one range on one sheet. The workbook defaults to the fixture's
    // book, but the cross-workbook test passes Book2.xlsx.
    return test::first_range_values(backend.read_sheet_slice(
        std::nullopt, workbook, ReadSheetSliceKind::GetValues,
        {{std::string(sheet), {std::move(range)}}}));
  }

  // Kind is used both as the ReadSheetSliceKind value and as the index into the result variant, so
  // the two orders must agree: 0 gives formula cells, 1 style cells, 2 value cells and 3
  // formatted-value cells.
  template <std::size_t Kind>
  auto read_one(std::string_view sheet, std::string range) {
    auto read = backend.read_sheet_slice(std::nullopt, book, static_cast<ReadSheetSliceKind>(Kind),
                                         {{std::string(sheet), {std::move(range)}}});
    EXPECT_TRUE(read) << error_of(read);
    // A mismatch here means the backend answered with a different read kind than the one
    // requested.
    EXPECT_EQ(read->index(), Kind);
    return std::get<Kind>(*read).sheets.at(0).ranges.at(0).cells;
  }

  MockExcelBackend backend;
  const std::string_view book = "Book1.xlsx";
};

// The lowercase address b7 is stored under B7. edit_sheet accepts one cell only, so a range is
// rejected as a cell reference, and writing null reads back as null.
TEST_F(MockRanges, EditSheetStoresUnderTheCanonicalAddress) {
  put("Sheet1", "b7", num(4));
  EXPECT_THAT(values("Sheet1", "B7"), ElementsAre(num(4)));
  EXPECT_EQ(error_of(backend.edit_sheet(std::nullopt, book, "Sheet1", "A1:B2", num(1))),
            "Invalid cell reference: A1:B2");
  EXPECT_EQ(error_of(backend.edit_sheet(std::nullopt, book, "Nope", "A1", num(1))),
            "Unknown sheet 'Nope'");
  put("Sheet1", "B7", kNull);
  EXPECT_THAT(values("Sheet1", "B7"), ElementsAre(kNull));
}

// A text starting with '=' is reported by the formula read, but it is stored as plain text. Other
// text, numbers and empty cells report no formula. The formatted read returns the formula text
// itself rather than a computed result, and list_sheets counts it as one formula.
TEST_F(MockRanges, FormulaTextIsKeptAndCountedButNeverEvaluated) {
  put("Sheet1", "C1", text("=A1*2"));
  put("Sheet1", "C2", text("plain"));
  put("Sheet1", "C3", num(5));
  const auto formulas = read_one<0>("Sheet1", "C1:C4");
  EXPECT_THAT(formulas, ElementsAre(ReadSheetFormulaCell{"C1", "=A1*2"},
                                    ReadSheetFormulaCell{"C2", std::nullopt},
                                    ReadSheetFormulaCell{"C3", std::nullopt},
                                    ReadSheetFormulaCell{"C4", std::nullopt}));
  EXPECT_THAT(values("Sheet1", "C1"), ElementsAre(text("=A1*2")));
  EXPECT_THAT(read_one<3>("Sheet1", "C1"),
              ElementsAre(ReadSheetFormattedValueCell{"C1", "=A1*2"}));
  EXPECT_EQ(backend.list_sheets(std::nullopt, book).value().front().num_formulae, 1u);
}

// A 1x1 grid is written into every cell of the range. Reversed corners such as B2:A1 describe the
// same rectangle A1:B2, and the 2x2 grid fills it row by row.
TEST_F(MockRanges, SetRangeValuesWritesTheGridOrOneValueEverywhere) {
  ASSERT_TRUE(backend.set_range_values(std::nullopt, book, "Sheet1", "A1:B2", {{num(7)}}));
  EXPECT_THAT(values("Sheet1", "A1:B2"), ElementsAre(num(7), num(7), num(7), num(7)));
  ASSERT_TRUE(backend.set_range_values(std::nullopt, book, "Sheet1", "B2:A1",
                                       {{num(1), text("x")}, {kNull, CellValue::boolean(true)}}));
  EXPECT_THAT(values("Sheet1", "A1:B2"),
              ElementsAre(num(1), text("x"), kNull, CellValue::boolean(true)));
}

// Every case names Missing.xlsx, so each grid error shows that the grid is checked before the
// workbook lookup. The order is: empty grid, then ragged rows, then size, then range syntax, then
// workbook. Sizes read rows by columns: two rows of three values give 2x3, and A1:A3 is 3x1. A
// single value passes every grid check and reaches the workbook lookup.
TEST_F(MockRanges, SetRangeValuesChecksTheGridBeforeTheWorkbook) {
  struct Case {
    std::string_view range;
    CellRows rows;
    std::string_view error;
  };
  const Case cases[] = {
      {"A1:B2", {}, "set_range_values requires at least one value"},
      {"A1:B2", {{}}, "set_range_values requires at least one value"},
      {"A1:B2", {{num(1), num(2)}, {num(1)}}, "set_range_values requires a rectangular values grid"},
      {"A1:B2",
       {{num(1), num(2), num(3)}, {num(1), num(2), num(3)}},
       "set_range_values dimensions 2x3 do not match destination 2x2"},
      {"A1:A3", {{num(1), num(2)}}, "set_range_values dimensions 1x2 do not match destination 3x1"},
      {"A1:B2:C3", {{num(1)}}, "Invalid range reference: A1:B2:C3"},
      {"A1:B2", {{num(1)}}, "Unknown workbook 'Missing.xlsx'"},
  };
  // The range is streamed on failure so that the failing case can be identified.
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(backend.set_range_values(std::nullopt, "Missing.xlsx", "Sheet1", c.range,
                                                c.rows)),
              c.error)
        << c.range;
  }
}

// Copies pair cells by total count rather than by shape. A1:A4 (4x1) fits C1:D2 (2x2), and
// row-major order gives C1=1, D1=2, C2=3 and D2=4. A single source cell fills the whole
// destination. Three cells against four is refused. An empty source F1:F4 empties the destination.
TEST_F(MockRanges, CopyRangePairsCellsByCountInRowMajorOrder) {
  struct Case {
    std::string_view from;
    std::string_view to;
    std::string_view error;
    std::vector<CellValue> expected_c1_d2;
  };
  const Case cases[] = {
      {"A1:A4", "C1:D2", "", {num(1), num(2), num(3), num(4)}},
      {"A2", "C1:D2", "", {num(2), num(2), num(2), num(2)}},
      {"A1:A3", "C1:D2", "copy_range requires equal dimensions (or a single source cell)",
       {kNull, kNull, kNull, kNull}},
      {"A1:A2:A3", "C1:D2", "Invalid range reference: A1:A2:A3", {kNull, kNull, kNull, kNull}},
      {"A1:A4", "C0", "Invalid row 0 in cell reference: C0", {kNull, kNull, kNull, kNull}},
      {"F1:F4", "C1:D2", "", {kNull, kNull, kNull, kNull}},
  };
  for (const auto& c : cases) {
    // Resetting the backend and rerunning SetUp gives each case a fresh two-sheet workbook.
    backend = MockExcelBackend();
    SetUp();
    ASSERT_TRUE(backend.set_range_values(std::nullopt, book, "Sheet1", "A1:A4",
                                         {{num(1)}, {num(2)}, {num(3)}, {num(4)}}));
    // Destination cells hold something, so an empty source is seen to clear them.
    ASSERT_TRUE(backend.set_range_values(std::nullopt, book, "Sheet2", "C1:D2", {{num(9)}}));
    // The arguments are target sheet and range first, then source sheet and range.
    const auto outcome = backend.copy_range(std::nullopt, book, "Sheet2", c.to, "Sheet1", c.from);
    // An expected error of "" means the copy must succeed.
    EXPECT_EQ(outcome ? "" : outcome.error(), c.error) << c.from << " -> " << c.to;
    const std::vector<CellValue> unchanged{num(9), num(9), num(9), num(9)};
    // Every failing case must leave the nines written above in place, so a refused copy writes
    // nothing.
    EXPECT_EQ(values("Sheet2", "C1:D2"), c.error.empty() ? c.expected_c1_d2 : unchanged)
        << c.from << " -> " << c.to;
  }
}

// The source A1:A2 and the target A2:A3 overlap at A2. Plain copy gives 1, 1, 2, so the source
// values are read before any are written; writing in place would give 1, 1, 1. Cut then empties
// only the source cells that the target did not overwrite, so A1 is cleared and A2 keeps the
// copied 1. An absent source sheet means the target sheet. A cut to Sheet2 empties Sheet1's A1:A2.
TEST_F(MockRanges, CopyAndCutWithOverlappingRangesOnOneSheet) {
  struct Case {
    bool cut;
    std::optional<std::string_view> from_sheet;
    std::string_view target_sheet;
    std::vector<CellValue> sheet1_a1_a3;
    std::vector<CellValue> target_a1_a3;
  };
  const Case cases[] = {
      {false, std::nullopt, "Sheet1", {num(1), num(1), num(2)}, {num(1), num(1), num(2)}},
      {true, std::nullopt, "Sheet1", {kNull, num(1), num(2)}, {kNull, num(1), num(2)}},
      {true, "Sheet1", "Sheet1", {kNull, num(1), num(2)}, {kNull, num(1), num(2)}},
      {true, "Sheet1", "Sheet2", {kNull, kNull, kNull}, {kNull, num(1), num(2)}},
      {false, "Sheet1", "Sheet2", {num(1), num(2), kNull}, {kNull, num(1), num(2)}},
  };
  for (const auto& c : cases) {
    backend = MockExcelBackend();
    SetUp();
    put("Sheet1", "A1", num(1));
    put("Sheet1", "A2", num(2));
    const auto outcome =
        c.cut ? backend.cut_range(std::nullopt, book, c.target_sheet, "A2:A3", c.from_sheet, "A1:A2")
              : backend.copy_range(std::nullopt, book, c.target_sheet, "A2:A3", c.from_sheet,
                                   "A1:A2");
    ASSERT_TRUE(outcome) << outcome.error();
    // When the target is Sheet1 both checks read the same cells, which is why those cases repeat
    // one vector.
    EXPECT_EQ(values("Sheet1", "A1:A3"), c.sheet1_a1_a3) << c.cut << " " << c.target_sheet;
    EXPECT_EQ(values(c.target_sheet, "A1:A3"), c.target_a1_a3) << c.cut << " " << c.target_sheet;
  }
}

// The first cut fails on size (two cells against three) and the second on an unknown target sheet.
// Neither may clear the source, so A1 keeps its value.
TEST_F(MockRanges, FailedCutRemovesNothing) {
  put("Sheet1", "A1", num(1));
  EXPECT_EQ(error_of(backend.cut_range(std::nullopt, book, "Sheet1", "B1:B2", std::nullopt, "A1:A3")),
            "copy_range requires equal dimensions (or a single source cell)");
  EXPECT_EQ(error_of(backend.cut_range(std::nullopt, book, "Nope", "B1", "Sheet1", "A1")),
            "Unknown sheet 'Nope'");
  EXPECT_THAT(values("Sheet1", "A1"), ElementsAre(num(1)));
}

TEST_F(MockRanges, CopyBetweenSheetsNeedsSheetQualifiedRanges) {
  // The second new_workbook call yields Book2.xlsx, which the copies below use as the destination
  // workbook.
  ASSERT_TRUE(backend.new_workbook(std::nullopt));
  put("Sheet1", "A1", text("v"));
  ASSERT_TRUE(backend.create_sheets(std::nullopt, book, {"My Sheet"}));
  put("My Sheet", "A1", num(3));
  struct Case {
    std::string_view source;
    std::string_view destination;
    std::string_view error;
  };
  // Both references must be written as sheet!range. A missing '!', an empty side or a quoted empty
  // name is refused. A second '!' stays in the cell part and fails as a cell reference, and sheet
  // names are resolved last.
  const Case cases[] = {
      {"A1:B2", "Sheet1!A1", "range 'A1:B2' must include a sheet name, e.g. Sheet1!A1:B2"},
      {"Sheet1!A1", "Sheet1!", "range 'Sheet1!' must include a non-empty sheet and range"},
      {"''!A1", "Sheet1!B1", "range '''!A1' must include a non-empty sheet and range"},
      {"Sheet1!A1:A2", "Sheet1!B1:B3",
       "copy_between_sheets requires equal dimensions (or a single source cell)"},
      {"Sheet1!A1!B2", "Sheet1!B1", "Invalid cell reference: A1!B2"},
      {"Missing!A1", "Sheet1!B1", "Unknown sheet 'Missing'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(backend.copy_between_sheets(std::nullopt, book, c.source, "Book2.xlsx",
                                                   c.destination)),
              c.error)
        << c.source;
  }
  // One source cell fills all three destination cells in the other workbook.
  ASSERT_TRUE(backend.copy_between_sheets(std::nullopt, book, "Sheet1!A1", "Book2.xlsx",
                                          "Sheet1!B1:B3"));
  EXPECT_THAT(values("Sheet1", "B1:B3", "Book2.xlsx"), ElementsAre(text("v"), text("v"), text("v")));
  // Spaces around the reference and around '!' are ignored, and single quotes around a sheet name
  // containing a space are removed. Source and destination may be the same workbook.
  ASSERT_TRUE(backend.copy_between_sheets(std::nullopt, book, " 'My Sheet' ! A1 ", book,
                                          "Sheet1!C1"));
  EXPECT_THAT(values("Sheet1", "C1"), ElementsAre(num(3)));
}

// Clearing a range with no values still succeeds. A1:A5 removes only A1, since B2 lies outside the
// range. Absolute references with '$' are not accepted.
TEST_F(MockRanges, ClearRangeRemovesValuesAndSkipsEmptyCells) {
  put("Sheet1", "A1", num(1));
  put("Sheet1", "B2", num(2));
  EXPECT_TRUE(backend.clear_range(std::nullopt, book, "Sheet2", "A1:Z100"));
  ASSERT_TRUE(backend.clear_range(std::nullopt, book, "Sheet1", "A1:A5"));
  EXPECT_THAT(values("Sheet1", "A1:B2"), ElementsAre(kNull, kNull, kNull, num(2)));
  EXPECT_EQ(error_of(backend.clear_range(std::nullopt, book, "Sheet1", "$A$1")),
            "Invalid cell reference: $A$1");
}

// The result holds one sheet entry per request entry, in request order, even when a sheet repeats
// or has no ranges. Each range string is echoed exactly as sent ("B2:A1", " a1 "), while its cells
// are listed in canonical row-major order. Booleans format as TRUE or FALSE, 2.50 formats as
// "2.5", and empty cells format as "".
TEST_F(MockRanges, ReadsEchoRequestsAndListCellsRowMajor) {
  put("Sheet1", "A1", CellValue::boolean(true));
  put("Sheet1", "B1", num(2.50));
  auto read = backend.read_sheet_slice(
      std::nullopt, book, ReadSheetSliceKind::GetFormattedValues,
      {{"Sheet1", {"B2:A1", " a1 "}}, {"Sheet2", {}}, {"Sheet1", {"A1"}}});
  ASSERT_TRUE(read) << read.error();
  // Index 3 is the formatted-values alternative of the result variant.
  ASSERT_EQ(read->index(), 3u);
  const auto& sheets = std::get<3>(*read).sheets;
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[0].sheet_name, "Sheet1");
  ASSERT_EQ(sheets[0].ranges.size(), 2u);
  EXPECT_EQ(sheets[0].ranges[0].range, "B2:A1");
  EXPECT_THAT(sheets[0].ranges[0].cells,
              ElementsAre(ReadSheetFormattedValueCell{"A1", "TRUE"},
                          ReadSheetFormattedValueCell{"B1", "2.5"},
                          ReadSheetFormattedValueCell{"A2", ""},
                          ReadSheetFormattedValueCell{"B2", ""}));
  EXPECT_EQ(sheets[0].ranges[1].range, " a1 ");
  EXPECT_EQ(sheets[1].sheet_name, "Sheet2");
  EXPECT_TRUE(sheets[1].ranges.empty());
  EXPECT_EQ(sheets[2].ranges[0].cells.size(), 1u);
}

// A style read of an unstyled cell equals a default style cell carrying only the address. A value
// read reports the empty A2 as null.
TEST_F(MockRanges, FourReadKindsOfOneCellEach) {
  put("Sheet1", "A1", CellValue::boolean(false));
  EXPECT_THAT(read_one<0>("Sheet1", "A1"), ElementsAre(ReadSheetFormulaCell{"A1", std::nullopt}));
  ReadSheetStyleCell unformatted;
  unformatted.address = "A1";
  EXPECT_THAT(read_one<1>("Sheet1", "A1"), ElementsAre(unformatted));
  EXPECT_THAT(read_one<2>("Sheet1", "A1:A2"),
              ElementsAre(ReadSheetValueCell{"A1", CellValue::boolean(false)},
                          ReadSheetValueCell{"A2", kNull}));
  EXPECT_THAT(read_one<3>("Sheet1", "A1"), ElementsAre(ReadSheetFormattedValueCell{"A1", "FALSE"}));
}

// Formatted numbers never use an exponent and use the fewest digits that read back to the same
// double: 2.5e6 shows as 2500000 and 1e-7 as 0.0000001. Negative zero keeps its sign. NaN and the
// infinities print as NaN, inf and -inf.
TEST_F(MockRanges, FormattedNumbersArePlainShortestDecimals) {
  struct Case {
    double number;
    std::string_view shown;
  };
  const Case cases[] = {
      {3, "3"},
      {0.1, "0.1"},
      {2.5e6, "2500000"},
      {1e-7, "0.0000001"},
      {-0.0, "-0"},
      {-12.75, "-12.75"},
      {1e21, "1000000000000000000000"},
      {0.30000000000000004, "0.30000000000000004"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) {
    put("Sheet1", "A1", num(c.number));
    EXPECT_THAT(read_one<3>("Sheet1", "A1"),
                ElementsAre(ReadSheetFormattedValueCell{"A1", std::string(c.shown)}))
        << c.number;
  }
  // The smallest subnormal double must also print as a plain decimal, so the text begins with
  // 0.000. It must also round-trip exactly through strtod.
  put("Sheet1", "A1", num(std::numeric_limits<double>::denorm_min()));
  const auto smallest = read_one<3>("Sheet1", "A1").at(0).formatted_value;
  EXPECT_TRUE(smallest.starts_with("0.000")) << smallest;
  EXPECT_EQ(std::strtod(smallest.c_str(), nullptr), std::numeric_limits<double>::denorm_min());
}

// An error in any part of the request fails the whole read; a valid Sheet1 entry placed before it
// yields no partial result. The column-only range A:A is refused through its first part, "A". A
// sheet entry with no ranges is still looked up. An empty request on an unknown workbook still
// fails.
TEST_F(MockRanges, ReadFailsWholeOnTheFirstBadSheetOrRange) {
  put("Sheet1", "A1", num(1));
  EXPECT_EQ(error_of(backend.read_sheet_slice(std::nullopt, book, ReadSheetSliceKind::GetValues,
                                              {{"Sheet1", {"A1"}}, {"Missing", {"A1"}}})),
            "Unknown sheet 'Missing'");
  EXPECT_EQ(error_of(backend.read_sheet_slice(std::nullopt, book, ReadSheetSliceKind::GetValues,
                                              {{"Sheet1", {"A1", "A:A"}}})),
            "Invalid cell reference: A");
  EXPECT_EQ(error_of(backend.read_sheet_slice(std::nullopt, book, ReadSheetSliceKind::GetValues,
                                              {{"Missing", {}}})),
            "Unknown sheet 'Missing'");
  EXPECT_EQ(error_of(backend.read_sheet_slice(std::nullopt, "Nope", ReadSheetSliceKind::GetValues,
                                              {})),
            "Unknown workbook 'Nope'");
}

// The whole sheet spans 16384 columns by 1048576 rows, which is 17179869184 cells. Each operation
// must refuse it before touching any cell: as a write target, as a read, as a copy source, as a
// cut target, as a cross-sheet destination and as a clear.
TEST_F(MockRanges, RangesOverTheCellLimitAreRefusedBeforeAnyCellIsTouched) {
  const std::string whole_sheet = "A1:XFD1048576";
  const std::string refusal = fmt::format(
      "Range 'A1:XFD1048576' covers 17179869184 cells, more than the limit of {} cells",
      kMaxRangeCells);
  put("Sheet1", "A1", num(1));
  EXPECT_EQ(error_of(backend.set_range_values(std::nullopt, book, "Sheet1", whole_sheet,
                                              {{num(1)}})),
            refusal);
  EXPECT_EQ(error_of(backend.read_sheet_slice(std::nullopt, book, ReadSheetSliceKind::GetStyles,
                                              {{"Sheet1", {whole_sheet}}})),
            refusal);
  EXPECT_EQ(error_of(backend.copy_range(std::nullopt, book, "Sheet1", "B1", std::nullopt,
                                        whole_sheet)),
            refusal);
  EXPECT_EQ(error_of(backend.cut_range(std::nullopt, book, "Sheet1", whole_sheet, std::nullopt,
                                       "A1")),
            refusal);
  EXPECT_EQ(error_of(backend.copy_between_sheets(std::nullopt, book, "Sheet1!A1", book,
                                                 "Sheet2!" + whole_sheet)),
            refusal);
  EXPECT_EQ(error_of(backend.clear_range(std::nullopt, book, "Sheet1", whole_sheet)), refusal);
  // The largest 32-bit rectangle is counted without overflow.
  EXPECT_EQ(error_of(backend.clear_range(std::nullopt, book, "Sheet1", "A1:MWLQKWU4294967295")),
            fmt::format("Range 'A1:MWLQKWU4294967295' covers 18446744065119617025 cells, more "
                        "than the limit of {} cells",
                        kMaxRangeCells));
  // A1 still holds 1, so none of the refused calls, the clears included, changed any cell.
  EXPECT_THAT(values("Sheet1", "A1"), ElementsAre(num(1)));
  // Exactly at the limit is allowed: one whole column.
  EXPECT_TRUE(backend.clear_range(std::nullopt, book, "Sheet1", "B1:B1048576"));
}

}  // namespace
}  // namespace kelvo
