// Writing, copying, moving and clearing ranges through the COM backend against the stand-in
// Excel, with the Excel calls each operation makes.

#include <ranges>

#include "excel_windows/backend_fixture.hpp"
#include "lib/excel_windows/range_text.hpp"
#include "platform/excel/model.hpp"

namespace kelvo::testing {
namespace {

using excel_standin::Cell;
using excel_standin::cell_from_entry;
using excel_standin::Sheet;

// Shorthands that keep the value tables below compact.
CellValue text(std::string value) { return CellValue::text(std::move(value)); }
CellValue number(double value) { return CellValue::number(value); }

class Ranges : public BookTest {
 protected:
  // Rows 1 to `rows`, columns A to `columns` of `of`: formula or constant as typed, "." empty.
  static std::vector<std::string> grid(const Sheet& of, std::uint32_t rows, std::uint32_t columns) {
    std::vector<std::string> out;
    for (std::uint32_t row = 1; row <= rows; ++row) {
      std::vector<std::string> cells;
      for (std::uint32_t column = 1; column <= columns; ++column) {
        const auto* cell = of.find(row, column);
        cells.push_back(cell == nullptr ? "." : excel_standin::formula_text(*cell));
      }
      out.push_back(fmt::format("{}", fmt::join(cells, " ")));
    }
    return out;
  }
  // Rows are split on single spaces with rows and columns counted from 1; a "." advances the
  // column without storing a cell, so the cell stays absent and later shows as ".".
  void seed(Sheet& into, const std::vector<std::string>& rows) {
    into.cells.clear();
    for (std::uint32_t row = 0; row < rows.size(); ++row) {
      std::uint32_t column = 1;
      for (const auto word : std::views::split(std::string_view(rows[row]), ' ')) {
        const std::string_view entry(word.begin(), word.end());
        // Row indices in the vector start at 0 while sheet rows start at 1, hence row + 1.
        if (entry != ".") into.put(row + 1, column, cell_from_entry(entry));
        ++column;
      }
    }
  }
  // The calls made on sheets and ranges, after the session, workbook and sheet lookups.
  std::vector<std::string> range_calls() const {
    const auto all = described_calls(*excel);
    const auto first = std::ranges::find_if(
        all, [](const std::string& call) { return call.starts_with("Worksheet("); });
    return {first, all.end()};
  }
  Outcome<void> set(std::string_view range, const CellRows& rows) {
    return backend->set_range_values(std::nullopt, "Book1", "Sheet1", range, rows);
  }
};

// Every case is refused by the backend itself, as the empty journal afterwards proves.
TEST_F(Ranges, SetRangeValuesRefusesBadGridsBeforeTouchingExcel) {
  struct Case {
    std::string range;
    CellRows rows;
    std::string error;
  };
  // Both an empty grid and a grid with one empty row count as no values; "$A$1" and "Sheet1!A1"
  // are refused as references here. Sizes are written rows x columns, grid first, so one row of
  // two values against A1:A2 is 1x2 against 2x1; A1:B1048576 is 2 x 1048576 = 2097152 cells, over
  // the limit even for a single value.
  const std::vector<Case> cases = {
      {"A1", {}, "set_range_values requires at least one value (0x80004005)"},
      {"A1", {{}}, "set_range_values requires at least one value (0x80004005)"},
      {"A1:B2", {{number(1), number(2)}, {number(3)}},
       "set_range_values requires a rectangular values grid (0x80004005)"},
      {"$A$1", {{number(1)}}, "Invalid cell reference: $A$1 (0x80004005)"},
      {"Sheet1!A1", {{number(1)}}, "Invalid cell reference: Sheet1!A1 (0x80004005)"},
      {"A1:A2", {{number(1), number(2)}},
       "set_range_values dimensions 1x2 do not match destination 2x1 (0x80004005)"},
      {"A1:B1048576", {{text("=ROW()")}},
       "Range 'A1:B1048576' covers 2097152 cells, more than the limit of 1048576 cells "
       "(0x80004005)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(set(c.range, c.rows)), c.error) << c.range;
  }
  // On failure the message lists every call that did reach Excel.
  EXPECT_TRUE(excel->journal.empty()) << fmt::format("{}", fmt::join(calls_of(*excel), "\n"));
}

TEST_F(Ranges, GridGoesAsOneArrayAndItsFormulasAfter) {
  // The grid goes as one 3x1 array; then each formula is reached by Item(row, column) relative to
  // the range and written alone, so "=A1*2" in grid row 2, column 1 becomes Item(2,1) and D2.
  ASSERT_TRUE(set("D1:D3", {{text("x")}, {text("=A1*2")}, {CellValue::boolean(true)}}));
  EXPECT_EQ(range_calls(), (std::vector<std::string>{
                               "Worksheet(Sheet1).Range(BSTR:D1:D3)",
                               "Range(Sheet1!$D$1:$D$3).Value2(ARRAY:3x1)",
                               "Range(Sheet1!$D$1:$D$3).Item(I4:2,I4:1)",
                               "Range(Sheet1!$D$2).Formula(BSTR:=A1*2)",
                           }));
  EXPECT_EQ(grid(*sheet, 3, 4), (std::vector<std::string>{". . . x", ". . . =A1*2", ". . . TRUE"}));

  // Texts are taken as typed; a null and a formula's place are written as empty texts.
  excel->journal.clear();
  ASSERT_TRUE(set("A1:C2", {{number(1), text("42"), text("TRUE")},
                            {CellValue::null(), text(" =1+1"), text("=B1+1")}}));
  // Row 2 shows two spaces because the absent A2 prints "." and B2's text " =1+1" keeps its
  // leading space, which also keeps it from being a formula.
  EXPECT_EQ(grid(*sheet, 2, 3), (std::vector<std::string>{"1 42 TRUE", ".  =1+1 =B1+1"}));
  EXPECT_EQ(excel_standin::display_text(sheet->find(1, 2)->value), "42");
  // The text "42" is stored as a number and "TRUE" as a boolean, so the texts are parsed on
  // arrival.
  EXPECT_TRUE(std::holds_alternative<double>(sheet->find(1, 2)->value));
  EXPECT_TRUE(std::holds_alternative<bool>(sheet->find(1, 3)->value));
  // Only C2 holds a formula, so a single Item and Formula pair follows the array write.
  EXPECT_EQ(range_calls(), (std::vector<std::string>{
                               "Worksheet(Sheet1).Range(BSTR:A1:C2)",
                               "Range(Sheet1!$A$1:$C$2).Value2(ARRAY:2x3)",
                               "Range(Sheet1!$A$1:$C$2).Item(I4:2,I4:3)",
                               "Range(Sheet1!$C$2).Formula(BSTR:=B1+1)",
                           }));
}

TEST_F(Ranges, SingleValuesFillTheWholeDestination) {
  // One value over six cells goes as a single scalar Value2 write, with no array and no per-cell
  // calls.
  ASSERT_TRUE(set("A1:C2", {{number(7)}}));
  EXPECT_EQ(range_calls(), (std::vector<std::string>{"Worksheet(Sheet1).Range(BSTR:A1:C2)",
                                                     "Range(Sheet1!$A$1:$C$2).Value2(R8:7)"}));
  excel->journal.clear();
  // A formula goes into each cell unadjusted.
  ASSERT_TRUE(set("D1:D2", {{text("=A1")}}));
  // A lone formula takes another path: the destination's Rows and Columns are fetched, a Count
  // taken of each, and then Formula is written cell by cell through Item, two cells here.
  EXPECT_EQ(range_calls(), (std::vector<std::string>{
                               "Worksheet(Sheet1).Range(BSTR:D1:D2)",
                               "Range(Sheet1!$D$1:$D$2).Rows()",
                               "Range(Sheet1!$D$1:$D$2).Columns()",
                               "Range(Sheet1!$D$1:$D$2).Count()",
                               "Range(Sheet1!$D$1:$D$2).Count()",
                               "Range(Sheet1!$D$1:$D$2).Item(I4:1,I4:1)",
                               "Range(Sheet1!$D$1).Formula(BSTR:=A1)",
                               "Range(Sheet1!$D$1:$D$2).Item(I4:2,I4:1)",
                               "Range(Sheet1!$D$2).Formula(BSTR:=A1)",
                           }));
  EXPECT_EQ(grid(*sheet, 2, 4), (std::vector<std::string>{"7 7 7 =A1", "7 7 7 =A1"}));
}

// With four cells per write: two-column grids go two rows a band, three-column ones one row,
// and a row wider than the limit still goes whole.
TEST_F(Ranges, LargeDestinationsAreWrittenInBandsOfWholeRows) {
  // The limit is set before make_backend rebuilds the backend; open_book then gives it a book
  // again.
  max_cells_per_write = 4;
  make_backend();
  open_book();
  CellRows rows;
  for (int row = 1; row <= 5; ++row) rows.push_back({number(row), number(row * 10)});
  // Worked: 4 cells a write over 2 columns gives 2 rows a band, so A1:B5 goes as A1:B2, A3:B4 and
  // a last 1x2 band A5:B5.
  ASSERT_TRUE(set("A1:B5", rows));
  EXPECT_EQ(range_calls(), (std::vector<std::string>{
                               "Worksheet(Sheet1).Range(BSTR:A1:B2)",
                               "Range(Sheet1!$A$1:$B$2).Value2(ARRAY:2x2)",
                               "Worksheet(Sheet1).Range(BSTR:A3:B4)",
                               "Range(Sheet1!$A$3:$B$4).Value2(ARRAY:2x2)",
                               "Worksheet(Sheet1).Range(BSTR:A5:B5)",
                               "Range(Sheet1!$A$5:$B$5).Value2(ARRAY:1x2)",
                           }));
  EXPECT_EQ(grid(*sheet, 5, 2),
            (std::vector<std::string>{"1 10", "2 20", "3 30", "4 40", "5 50"}));

  excel->journal.clear();
  // Five cells exceed the limit of four, but a single row cannot be split, so it goes as one 1x5
  // array, with the formula in column 5 written afterwards.
  ASSERT_TRUE(set("A1:E1", {{number(1), number(2), number(3), number(4), text("=A1")}}));
  EXPECT_EQ(range_calls(), (std::vector<std::string>{
                               "Worksheet(Sheet1).Range(BSTR:A1:E1)",
                               "Range(Sheet1!$A$1:$E$1).Value2(ARRAY:1x5)",
                               "Range(Sheet1!$A$1:$E$1).Item(I4:1,I4:5)",
                               "Range(Sheet1!$E$1).Formula(BSTR:=A1)",
                           }));

  excel->journal.clear();
  // A single value over three columns allows one row a band (4 / 3 rounds down to 1), so each row
  // gets its own scalar write.
  ASSERT_TRUE(set("A1:C2", {{text("z")}}));
  EXPECT_EQ(range_calls(), (std::vector<std::string>{
                               "Worksheet(Sheet1).Range(BSTR:A1:C1)",
                               "Range(Sheet1!$A$1:$C$1).Value2(BSTR:z)",
                               "Worksheet(Sheet1).Range(BSTR:A2:C2)",
                               "Range(Sheet1!$A$2:$C$2).Value2(BSTR:z)",
                           }));

  // A failing band stops the write; the bands before it stay written.
  excel->journal.clear();
  // Every Formula write now fails with E_FAIL, so the formula in the first band's B1 fails.
  excel->failing_members = {{"Formula", E_FAIL}};
  EXPECT_EQ(error_of(set("A1:B4", {{number(8), text("=1")},
                                   {number(8), number(8)},
                                   {number(8), number(8)},
                                   {number(8), number(8)}})),
            "Unspecified error (0x80004005)");
  // Worked: the first band A1:B2 had its array written before the formula failed, leaving "8 ."
  // and "8 8" with B1 empty; the second band was never sent, so rows 3 and 4 keep 3 30 and 4 40
  // from earlier.
  EXPECT_EQ(grid(*sheet, 4, 2), (std::vector<std::string>{"8 .", "8 8", "3 30", "4 40"}));
}

TEST_F(Ranges, EditSheetWritesValuesAndFormulas) {
  struct Case {
    std::string cell;
    CellValue value;
    std::string call;  // the write Excel receives
  };
  // Numbers, texts, booleans and null go as Value2 with their own argument kinds, and null is
  // written as an empty text; " =1+1" starts with a space and is sent as a value. "=A1*2" goes as
  // one Formula write over all of B1:B2, not cell by cell.
  const std::vector<Case> cases = {
      {"A1", number(2.5), "Range(Sheet1!$A$1).Value2(R8:2.5)"},
      {"A2", text("hello"), "Range(Sheet1!$A$2).Value2(BSTR:hello)"},
      {"A3", text(" =1+1"), "Range(Sheet1!$A$3).Value2(BSTR: =1+1)"},
      {"A4", CellValue::boolean(false), "Range(Sheet1!$A$4).Value2(BOOL:false)"},
      {"A5", CellValue::null(), "Range(Sheet1!$A$5).Value2(BSTR:)"},
      {"B1:B2", text("=A1*2"), "Range(Sheet1!$B$1:$B$2).Formula(BSTR:=A1*2)"},
  };
  for (const auto& c : cases) {
    excel->journal.clear();
    ASSERT_TRUE(backend->edit_sheet(std::nullopt, "Book1", "Sheet1", c.cell, c.value)) << c.cell;
    EXPECT_EQ(range_calls().back(), c.call);
  }
  // A5 was written an empty text and shows "." because no cell is stored there.
  EXPECT_EQ(grid(*sheet, 5, 2), (std::vector<std::string>{"2.5 =A1*2", "hello =A1*2", " =1+1 .",
                                                         "FALSE .", ". ."}));
  EXPECT_EQ(error_of(backend->edit_sheet(std::nullopt, "Book1", "Nope", "A1", number(1))),
            "Invalid index. (0x8002000B)");
}

TEST_F(Ranges, CopyAndCutWithinAWorkbook) {
  ASSERT_TRUE(backend->create_sheets(std::nullopt, "Book1", {"Other"}));
  auto other = excel->workbooks.at(0)->find_sheet("Other");
  seed(*sheet, {"1 =A1 .", "2 x ."});
  seed(*other, {"o1 o2"});
  excel->journal.clear();

  // The arguments are destination sheet and range, then source sheet (none meaning the same sheet)
  // and source range; the source is looked up first, then Copy is called on it with the
  // destination.
  ASSERT_TRUE(backend->copy_range(std::nullopt, "Book1", "Sheet1", "C1", std::nullopt, "A1:B2"));
  EXPECT_EQ(range_calls(), (std::vector<std::string>{
                               "Worksheet(Sheet1).Range(BSTR:A1:B2)",
                               "Worksheet(Sheet1).Range(BSTR:C1)",
                               "Range(Sheet1!$A$1:$B$2).Copy(DISPATCH:Range(Sheet1!$C$1))",
                           }));
  EXPECT_EQ(grid(*sheet, 2, 4), (std::vector<std::string>{"1 =A1 1 =A1", "2 x 2 x"}));

  // From another sheet, onto a whole multiple of the source.
  excel->journal.clear();
  // A one-row, two-column source onto a 2x4 destination fills it as two copies down and two
  // across, tiling o1 o2 four times.
  ASSERT_TRUE(backend->copy_range(std::nullopt, "Book1", "Sheet1", "A3:D4", "Other", "A1:B1"));
  EXPECT_EQ(range_calls(), (std::vector<std::string>{
                               "Worksheet(Other).Range(BSTR:A1:B1)",
                               "Worksheet(Sheet1).Range(BSTR:A3:D4)",
                               "Range(Other!$A$1:$B$1).Copy(DISPATCH:Range(Sheet1!$A$3:$D$4))",
                           }));
  EXPECT_EQ(grid(*sheet, 4, 4), (std::vector<std::string>{"1 =A1 1 =A1", "2 x 2 x",
                                                         "o1 o2 o1 o2", "o1 o2 o1 o2"}));

  // Cut moves the cells, leaving the source empty.
  excel->journal.clear();
  // The destination B2:C3 comes first and the source C1:D2 second; the cut block "1 =A1" / "2 x"
  // lands at B2:C3, overwriting B3 and C3 of the tiled rows, and C1:D2 is left empty.
  ASSERT_TRUE(backend->cut_range(std::nullopt, "Book1", "Sheet1", "B2:C3", std::nullopt, "C1:D2"));
  EXPECT_EQ(range_calls().back(), "Range(Sheet1!$C$1:$D$2).Cut(DISPATCH:Range(Sheet1!$B$2:$C$3))");
  EXPECT_EQ(grid(*sheet, 4, 4), (std::vector<std::string>{"1 =A1 . .", "2 1 =A1 .",
                                                         "o1 2 x o2", "o1 o2 o1 o2"}));

  // Unlike copy, a cut onto a larger area is refused even when the source would tile it.
  EXPECT_EQ(error_of(backend->cut_range(std::nullopt, "Book1", "Sheet1", "A1:D4", std::nullopt,
                                        "A1:B2")),
            "The information cannot be pasted because the Copy area and the paste area are not "
            "the same size and shape. (0x80020009)");
  EXPECT_EQ(error_of(backend->copy_range(std::nullopt, "Book1", "Sheet1", "A1", "Missing", "A1")),
            "Invalid index. (0x8002000B)");
}

TEST_F(Ranges, CopyBetweenWorkbooksNamesSheetsInsideTheRanges) {
  ASSERT_TRUE(backend->create_sheets(std::nullopt, "Book1", {"Data Sheet"}));
  // A new workbook is named Book2 and gets a Sheet1, which becomes the copy target.
  ASSERT_EQ(backend->new_workbook(std::nullopt).value_or(""), "Book2");
  auto data = excel->workbooks.at(0)->find_sheet("Data Sheet");
  auto target = excel->workbooks.at(1)->find_sheet("Sheet1");
  seed(*data, {"1 2", "3 =A1"});
  excel->journal.clear();

  // The source text has spaces around the quoted sheet and around the "!", and the journal shows
  // they are trimmed and the quotes removed before Excel is asked for "Data Sheet".
  ASSERT_TRUE(backend->copy_between_sheets(std::nullopt, "Book1", " 'Data Sheet' ! A1:B2 ",
                                           "Book2", "Sheet1!B1"));
  EXPECT_EQ(range_calls(),
            (std::vector<std::string>{
                "Worksheet(Data Sheet).Range(BSTR:A1:B2)",
                "Worksheet(Sheet1).Range(BSTR:B1)",
                "Range(Data Sheet!$A$1:$B$2).Copy(DISPATCH:Range(Sheet1!$B$1))",
            }));
  EXPECT_EQ(grid(*target, 2, 3), (std::vector<std::string>{". 1 2", ". 3 =A1"}));

  // Malformed texts are refused before Excel is asked anything.
  excel->journal.clear();
  // A range without "!", with nothing after it, or with a quoted empty sheet name is refused; the
  // error quotes the text as given, spaces included.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"A1:B2", "range 'A1:B2' must include a sheet name, e.g. Sheet1!A1:B2 (0x80004005)"},
      {"Sheet1!", "range 'Sheet1!' must include a non-empty sheet and range (0x80004005)"},
      {" '' !A1", "range ' '' !A1' must include a non-empty sheet and range (0x80004005)"},
  };
  for (const auto& [text, error] : refused) {
    EXPECT_EQ(error_of(backend->copy_between_sheets(std::nullopt, "Book1", "Sheet1!A1", "Book2",
                                                    text)),
              error);
  }
  EXPECT_TRUE(excel->journal.empty());
  // A well-formed text still fails when the workbook cannot be found.
  EXPECT_EQ(error_of(backend->copy_between_sheets(std::nullopt, "Book1", "Sheet1!A1", "Book9",
                                                  "Sheet1!A1")),
            "Invalid index. (0x8002000B)");
}

TEST(ParseSheetRange, SplitsAtTheFirstMarkAndTrims) {
  struct Case {
    std::string text;
    std::string sheet;  // "" when refused
    std::string range;
  };
  // The split is at the first "!" only, so "a!b!c" keeps "b!c" as the range; no-break and em
  // spaces and tabs are trimmed like plain spaces, and doubled quotes around "Quoted" are stripped
  // too. Text with no sheet, an empty sheet or an empty range is refused.
  const std::vector<Case> cases = {
      {"Sheet1!A1:B2", "Sheet1", "A1:B2"},
      {"'My Sheet'!C3", "My Sheet", "C3"},
      {"\u00a0'Data'\t!\u2003A1 ", "Data", "A1"},
      {"''Quoted''!A1", "Quoted", "A1"},
      {"a!b!c", "a", "b!c"},
      {"A1", "", ""},
      {"!A1", "", ""},
      {"Sheet1!  ", "", ""},
  };
  for (const auto& c : cases) {
    auto parsed = excel_windows::parse_sheet_range(c.text);
    if (c.sheet.empty()) {
      EXPECT_FALSE(parsed) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().text();
    EXPECT_EQ(parsed->sheet, c.sheet);
    EXPECT_EQ(parsed->range, c.range);
    // Both parts view the input.
    EXPECT_GE(parsed->sheet.data(), c.text.data());
    EXPECT_LE(parsed->range.data() + parsed->range.size(), c.text.data() + c.text.size());
  }
  EXPECT_EQ(excel_windows::strip_dollar_signs("$A$1:$D$20"), "A1:D20");
}

TEST_F(Ranges, ClearRemovesValuesFormulasAndFormats) {
  seed(*sheet, {"1 =A1", "x y"});
  Cell formatted = cell_from_entry("5");
  formatted.number_format = "0.00";
  formatted.style.font.bold = true;
  sheet->put(2, 2, formatted);
  // B2 held a number format and bold font on top of its value.
  ASSERT_TRUE(backend->clear_range(std::nullopt, "Book1", "Sheet1", "B1:B2"));
  EXPECT_EQ(range_calls().back(), "Range(Sheet1!$B$1:$B$2).Clear()");
  EXPECT_EQ(grid(*sheet, 2, 2), (std::vector<std::string>{"1 .", "x ."}));
  // The cell is gone entirely, format and style included, not just emptied.
  EXPECT_EQ(sheet->find(2, 2), nullptr);
  EXPECT_EQ(error_of(backend->clear_range(std::nullopt, "Book1", "Sheet1", "not a range")),
            "'not a range' is not a valid reference (0x80020009)");
}

}  // namespace
}  // namespace kelvo::testing
