// Auto-fit, row and column sizes, defined names and insert/delete of the COM backend against
// the stand-in Excel.

#include "excel_windows/backend_fixture.hpp"
#include "platform/excel/model.hpp"

namespace kelvo::testing {
namespace {

using excel_standin::cell_from_entry;

class Layout : public BookTest {
 protected:
  // The 3x3 fixture: each cell holds its own lower-case address.
  void fill_three_by_three() {
    // Clearing first matters because earlier cases shift cells into row 4 or column D; a reseed
    // that only overwrote the 3x3 block would leave those strays in the next case's grid.
    sheet->cells.clear();
    for (std::uint32_t row = 1; row <= 3; ++row) {
      for (std::uint32_t column = 1; column <= 3; ++column) {
        // The column number picks the letter, so column 1 gives 'a' and column 3 gives 'c'; row 2,
        // column 2 holds the entry "b2", which lets every expected grid show where each original
        // cell ended up.
        sheet->put(row, column, cell_from_entry(fmt::format("{}{}", char('a' + column - 1), row)));
      }
    }
  }
  // Rows 1 to 4, columns A to D, "." for an empty cell.
  std::vector<std::string> grid() const {
    std::vector<std::string> rows;
    // The view is one row and one column larger than the seed, so a cell pushed down or right by
    // one still shows; anything moved past row 4 or column D is not seen.
    for (std::uint32_t row = 1; row <= 4; ++row) {
      std::vector<std::string> cells;
      for (std::uint32_t column = 1; column <= 4; ++column) {
        const auto* cell = sheet->find(row, column);
        // An absent cell prints "."; a cell object that exists but holds nothing prints its
        // display text instead, so "." only proves that no cell is stored there.
        cells.push_back(cell == nullptr ? "." : excel_standin::display_text(cell->value));
      }
      // Cells are joined by single spaces; after a fresh seed row 1 reads "a1 b1 c1 .".
      rows.push_back(fmt::format("{}", fmt::join(cells, " ")));
    }
    return rows;
  }
};

// One table row: the range and operation word passed to insert_delete, the last call described in
// the journal, and the expected 4x4 grid afterwards.
struct InsertDeleteCase {
  std::string range;
  std::string operation;
  std::string last_call;  // the Insert or Delete as it reached Excel
  std::vector<std::string> grid;
};

TEST_F(Layout, InsertDeleteWordsOnThreeByThree) {
  // A bare "insert" on B2 moves b2 and b3 down one row within column B (b2 to row 3, b3 to row 4),
  // and a bare "delete" pulls b3 up; neither passes an argument. The shift words add an I4
  // argument, and the entire_row/column words widen the address to $2:$2 or $B:$B whatever cell is
  // named, so "C5" still removes all of column C.
  const std::vector<InsertDeleteCase> cases = {
      {"B2", "insert", "Range(Sheet1!$B$2).Insert()",
       {"a1 b1 c1 .", "a2 . c2 .", "a3 b2 c3 .", ". b3 . ."}},
      {"B2", "delete", "Range(Sheet1!$B$2).Delete()",
       {"a1 b1 c1 .", "a2 b3 c2 .", "a3 . c3 .", ". . . ."}},
      {"A1:B1", "insert_shift_down", "Range(Sheet1!$A$1:$B$1).Insert(I4:-4121)",
       {". . c1 .", "a1 b1 c2 .", "a2 b2 c3 .", "a3 b3 . ."}},
      {"B2:B3", "insert_shift_right", "Range(Sheet1!$B$2:$B$3).Insert(I4:-4161)",
       {"a1 b1 c1 .", "a2 . b2 c2", "a3 . b3 c3", ". . . ."}},
      {"A2:C2", "delete_shift_up", "Range(Sheet1!$A$2:$C$2).Delete(I4:-4162)",
       {"a1 b1 c1 .", "a3 b3 c3 .", ". . . .", ". . . ."}},
      {"B1:B3", "delete_shift_left", "Range(Sheet1!$B$1:$B$3).Delete(I4:-4159)",
       {"a1 c1 . .", "a2 c2 . .", "a3 c3 . .", ". . . ."}},
      {"B2", "insert_entire_row", "Range(Sheet1!$2:$2).Insert()",
       {"a1 b1 c1 .", ". . . .", "a2 b2 c2 .", "a3 b3 c3 ."}},
      {"B2", "insert_entire_column", "Range(Sheet1!$B:$B).Insert()",
       {"a1 . b1 c1", "a2 . b2 c2", "a3 . b3 c3", ". . . ."}},
      {"B2", "delete_entire_row", "Range(Sheet1!$2:$2).Delete()",
       {"a1 b1 c1 .", "a3 b3 c3 .", ". . . .", ". . . ."}},
      {"C5", "delete_entire_column", "Range(Sheet1!$C:$C).Delete()",
       {"a1 b1 . .", "a2 b2 . .", "a3 b3 . .", ". . . ."}},
  };
  // Each case reseeds and clears the journal, so it starts from the same 3x3 block and back() is
  // that case's own call.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    fill_three_by_three();
    excel->journal.clear();
    const auto done = backend->insert_delete(std::nullopt, "Book1", "Sheet1", c.range, c.operation);
    // ASSERT ends the test on a failed call, so no stale journal entry or grid is compared.
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(described_calls(*excel).back(), c.last_call);
    EXPECT_EQ(grid(), c.grid);
  }
}

TEST_F(Layout, InsertDeleteRefusesOtherWordsAfterTheRangeIsRead) {
  fill_three_by_three();
  const auto before = grid();
  // The three calls show the order of checks: with a known sheet and range only the word is
  // refused; with reference A0 the reference error wins although the word is also bad; with an
  // unknown sheet the sheet lookup error wins over both.
  EXPECT_EQ(error_of(backend->insert_delete(std::nullopt, "Book1", "Sheet1", "B2", "insert_row")),
            "unsupported insert_delete action (0x80004005)");
  EXPECT_EQ(error_of(backend->insert_delete(std::nullopt, "Book1", "Sheet1", "A0", "insert_row")),
            "'A0' is not a valid reference (0x80020009)");
  EXPECT_EQ(error_of(backend->insert_delete(std::nullopt, "Book1", "Nope", "A0", "insert_row")),
            "Invalid index. (0x8002000B)");
  // No refused call changed a cell.
  EXPECT_EQ(grid(), before);
}

TEST_F(Layout, MovedCellsKeepTheirFormatsAndWholeLinesTheirSizes) {
  fill_three_by_three();
  sheet->cells[{1, 1}].number_format = "0.00";
  sheet->cells[{2, 1}].number_format = "0%";
  // Keyed by row number; rows 2 and 4 have no entry before the insert.
  sheet->row_heights = {{1, 20.0}, {3, 30.0}};
  sheet->column_widths = {{2, 12.0}};

  // Inserting row 2 moves old rows 2 and 3 down one, carrying a2's "0%" to row 3.
  ASSERT_TRUE(backend->insert_delete(std::nullopt, "Book1", "Sheet1", "A2", "insert_entire_row"));
  EXPECT_EQ(sheet->cells.at({3, 1}).number_format, "0%");     // a2 moved down with its format
  EXPECT_EQ(sheet->cells.at({2, 1}).number_format, "0.00");   // the new row formatted from above
  EXPECT_TRUE(std::holds_alternative<std::monostate>(sheet->cells.at({2, 1}).value));
  // Worked: {1:20, 3:30} becomes {1:20, 2:20, 4:30}; row 3's height moves with it to row 4, and
  // the new row 2 takes 20 from row 1 above it, as its cell took row 1's format.
  EXPECT_EQ(sheet->row_heights, (std::map<std::uint32_t, double>{{1, 20.0}, {2, 20.0}, {4, 30.0}}));

  ASSERT_TRUE(backend->insert_delete(std::nullopt, "Book1", "Sheet1", "A1", "delete_entire_column"));
  // Deleting column A moves column B's width of 12 to column 1.
  EXPECT_EQ(sheet->column_widths, (std::map<std::uint32_t, double>{{1, 12.0}}));
  ASSERT_TRUE(backend->insert_delete(std::nullopt, "Book1", "Sheet1", "B1", "delete_entire_row"));
  // Deleting row 1 drops its 20 and shifts the rest up: row 2's 20 becomes row 1's and row 4's 30
  // becomes row 3's.
  EXPECT_EQ(sheet->row_heights, (std::map<std::uint32_t, double>{{1, 20.0}, {3, 30.0}}));

  // Cells with content are never pushed off the sheet.
  sheet->put(excel_standin::kMaxRows, 1, cell_from_entry("last"));
  // "last" sits in the final row of column A, so shifting column A down from A1 would push it past
  // the sheet; the call is refused instead.
  EXPECT_EQ(error_of(backend->insert_delete(std::nullopt, "Book1", "Sheet1", "A1",
                                            "insert_shift_down")),
            "To prevent possible loss of data, Excel cannot shift nonblank cells off of the "
            "worksheet. (0x80020009)");
}

TEST_F(Layout, AutoFitFitsColumnsThenRowsOfTheUsedRangeOrTheGivenRange) {
  sheet->put(1, 1, cell_from_entry("Hello world"));
  sheet->put(2, 2, cell_from_entry("abc"));
  sheet->put(3, 3, cell_from_entry("line1\nline22"));
  // With no range given the used range A1:C3 is fitted, as the journal below confirms.
  ASSERT_TRUE(backend->auto_fit(std::nullopt, "Book1", "Sheet1", std::nullopt));
  // In this model a width is the character count of the longest line: "Hello world" gives 11,
  // "abc" 3, and "line1\nline22" 6 from "line22"; heights are 15 per line, so row 3's two lines
  // give 30.
  EXPECT_EQ(sheet->column_widths,
            (std::map<std::uint32_t, double>{{1, 11.0}, {2, 3.0}, {3, 6.0}}));
  EXPECT_EQ(sheet->row_heights,
            (std::map<std::uint32_t, double>{{1, 15.0}, {2, 15.0}, {3, 30.0}}));
  const auto calls = described_calls(*excel);
  // Only the last five calls are compared; Columns and Rows are both fetched before either
  // AutoFit, and both objects describe themselves by the same A1:C3 address.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 5, calls.end()),
            (std::vector<std::string>{
                "Worksheet(Sheet1).UsedRange()", "Range(Sheet1!$A$1:$C$3).Columns()",
                "Range(Sheet1!$A$1:$C$3).Rows()", "Range(Sheet1!$A$1:$C$3).AutoFit()",
                "Range(Sheet1!$A$1:$C$3).AutoFit()"}));

  sheet->column_widths = {{1, 20.0}, {4, 30.0}};
  sheet->row_heights.clear();
  // B1 gets a long text just outside the range given below, to show it does not widen column B.
  sheet->put(1, 2, cell_from_entry("outside the range"));
  ASSERT_TRUE(backend->auto_fit(std::nullopt, "Book1", "Sheet1", "B2:D10"));
  // Column A lies outside B2:D10 and keeps 20; column B fits "abc" to 3 despite B1; column D,
  // empty inside the range, loses its preset 30 entirely rather than keeping it.
  EXPECT_EQ(sheet->column_widths,
            (std::map<std::uint32_t, double>{{1, 20.0}, {2, 3.0}, {3, 6.0}}));
  // Only rows 2 and 3 hold content inside the range, so rows 4 to 10 get no height entry, and row
  // 1, cleared above, stays without one.
  EXPECT_EQ(sheet->row_heights, (std::map<std::uint32_t, double>{{2, 15.0}, {3, 30.0}}));
  // The piece after the colon is empty, and that empty piece is what the error quotes.
  EXPECT_EQ(error_of(backend->auto_fit(std::nullopt, "Book1", "Sheet1", "B2:")),
            "'' is not a valid reference (0x80020009)");
}

struct DimensionCase {
  std::string sheet;
  std::string dimension;
  std::int32_t index;
  double size;
  std::string error;  // empty for success
};

// "Row" and "columns" are refused, so the word must match exactly in lower case; the "Nope" case
// shows the sheet is looked up before the word is checked. Index 0 and 16385 fail when the row or
// column is fetched, while 410 and 255.5 fail only when the size is set.
TEST_F(Layout, SetDimensions) {
  const std::vector<DimensionCase> cases = {
      {"Sheet1", "row", 3, 30.0, ""},
      {"Sheet1", "column", 2, 20.0, ""},
      {"Sheet1", "Row", 3, 30.0, "dimension must be 'row' or 'column' (0x80004005)"},
      {"Sheet1", "columns", 2, 20.0, "dimension must be 'row' or 'column' (0x80004005)"},
      {"Nope", "Row", 3, 30.0, "Invalid index. (0x8002000B)"},
      {"Sheet1", "row", 0, 30.0,
       "Unable to get the Rows property of the Worksheet class (0x80020009)"},
      {"Sheet1", "column", 16385, 10.0,
       "Unable to get the Columns property of the Worksheet class (0x80020009)"},
      {"Sheet1", "row", 4, 410.0, "Unable to set the RowHeight property (0x80020009)"},
      {"Sheet1", "column", 4, 255.5, "Unable to set the ColumnWidth property (0x80020009)"},
  };
  // Cases share one sheet with no reset, and every failing case leaves sizes alone, so only the
  // two successes remain below.
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", c.dimension, c.index, c.size));
    const auto done =
        backend->set_dimensions(std::nullopt, "Book1", c.sheet, c.dimension, c.index, c.size);
    EXPECT_EQ(done ? std::string() : done.error(), c.error);
  }
  EXPECT_EQ(sheet->row_heights, (std::map<std::uint32_t, double>{{3, 30.0}}));
  EXPECT_EQ(sheet->column_widths, (std::map<std::uint32_t, double>{{2, 20.0}}));
  // The journal is never cleared here, so indices count from the start: entries 6 and 7 are the
  // first case's Rows fetch and RowHeight write, with earlier entries coming before that first
  // case.
  EXPECT_EQ(described_calls(*excel)[6], "Worksheet(Sheet1).Rows(I4:3)");
  EXPECT_EQ(described_calls(*excel)[7], "Range(Sheet1!$3:$3).RowHeight(R8:30)");
}

struct NameCase {
  std::string workbook;
  std::string action;
  std::string name;
  std::optional<std::string> refers_to;
  std::string error;                // empty for success
  std::vector<std::string> names;   // the workbook's names afterwards, "name refers_to"
};

// Cases run in order on the same workbook, so each expected names list is cumulative: Total is
// created, then repointed to $B$1, then Rate is added after it. A missing refers_to stops an
// update, "Delete" is refused for its capital, deleting Missing or using Book9 fails at lookup, a
// delete ignores the refers_to it is given, and "B2" is refused as a name.
TEST_F(Layout, ManageName) {
  const std::vector<NameCase> cases = {
      {"Book1", "create", "Total", "=Sheet1!$A$1:$A$10", "", {"Total =Sheet1!$A$1:$A$10"}},
      {"Book1", "update", "Total", "=Sheet1!$B$1", "", {"Total =Sheet1!$B$1"}},
      {"Book1", "create", "Rate", "=0.2", "", {"Total =Sheet1!$B$1", "Rate =0.2"}},
      {"Book1", "update", "Rate", std::nullopt, "refers_to is required for create/update (0x80004005)",
       {"Total =Sheet1!$B$1", "Rate =0.2"}},
      {"Book1", "Delete", "Rate", std::nullopt, "action must be create, update, or delete (0x80004005)",
       {"Total =Sheet1!$B$1", "Rate =0.2"}},
      {"Book1", "delete", "Missing", std::nullopt, "Invalid index. (0x8002000B)",
       {"Total =Sheet1!$B$1", "Rate =0.2"}},
      {"Book1", "delete", "Rate", "=ignored", "", {"Total =Sheet1!$B$1"}},
      {"Book1", "create", "B2", "=1", "The name 'B2' is not a valid defined name (0x80020009)",
       {"Total =Sheet1!$B$1"}},
      {"Book9", "rename", "Total", std::nullopt, "Invalid index. (0x8002000B)",
       {"Total =Sheet1!$B$1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.action, c.name));
    // The view points into c.refers_to, which lives in the table for the whole loop, so it stays
    // valid through the call.
    const std::optional<std::string_view> refers_to =
        c.refers_to ? std::optional<std::string_view>(*c.refers_to) : std::nullopt;
    const auto done = backend->manage_name(std::nullopt, c.workbook, c.action, c.name, refers_to);
    EXPECT_EQ(done ? std::string() : done.error(), c.error);
    std::vector<std::string> names;
    // Names are read straight from the first workbook's model in stored order, which keeps
    // creation order in the expected lists.
    for (const auto& n : excel->workbooks[0]->names) {
      names.push_back(n.name + " " + n.refers_to);
    }
    EXPECT_EQ(names, c.names);
  }
}

}  // namespace
}  // namespace kelvo::testing
