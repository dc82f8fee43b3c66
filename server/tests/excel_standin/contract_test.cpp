// The stand-in Excel's contract, one table per member group. Each row is one call through the
// COM helpers; rows of a table run in order against one Excel, so puts are seen by later gets.
// The answer is written as the journal writes VARIANTs ("I4:3", "BSTR:x",
// "DISPATCH:Worksheet(Sheet1)", "EMPTY"), or "ERR:" and the ComError text.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <variant>

#include "lib/excel_windows/com_helpers.hpp"
#include "ole/leak_check.hpp"
#include "platform/excel/dispatch.hpp"
#include "platform/excel/excel.hpp"
#include "platform/excel/model.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace kelvo::excel_windows;
using kelvo::excel_standin::describe_variant;

// kPut is the only kind run() treats specially: such rows go through put_property with their first
// argument, while every other kind, including kGet and kCall, goes through dispatch_invoke with
// all arguments.
constexpr WORD kPut = DISPATCH_PROPERTYPUT;

using Arg = std::variant<std::int32_t, double, bool, std::string>;

// One call of a contract table. run() resolves object to a dispatch pointer, invokes member with
// kind and args, and compares the journal-style answer as a plain string with expected.
struct Row {
  std::string object;  // a fixture object ("app", "books", "book", "sheets", "sheet", "names")
                       // or "range:<text>" for sheet.Range(text), or "<object>.<member>"
                       // for a property of it (e.g. "range:B2:C3.Rows")
  std::string member;
  // A put row must carry at least one argument, because run() reads args.front() for it and
  // ignores the rest.
  WORD kind;
  // Converted in order by to_variant. The rows spell text as std::string(...) so the string
  // alternative is chosen; 7 becomes I4 and 7.0 becomes R8, which is why some rows write 30.0 or
  // 300.0.
  std::vector<Arg> args;
  // Either the describe_variant text of the result, "EMPTY" for a successful put, or "ERR:"
  // followed by the ComError text, including its hex code.
  std::string expected;
};

// Maps each Arg alternative to the VARIANT helper of the same type: int32 to variant_i4, double to
// variant_r8, bool to variant_bool, and string to variant_text. Exactly one branch returns for
// each alternative, so the lambda always yields a value.
VARIANT to_variant(const Arg& arg) {
  return std::visit(
      [](const auto& v) -> VARIANT {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::int32_t>) return variant_i4(v);
        if constexpr (std::is_same_v<T, double>) return variant_r8(v);
        if constexpr (std::is_same_v<T, bool>) return variant_bool(v);
        if constexpr (std::is_same_v<T, std::string>) return variant_text(v);
      },
      arg);
}

// Each test gets a fresh Excel with one workbook (Book1), its sheets collection, Sheet1 and its
// Names, all stored in objects under the keys the tables use. instance exposes the model behind
// the server, so tests can seed cells or check state directly.
class StandinContract : public kelvo::testing::LeakCheckedTest {
 protected:
  void SetUp() override {
    LeakCheckedTest::SetUp();
    CLSID clsid{};
    // ASSERT inside SetUp stops the test at once if the ProgID is not registered, before any later
    // line dereferences a null pointer.
    ASSERT_EQ(CLSIDFromProgID(OLESTR("Excel.Application"), &clsid), S_OK);
    IDispatch* created = nullptr;
    // The server is asked for as a local (out-of-process) server. created comes back holding one
    // reference, which DispatchPtr adopts, so no AddRef is added here.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&created)),
              S_OK);
    objects["app"] = DispatchPtr(created);
    // instance_of reaches the model of the same Excel behind created; the tests read workbooks,
    // sheets, active_workbook and active_sheet through it.
    instance = kelvo::excel_standin::instance_of(created);
    objects["books"] = get_dispatch_property(created, "Workbooks").value();
    // Adding one workbook makes Book1, which is why the tables start with Workbooks.Count at 1 and
    // every Range description names Sheet1.
    objects["book"] = call_dispatch_method(objects["books"].get(), "Add", {}).value();
    objects["sheets"] = get_dispatch_property(objects["book"].get(), "Worksheets").value();
    objects["sheet"] = get_worksheet(objects["book"].get(), "Sheet1").value();
    objects["names"] = get_dispatch_property(objects["book"].get(), "Names").value();
  }
  // Every dispatch pointer and the model handle are dropped before the base TearDown runs, so no
  // reference held by the fixture is still alive at that point.
  void TearDown() override {
    objects.clear();
    instance.reset();
    LeakCheckedTest::TearDown();
  }

  // Splits at the last dot only when the text after it holds no ':'. For example,
  // "range:B2:C3.Rows" resolves "range:B2:C3" and then reads Rows, and "sheet.UsedRange" reads
  // UsedRange of the fixture sheet. Recursion allows longer chains such as "range:B2:C3.Borders".
  // A path with no such dot is either range text or a key of objects.
  DispatchPtr resolve(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot != std::string_view::npos && path.substr(dot).find(':') == std::string_view::npos) {
      DispatchPtr parent = resolve(path.substr(0, dot));
      return get_dispatch_property(parent.get(), path.substr(dot + 1)).value();
    }
    // The text after the six-character "range:" prefix goes unchanged to Range on the fixture
    // sheet, so every range row addresses Sheet1 and gets a new Range object each time.
    if (path.starts_with("range:")) {
      return call_dispatch_method(objects["sheet"].get(), "Range",
                                  {variant_text(path.substr(6))})
          .value();
    }
    // at() throws for a key that was never registered. The AddRef gives the returned DispatchPtr
    // its own reference, so releasing it leaves the map's pointer valid.
    IDispatch* object = objects.at(std::string(path)).get();
    object->AddRef();
    return DispatchPtr(object);
  }

  // Rows run strictly in order against the same Excel, so a put is visible to every later row. A
  // failing row is reported with EXPECT, and the rows after it still run, though they may then
  // fail in turn because they depend on it.
  void run(const std::vector<Row>& rows) {
    for (const auto& row : rows) {
      DispatchPtr target = resolve(row.object);
      std::vector<VARIANT> arguments;
      for (const auto& arg : row.args) arguments.push_back(to_variant(arg));
      std::string answer;
      // The put path sends only the first argument. Indexed puts with extra arguments are
      // exercised separately through dispatch_invoke in PutsTakeNoPositionalArgument.
      if (row.kind == kPut) {
        auto done = put_property(target.get(), row.member, arguments.front());
        // A put has no result VARIANT, so its success is written as "EMPTY", the same text a get
        // of an empty value yields.
        answer = done ? "EMPTY" : "ERR:" + done.error().text();
      } else {
        // The converted arguments are moved into the call. The result wraps a VARIANT, which
        // describe_variant renders in the journal format the expected strings use.
        auto result = dispatch_invoke(target.get(), row.member, row.kind, std::move(arguments));
        answer = result ? describe_variant(result->get()) : "ERR:" + result.error().text();
      }
      // The message carries object and member, so a failing row can be found within a long table.
      EXPECT_EQ(answer, row.expected) << row.object << "." << row.member;
    }
  }

  // Keyed by the names rows use as object. Tests add keys mid-run ("rule", "scale", "B1",
  // "C1:D2"); a key such as "C1:D2" has no "range:" prefix and no dot, so resolve looks it up
  // here.
  std::map<std::string, DispatchPtr> objects;
  std::shared_ptr<kelvo::excel_standin::Instance> instance;
};

// The same text answers every Item lookup that misses, whether by position or by name, across
// Workbooks, Worksheets, Names and FormatConditions.
const std::string kInvalidIndex = "ERR:Invalid index. (0x8002000B)";

TEST_F(StandinContract, Application) {
  // Names match without regard to case. Ready can be read but not put, so its put is refused as
  // member-not-found. Calculation keeps the value put in and refuses 7. Quit is unknown. A get
  // with an argument or a put of text into a bool property fails with the standard COM errors.
  run({
      {"app", "Workbooks", kGet, {}, "DISPATCH:Workbooks"},
      {"app", "Visible", kGet, {}, "BOOL:false"},
      {"app", "Visible", kPut, {true}, "EMPTY"},
      {"app", "visible", kGet, {}, "BOOL:true"},  // names ignore case
      {"app", "DisplayAlerts", kGet, {}, "BOOL:true"},
      {"app", "DisplayAlerts", kPut, {false}, "EMPTY"},
      {"app", "DisplayAlerts", kGet, {}, "BOOL:false"},
      {"app", "Interactive", kGet, {}, "BOOL:true"},
      {"app", "Ready", kGet, {}, "BOOL:true"},
      {"app", "Ready", kPut, {false}, "ERR:Member not found. (0x80020003)"},
      {"app", "Calculation", kGet, {}, "I4:-4105"},
      {"app", "Calculation", kPut, {-4135}, "EMPTY"},
      {"app", "Calculation", kGet, {}, "I4:-4135"},
      {"app", "Calculation", kPut, {7},
       "ERR:The value 7 is not accepted (0x80020009)"},
      {"app", "WindowState", kPut, {-4143}, "EMPTY"},
      {"app", "Calculate", kCall, {}, "EMPTY"},
      {"app", "Quit", kCall, {}, "ERR:Unknown name. (0x80020006)"},
      {"app", "Visible", kGet, {1}, "ERR:Invalid number of parameters. (0x8002000E)"},
      {"app", "Visible", kPut, {std::string("yes")}, "ERR:Type mismatch. (0x80020005)"},
  });
}

// The table rows put one value; an indexed put is refused by every class alike.
TEST_F(StandinContract, PutsTakeNoPositionalArgument) {
  // One member from each of three classes: the application, a worksheet, and a Font reached
  // through a path, so the refusal is checked per class and not just once.
  for (const auto& [object, member] : std::vector<std::pair<std::string, std::string>>{
           {"app", "Visible"}, {"sheet", "Name"}, {"range:B2.Font", "Bold"}}) {
    // Two arguments are sent, an I4 index ahead of the bool value, turning the put into an indexed
    // put.
    auto put = dispatch_invoke(resolve(object).get(), member, kPut,
                               {variant_i4(1), variant_bool(true)}, true);
    ASSERT_FALSE(put) << object << "." << member;
    // The code itself is checked, so a refusal with any other HRESULT still fails the test.
    EXPECT_EQ(put.error().code, DISP_E_BADPARAMCOUNT) << object << "." << member;
  }
}

TEST_F(StandinContract, WorkbooksAndWorkbook) {
  // TempFolder supplies a writable directory; copy is a path inside it that SaveCopyAs writes and
  // Open later reads back.
  const kelvo::test::TempFolder folder;
  const auto copy = folder.file("kelvo_contract_copy.json");
  // Item finds "book1" by name in any case, and position 3 misses while only two books exist. Save
  // refuses a book that has never had a file, but SaveCopyAs writes one that Open then loads as a
  // third workbook named after the file.
  run({
      {"books", "Count", kGet, {}, "I4:1"},
      {"books", "Add", kCall, {}, "DISPATCH:Workbook(Book2)"},
      {"books", "Count", kGet, {}, "I4:2"},
      {"books", "Item", kCall, {std::string("book1")}, "DISPATCH:Workbook(Book1)"},
      {"books", "Item", kCall, {2}, "DISPATCH:Workbook(Book2)"},
      {"books", "Item", kCall, {3}, kInvalidIndex},
      {"books", "Item", kCall, {std::string("Nope.xlsx")}, kInvalidIndex},
      {"books", "Open", kCall, {std::string("/nonexistent/x.json")},
       "ERR:Cannot open '/nonexistent/x.json': no such file (0x80020009)"},
      {"book", "Name", kGet, {}, "BSTR:Book1"},
      {"book", "Worksheets", kGet, {}, "DISPATCH:Worksheets(Book1)"},
      {"book", "Names", kGet, {}, "DISPATCH:Names(Book1)"},
      {"book", "Activate", kCall, {}, "EMPTY"},
      {"book", "Save", kCall, {},
       "ERR:'Book1' has no file yet; the stand-in saves only opened workbooks (0x80020009)"},
      {"book", "SaveCopyAs", kCall, {copy}, "EMPTY"},
      {"book", "SaveCopyAs", kCall, {std::string("/nonexistent/dir/x.json")},
       "ERR:Cannot save '/nonexistent/dir/x.json': the file cannot be written (0x80020009)"},
      {"books", "Open", kCall, {copy}, "DISPATCH:Workbook(kelvo_contract_copy.json)"},
      {"books", "Count", kGet, {}, "I4:3"},
  });
  // The model counts workbooks from zero, so the third book, the one just opened, sits at index 2.
  EXPECT_EQ(instance->active_workbook, 2u);  // the opened book is active
}

TEST_F(StandinContract, WorksheetsAddBeforeTheActiveSheet) {
  // The added sheet goes before the active one and becomes active itself. The first Add gives the
  // order Sheet2, Sheet1, and the second puts Sheet3 ahead of Sheet2. Positions count from 1, so
  // Item(0) misses, and names match in any case.
  run({
      {"sheets", "Count", kGet, {}, "I4:1"},
      {"sheets", "Add", kCall, {}, "DISPATCH:Worksheet(Sheet2)"},
      {"sheets", "Item", kCall, {1}, "DISPATCH:Worksheet(Sheet2)"},
      {"sheets", "Item", kCall, {2}, "DISPATCH:Worksheet(Sheet1)"},
      {"sheets", "Add", kCall, {}, "DISPATCH:Worksheet(Sheet3)"},
      {"sheets", "Item", kCall, {1}, "DISPATCH:Worksheet(Sheet3)"},
      {"sheets", "Item", kCall, {std::string("SHEET1")}, "DISPATCH:Worksheet(Sheet1)"},
      {"sheets", "Item", kCall, {0}, kInvalidIndex},
      {"sheets", "Item", kCall, {std::string("Missing")}, kInvalidIndex},
      {"sheets", "Count", kGet, {}, "I4:3"},
  });
}

TEST_F(StandinContract, WorksheetNameRules) {
  // Shared tail of every refused-name message; each expected text is the quoted name followed by
  // this tail.
  const std::string refused = " is not valid: use 1 to 31 characters, none of : \\ / ? * [ ], "
                              "and no apostrophe at either end (0x80020009)";
  // Sheet2 is added first so that renaming Sheet1 to "sheet2" collides without regard to case. 31
  // characters are accepted and 32 refused. Renaming to "SHEET1" is allowed because the only match
  // is the sheet itself. The accented name is then read back byte for byte.
  std::vector<Row> rows = {
      {"sheets", "Add", kCall, {}, "DISPATCH:Worksheet(Sheet2)"},
      {"sheet", "Name", kPut, {std::string("")}, "ERR:The sheet name ''" + refused},
      {"sheet", "Name", kPut, {std::string(32, 'x')},
       "ERR:The sheet name '" + std::string(32, 'x') + "'" + refused},
      {"sheet", "Name", kPut, {std::string("'quoted")}, "ERR:The sheet name ''quoted'" + refused},
      {"sheet", "Name", kPut, {std::string("sheet2")},
       "ERR:The sheet name 'sheet2' is already taken (0x80020009)"},
      {"sheet", "Name", kPut, {std::string("SHEET1")}, "EMPTY"},  // its own name, new case
      {"sheet", "Name", kPut, {std::string(31, 'y')}, "EMPTY"},
      {"sheet", "Name", kPut, {std::string("Données 2024")}, "EMPTY"},
      {"sheet", "Name", kGet, {}, "BSTR:Données 2024"},
  };
  // One row per forbidden character, each placed between "a" and "b" so the character is neither
  // first nor last. Each of these puts fails, so the name stays the accented one.
  for (const char bad : std::string_view(":\\/?*[]")) {
    const std::string name = std::string("a") + bad + "b";
    rows.push_back({"sheet", "Name", kPut, {name}, "ERR:The sheet name '" + name + "'" + refused});
  }
  run(rows);
}

TEST_F(StandinContract, RangeAddressing) {
  // Builds the message for text that does not parse as a reference, quoting the text unchanged,
  // including a leading space or an empty string.
  const auto invalid = [](std::string_view text) {
    return fmt::format("ERR:'{}' is not a valid reference (0x80020009)", text);
  };
  // Addresses come back absolute, with corners ordered ($B$2:a1 gives $A$1:$B$2). Defined names
  // resolve in any case, so Total,B1 counts 3 + 1 = 4 cells and A1:B3 counts 2 × 3 = 6. The whole
  // sheet holds 1048576 × 16384 = 17179869184 cells, too many for I4, so it is answered as R8.
  // XFD1048576 is the last cell, and XFE1 and A1048577 fall one past it.
  run({
      {"names", "Add", kCall, {std::string("Total"), std::string("=Sheet1!$A$1:$A$3")},
       "DISPATCH:Name(Total)"},
      {"names", "Add", kCall, {std::string("Elsewhere"), std::string("=Other!$B$2")},
       "DISPATCH:Name(Elsewhere)"},
      {"range:A1", "Address", kGet, {}, "BSTR:$A$1"},
      {"range:$B$2:a1", "Address", kGet, {}, "BSTR:$A$1:$B$2"},
      {"range:B$2:$C3", "Address", kGet, {}, "BSTR:$B$2:$C$3"},
      {"range:A:C", "Address", kGet, {}, "BSTR:$A:$C"},
      {"range:$3:5", "Address", kGet, {}, "BSTR:$3:$5"},
      {"range:A1,C3:D4", "Address", kGet, {}, "BSTR:$A$1,$C$3:$D$4"},
      {"range:XFD1048576", "Address", kGet, {}, "BSTR:$XFD$1048576"},
      {"range:total", "Address", kGet, {}, "BSTR:$A$1:$A$3"},
      {"range:Total,B1", "Count", kGet, {}, "I4:4"},
      {"range:A1:B3", "Count", kGet, {}, "I4:6"},
      {"range:A:A", "Count", kGet, {}, "I4:1048576"},
      {"range:1:1048576", "Count", kGet, {}, "R8:17179869184"},
      {"range:B2:D10.Rows", "Count", kGet, {}, "I4:9"},
      {"range:B2:D10.Columns", "Count", kGet, {}, "I4:3"},
      {"sheet", "Range", kCall, {std::string("Elsewhere")},
       "ERR:The name 'Elsewhere' refers to another sheet (0x80020009)"},
      {"sheet", "Range", kCall, {std::string("XFE1")}, invalid("XFE1")},
      {"sheet", "Range", kCall, {std::string("A1048577")}, invalid("A1048577")},
      {"sheet", "Range", kCall, {std::string("A0")}, invalid("A0")},
      {"sheet", "Range", kCall, {std::string("")}, invalid("")},
      {"sheet", "Range", kCall, {std::string("A$$1")}, invalid("A$$1")},
      {"sheet", "Range", kCall, {std::string("A")}, invalid("A")},
      {"sheet", "Range", kCall, {std::string("A1:3")}, invalid("A1:3")},
      {"sheet", "Range", kCall, {std::string(" A1")}, invalid(" A1")},
      {"sheet", "Range", kCall, {std::string("Sheet1!A1")}, invalid("Sheet1!A1")},
      {"sheet", "Range", kCall, {5}, "ERR:Type mismatch. (0x80020005)"},
  });
}

TEST_F(StandinContract, CellsValuesFormulasAndText) {
  // Numbers are stored as doubles, so 7 reads back as R8:7, and the text "42" is taken as typed
  // and becomes a number. A formula is stored but not computed, so its Value2 stays empty. A
  // Formula put without "=" becomes a plain value, and an empty string clears the cell. A scalar
  // put fills every cell of a range, a multi-cell Value2 reads as an array, and Text answers only
  // for one cell.
  run({
      {"range:A1", "Value2", kGet, {}, "EMPTY"},
      {"range:A1", "Text", kGet, {}, "BSTR:"},
      {"range:A1", "Value2", kPut, {1234.5}, "EMPTY"},
      {"range:A1", "Value2", kGet, {}, "R8:1234.5"},
      {"range:A1", "Formula", kGet, {}, "BSTR:1234.5"},
      {"range:A1", "Text", kGet, {}, "BSTR:1234.5"},
      {"range:A2", "Value2", kPut, {7}, "EMPTY"},
      {"range:A2", "Value2", kGet, {}, "R8:7"},
      {"range:A3", "Value2", kPut, {true}, "EMPTY"},
      {"range:A3", "Text", kGet, {}, "BSTR:TRUE"},
      {"range:A4", "Value2", kPut, {std::string("42")}, "EMPTY"},  // typed: a number
      {"range:A4", "Value2", kGet, {}, "R8:42"},
      {"range:A5", "Value2", kPut, {std::string("=SUM(A1:A2)")}, "EMPTY"},
      {"range:A5", "Formula", kGet, {}, "BSTR:=SUM(A1:A2)"},
      {"range:A5", "Value2", kGet, {}, "EMPTY"},  // never evaluated
      {"range:A6", "Formula", kPut, {std::string("plain text")}, "EMPTY"},
      {"range:A6", "Value2", kGet, {}, "BSTR:plain text"},
      {"range:A7", "Value2", kPut, {1e21}, "EMPTY"},
      {"range:A7", "Text", kGet, {}, "BSTR:1E+21"},
      {"range:A1", "Value2", kPut, {std::string("")}, "EMPTY"},
      {"range:A1", "Value2", kGet, {}, "EMPTY"},
      {"range:B1:C2", "Value2", kPut, {9}, "EMPTY"},  // a scalar fills the range
      {"range:C2", "Value2", kGet, {}, "R8:9"},
      {"range:B1:C2", "Value2", kGet, {}, "ARRAY:2x2"},
      {"range:B1:C2", "Text", kGet, {},
       "ERR:The stand-in reads this property of one cell only (0x80020009)"},
      {"range:B1:C2", "Address", kGet, {1}, "ERR:Invalid number of parameters. (0x8002000E)"},
  });
}

TEST_F(StandinContract, ItemUsedRangeAndSpecialCells) {
  // An empty sheet's UsedRange is $A$1. Item(row, column) counts from the range's top-left corner
  // starting at 1 and may leave the range: (2, 3) from B2 gives D3. A single index walks row by
  // row over the range's width of 2: index 3 gives (3−1)/2 = 1 row down and (3−1)%2 = 0 columns,
  // so B3. SpecialCells answers the formula cells B4 and C5 but not B2, which holds a plain value.
  // Clearing Z9 shrinks UsedRange back to $B$2:$C$5.
  run({
      {"sheet.UsedRange", "Address", kGet, {}, "BSTR:$A$1"},
      {"range:B2:C3", "Item", kCall, {1, 1}, "DISPATCH:Range(Sheet1!$B$2)"},
      {"range:B2:C3", "Item", kCall, {2, 3}, "DISPATCH:Range(Sheet1!$D$3)"},  // may leave
      {"range:B2:C3", "Item", kCall, {3}, "DISPATCH:Range(Sheet1!$B$3)"},     // row by row
      {"range:B2:C3.Rows", "Item", kCall, {2}, "DISPATCH:Range(Sheet1!$B$3:$C$3)"},
      {"range:B2:C3.Columns", "Item", kCall, {1}, "DISPATCH:Range(Sheet1!$B$2:$B$3)"},
      {"range:A1", "Item", kCall, {0, 1}, "ERR:Item is outside the sheet (0x80020009)"},
      {"range:B2:C5", "SpecialCells", kCall, {-4123}, "ERR:No cells were found. (0x80020009)"},
      {"range:B2", "Value2", kPut, {1}, "EMPTY"},
      {"range:C5", "Formula", kPut, {std::string("=B2*2")}, "EMPTY"},
      {"range:B4", "Formula", kPut, {std::string("=B2")}, "EMPTY"},
      {"range:Z9", "Formula", kPut, {std::string("=1")}, "EMPTY"},
      {"sheet.UsedRange", "Address", kGet, {}, "BSTR:$B$2:$Z$9"},
      {"range:B2:C5", "SpecialCells", kCall, {-4123}, "DISPATCH:Range(Sheet1!$B$4,$C$5)"},
      {"range:Z9", "Value2", kPut, {std::string("")}, "EMPTY"},
      {"sheet.UsedRange", "Address", kGet, {}, "BSTR:$B$2:$C$5"},
      {"range:B2:C5", "SpecialCells", kCall, {2},
       "ERR:SpecialCells type 2 is not offered by the stand-in (0x80020009)"},
  });
}

TEST_F(StandinContract, RowHeightsAndColumnWidths) {
  // A height put through A3 applies to the whole row, so B3 reads it too, and a width put through
  // B1 is read at B9. A2:A3 now differ in height, so the read answers VT_NULL. A width of 300 is
  // refused.
  run({
      {"range:A3", "RowHeight", kGet, {}, "R8:15"},
      {"range:A3", "RowHeight", kPut, {30.0}, "EMPTY"},
      {"range:B3", "RowHeight", kGet, {}, "R8:30"},
      {"range:A2:A3", "RowHeight", kGet, {}, "VT:1"},  // differing: VT_NULL
      {"range:B1", "ColumnWidth", kPut, {20}, "EMPTY"},
      {"range:B9", "ColumnWidth", kGet, {}, "R8:20"},
      {"range:A1", "ColumnWidth", kPut, {300.0},
       "ERR:Unable to set the ColumnWidth property (0x80020009)"},
  });
}

TEST_F(StandinContract, Names) {
  // Adding "TOTAL" redefines the existing "Total" rather than adding a second name, so Count stays
  // 1 and the later RefersTo holds the second formula. A name spelled like a cell reference, or
  // one containing a space, is refused.
  run({
      {"names", "Count", kGet, {}, "I4:0"},
      {"names", "Add", kCall, {std::string("Total"), std::string("=Sheet1!$A$1")},
       "DISPATCH:Name(Total)"},
      {"names", "Add", kCall, {std::string("TOTAL"), std::string("=Sheet1!$B$1")},
       "DISPATCH:Name(TOTAL)"},  // redefines
      {"names", "Count", kGet, {}, "I4:1"},
      {"names", "Item", kCall, {std::string("total")}, "DISPATCH:Name(Total)"},
      {"names", "Add", kCall, {std::string("B7"), std::string("=1")},
       "ERR:The name 'B7' is not a valid defined name (0x80020009)"},
      {"names", "Add", kCall, {std::string("has space"), std::string("=1")},
       "ERR:The name 'has space' is not a valid defined name (0x80020009)"},
      {"names", "Item", kCall, {std::string("Missing")}, kInvalidIndex},
  });
  // Position 1 is the only name left, the redefined one, whose RefersTo must be the $B$1 formula.
  auto name = call_dispatch_method(objects["names"].get(), "Item", {variant_i4(1)});
  ASSERT_TRUE(name);
  auto refers_to = dispatch_invoke(name->get(), "RefersTo", kGet, {});
  ASSERT_TRUE(refers_to);
  EXPECT_EQ(variant_to_string(refers_to->get()).value(), "=Sheet1!$B$1");
  // After Delete the same Name object still answers calls, but each call fails with the
  // deleted-name error, and the collection's Count drops to 0.
  ASSERT_TRUE(dispatch_invoke(name->get(), "Delete", kCall, {}));
  EXPECT_EQ(dispatch_invoke(name->get(), "Name", kGet, {}).error().text(),
            "The name has been deleted (0x80020009)");
  run({{"names", "Count", kGet, {}, "I4:0"}});
}

}  // namespace

namespace {

TEST_F(StandinContract, WorksheetMoveDeleteRowsAndColumns) {
  // After the Add the order is Sheet2, Sheet1, while objects["sheet"] still points at Sheet1.
  // Rows(n) and Columns(n) give a whole row or column, Rows without an argument gives the whole
  // sheet, and row 0 or column 16385 is refused.
  run({
      {"sheets", "Add", kCall, {}, "DISPATCH:Worksheet(Sheet2)"},  // order: Sheet2, Sheet1
      {"sheet", "Rows", kCall, {3}, "DISPATCH:Range(Sheet1!$3:$3)"},
      {"sheet", "Columns", kCall, {2}, "DISPATCH:Range(Sheet1!$B:$B)"},
      {"sheet", "Rows", kGet, {}, "DISPATCH:Range(Sheet1!$A:$XFD)"},
      {"sheet", "Rows", kCall, {0},
       "ERR:Unable to get the Rows property of the Worksheet class (0x80020009)"},
      {"sheet", "Columns", kCall, {16385},
       "ERR:Unable to get the Columns property of the Worksheet class (0x80020009)"},
  });
  // Move(Before) takes a sheet of the same workbook.
  DispatchPtr first = call_dispatch_method(objects["sheets"].get(), "Item", {variant_i4(1)}).value();
  // Moving Sheet1 before the sheet now at position 1 makes Sheet1 first again.
  auto moved = dispatch_invoke(objects["sheet"].get(), "Move", kCall,
                               {variant_dispatch(first.get())});
  ASSERT_TRUE(moved);
  EXPECT_EQ(describe_variant(moved->get()), "EMPTY");
  // The model counts sheets from zero; Item counts them from one.
  EXPECT_EQ(instance->workbooks[0]->sheets[0]->name, "Sheet1");
  EXPECT_EQ(instance->workbooks[0]->active_sheet, 0u);
  // Move accepts only a sheet object as its target, so an integer is refused as a type mismatch.
  EXPECT_EQ(dispatch_invoke(objects["sheet"].get(), "Move", kCall, {variant_i4(1)}).error().text(),
            "Type mismatch. (0x80020005)");
  // After Delete the stale Sheet1 pointer still reads its name, but a second Delete is refused,
  // and only Sheet2 remains.
  run({
      {"sheet", "Delete", kCall, {}, "BOOL:true"},
      {"sheets", "Count", kGet, {}, "I4:1"},
      {"sheet", "Name", kGet, {}, "BSTR:Sheet1"},
      {"sheet", "Delete", kCall, {}, "ERR:The sheet has been deleted (0x80020009)"},
  });
  // The remaining sheet is the only one left, so deleting it is refused.
  DispatchPtr last = call_dispatch_method(objects["sheets"].get(), "Item", {variant_i4(1)}).value();
  EXPECT_EQ(dispatch_invoke(last.get(), "Delete", kCall, {}).error().text(),
            "A workbook must contain at least one visible worksheet. (0x80020009)");
}

TEST_F(StandinContract, RangeInsertDeleteAutoFitAndFormatConditions) {
  // The text put in B2 is traced through each shift: the insert at B1 pushes column B down to B3,
  // the insert at A3 pushes row 3 right to C3, and deleting A3:B3 to the left pulls C3 back to A3.
  // Deleting A1:A2 with no direction shifts left and touches only rows 1–2, so A3 stays put until
  // A1 is deleted upward, leaving the text in A2. AutoFit works only through Rows or Columns.
  run({
      {"range:B2", "Value2", kPut, {std::string("moving")}, "EMPTY"},
      {"range:B2:C3", "EntireRow", kGet, {}, "DISPATCH:Range(Sheet1!$2:$3)"},
      {"range:B2:C3", "EntireColumn", kGet, {}, "DISPATCH:Range(Sheet1!$B:$C)"},
      {"range:B1", "Insert", kCall, {-4121}, "BOOL:true"},  // down
      {"range:B3", "Value2", kGet, {}, "BSTR:moving"},
      {"range:A3", "Insert", kCall, {-4161}, "BOOL:true"},  // right
      {"range:C3", "Value2", kGet, {}, "BSTR:moving"},
      {"range:A3:B3", "Delete", kCall, {-4159}, "BOOL:true"},  // left
      {"range:A3", "Value2", kGet, {}, "BSTR:moving"},
      {"range:A1:A2", "Delete", kCall, {}, "BOOL:true"},  // taller than wide: left
      {"range:A1", "Delete", kCall, {-4162}, "BOOL:true"},  // up
      {"range:A2", "Value2", kGet, {}, "BSTR:moving"},
      {"range:A1", "Insert", kCall, {1}, "ERR:Insert method of Range class failed (0x80020009)"},
      {"range:A1,B1", "Delete", kCall, {}, "ERR:Delete method of Range class failed (0x80020009)"},
      {"range:A1:A2", "AutoFit", kCall, {}, "ERR:AutoFit method of Range class failed (0x80020009)"},
      {"range:A1:A2.Columns", "AutoFit", kCall, {}, "BOOL:true"},
      {"range:A1", "ColumnWidth", kGet, {}, "R8:6"},
      {"range:A1:A2.Rows", "AutoFit", kCall, {}, "BOOL:true"},
      {"range:A2", "RowHeight", kGet, {}, "R8:15"},
      {"range:A1:C3.FormatConditions", "Count", kGet, {}, "I4:0"},
  });
  // The rule is pushed straight into the model. Count answers per range: the same rule is counted
  // for A1:C3 but not for A1:B2.
  instance->workbooks[0]->sheets[0]->format_conditions.push_back({{{3, 3, 4, 4}}});
  run({
      {"range:A1:C3.FormatConditions", "Count", kGet, {}, "I4:1"},
      {"range:A1:B2.FormatConditions", "Count", kGet, {}, "I4:0"},
  });
}

// Formats are seeded in the model; a member read over cells that differ answers VT_NULL.
TEST_F(StandinContract, CellFormatsFontAndInterior) {
  // A reference into the model: cells put here are seen by the following COM reads without any
  // call through Excel.
  auto& sheet = *instance->workbooks.front()->sheets.front();
  kelvo::excel_standin::Cell styled;
  styled.number_format = "0.00";
  styled.style.horizontal_alignment = -4108;
  styled.style.vertical_alignment = -4160;
  styled.style.wrap_text = true;
  styled.style.font = {"Arial", 14.5, true, true, 2, true, 255};
  styled.style.interior = {65535, 1};
  // put takes row then column, each counting from one, so these style B2 and C2. That is why B2:C2
  // reads a shared Bold value while B2:D2, which takes in the unstyled D2, answers VT_NULL.
  sheet.put(2, 2, styled);
  sheet.put(2, 3, styled);
  // A1 shows the defaults of an unstyled cell. The whole column B mixes styled and unstyled cells,
  // so it answers VT_NULL, while column D is wholly unstyled and answers one value. The last rows
  // show that putting and clearing a value leaves the cell's format in place.
  run({
      {"range:A1", "NumberFormat", kGet, {}, "BSTR:General"},
      {"range:A1", "HorizontalAlignment", kGet, {}, "I4:1"},
      {"range:A1", "VerticalAlignment", kGet, {}, "I4:-4107"},
      {"range:A1", "WrapText", kGet, {}, "BOOL:false"},
      {"range:A1", "Font", kGet, {}, "DISPATCH:Font(Sheet1!$A$1)"},
      {"range:A1.Font", "Name", kGet, {}, "BSTR:Calibri"},
      {"range:A1.Font", "Size", kGet, {}, "R8:11"},
      {"range:A1.Font", "Bold", kGet, {}, "BOOL:false"},
      {"range:A1.Font", "Italic", kGet, {}, "BOOL:false"},
      {"range:A1.Font", "Underline", kGet, {}, "I4:-4142"},
      {"range:A1.Font", "Strikethrough", kGet, {}, "BOOL:false"},
      {"range:A1.Font", "Color", kGet, {}, "R8:0"},
      {"range:A1", "Interior", kGet, {}, "DISPATCH:Interior(Sheet1!$A$1)"},
      {"range:A1.Interior", "Color", kGet, {}, "R8:16777215"},
      {"range:A1.Interior", "Pattern", kGet, {}, "I4:-4142"},
      {"range:B2", "NumberFormat", kGet, {}, "BSTR:0.00"},
      {"range:B2", "HorizontalAlignment", kGet, {}, "I4:-4108"},
      {"range:B2", "VerticalAlignment", kGet, {}, "I4:-4160"},
      {"range:B2", "WrapText", kGet, {}, "BOOL:true"},
      {"range:B2.Font", "Name", kGet, {}, "BSTR:Arial"},
      {"range:B2.Font", "Size", kGet, {}, "R8:14.5"},
      {"range:B2.Font", "Bold", kGet, {}, "BOOL:true"},
      {"range:B2.Font", "Italic", kGet, {}, "BOOL:true"},
      {"range:B2.Font", "Underline", kGet, {}, "I4:2"},
      {"range:B2.Font", "Strikethrough", kGet, {}, "BOOL:true"},
      {"range:B2.Font", "Color", kGet, {}, "R8:255"},
      {"range:B2.Interior", "Color", kGet, {}, "R8:65535"},
      {"range:B2.Interior", "Pattern", kGet, {}, "I4:1"},
      {"range:B2:C2.Font", "Bold", kGet, {}, "BOOL:true"},  // shared by both cells
      {"range:B2:D2.Font", "Bold", kGet, {}, "VT:1"},       // D2 differs: VT_NULL
      {"range:B2:C2,A1", "NumberFormat", kGet, {}, "VT:1"},
      {"range:B:B.Font", "Name", kGet, {}, "VT:1"},
      {"range:D:D.Interior", "Pattern", kGet, {}, "I4:-4142"},
      {"range:B2.Font", "Name", kGet, {1}, "ERR:Invalid number of parameters. (0x8002000E)"},
      {"range:B2", "Value2", kPut, {5}, "EMPTY"},  // content changes, the format stays
      {"range:B2", "Value2", kPut, {std::string("")}, "EMPTY"},
      {"range:B2.Font", "Bold", kGet, {}, "BOOL:true"},
      {"range:B2", "NumberFormat", kGet, {}, "BSTR:0.00"},
  });
}

TEST_F(StandinContract, CopyCutClearAndFormattedText) {
  auto& sheet = *instance->workbooks.front()->sheets.front();
  // cell_from_entry builds the cell as if 1234.5 had been typed. The number format changes only
  // Text; Formula still shows the raw entry.
  kelvo::excel_standin::Cell styled = kelvo::excel_standin::cell_from_entry("1234.5");
  styled.number_format = "#,##0.00";
  styled.style.font.bold = true;
  sheet.put(1, 1, styled);
  // The destination ranges are stored under their own text, so copy_to finds them with objects.at
  // and rows could name them as objects.
  objects["B1"] = call_dispatch_method(objects["sheet"].get(), "Range", {variant_text("B1")}).value();
  objects["C1:D2"] =
      call_dispatch_method(objects["sheet"].get(), "Range", {variant_text("C1:D2")}).value();
  run({
      {"range:A1", "Text", kGet, {}, "BSTR:1,234.50"},
      {"range:A1", "Formula", kGet, {}, "BSTR:1234.5"},
  });
  // Calls Range(from).member(destination) and renders the answer the way run() does, so the copies
  // can be checked in between the tables.
  const auto copy_to = [&](const std::string& from, const char* member, const std::string& to) {
    auto source = call_dispatch_method(objects["sheet"].get(), "Range", {variant_text(from)});
    auto answer = dispatch_invoke(source->get(), member, kCall,
                                  {variant_dispatch(objects.at(to).get())});
    return answer ? describe_variant(answer->get()) : "ERR:" + answer.error().text();
  };
  // A one-cell destination acts as the paste's top-left corner.
  EXPECT_EQ(copy_to("A1", "Copy", "B1"), "BOOL:true");        // one cell: the paste's corner
  // A1:B1 is one row by two columns, and C1:D2 is two rows of that shape, so the source is
  // repeated into each row. D2 therefore receives B1, which after the first copy holds A1's
  // content and format.
  EXPECT_EQ(copy_to("A1:B1", "Copy", "C1:D2"), "BOOL:true");  // a multiple: tiled
  // Cut, unlike Copy, needs a destination of exactly the source's size and shape, so the tiling
  // accepted for Copy is refused here.
  EXPECT_EQ(copy_to("A1:B1", "Cut", "C1:D2"),
            "ERR:The information cannot be pasted because the Copy area and the paste area are "
            "not the same size and shape. (0x80020009)");
  run({
      {"range:D2", "Text", kGet, {}, "BSTR:1,234.50"},  // content and format travel
      {"range:D2.Font", "Bold", kGet, {}, "BOOL:true"},
      {"range:A1:B1", "Cut", kCall, {}, "ERR:Invalid number of parameters. (0x8002000E)"},
      {"range:A1:B1", "Cut", kCall, {1}, "ERR:Type mismatch. (0x80020005)"},
  });
  // Cut moves content and format together: A1 empties and loses Bold, and B1 holds the number.
  EXPECT_EQ(copy_to("A1", "Cut", "B1"), "BOOL:true");
  // Clear removes formats as well as content, so UsedRange falls back to the empty-sheet answer
  // $A$1 and B1 reads General again.
  run({
      {"range:A1", "Value2", kGet, {}, "EMPTY"},
      {"range:A1.Font", "Bold", kGet, {}, "BOOL:false"},
      {"range:B1", "Value2", kGet, {}, "R8:1234.5"},
      {"range:B1:D2", "Clear", kCall, {}, "BOOL:true"},
      {"sheet.UsedRange", "Address", kGet, {}, "BSTR:$A$1"},
      {"range:B1", "NumberFormat", kGet, {}, "BSTR:General"},
  });
}

// formatted_text is called directly on model cells with no COM in between. Halves round away from
// zero (2.5 gives 3, −2.5 gives −3), −999.995 rounds up into a new thousands group as −1,000.00,
// and percent formats scale by 100.
TEST(StandinText, NumberFormats) {
  struct Case {
    double number;
    std::string format;
    std::string text;
  };
  const std::vector<Case> cases = {
      {2.5, "0", "3"},           {-2.5, "0", "-3"},          {1234.567, "0.00", "1234.57"},
      {1234567.4, "#,##0", "1,234,567"}, {-999.995, "#,##0.00", "-1,000.00"},
      {0.256, "0%", "26%"},      {0.12345, "0.00%", "12.35%"}, {0.1, "General", "0.1"},
      {1e21, "General", "1E+21"}, {7, "yyyy-mm-dd", "7"},
  };
  for (const auto& c : cases) {
    kelvo::excel_standin::Cell cell;
    cell.value = c.number;
    cell.number_format = c.format;
    EXPECT_EQ(kelvo::excel_standin::formatted_text(cell), c.text) << c.number << " " << c.format;
  }
}

}  // namespace

namespace {

TEST_F(StandinContract, FormatPutsAndBorders) {
  // A format put over B2:C3 reaches every cell in it, so C3 reads Bold, while B2:D3 mixes set and
  // unset ShrinkToFit and answers VT_NULL. Malformed or out-of-range values are refused per class.
  // PatternColorIndex is kept apart from ColorIndex. Borders Item 10 on B2:C3 gives the cells
  // $C$2:$C$3, and 11 is refused.
  run({
      {"range:B2:C3", "NumberFormat", kPut, {std::string("0.0")}, "EMPTY"},
      {"range:B2", "NumberFormat", kGet, {}, "BSTR:0.0"},
      {"range:B2", "NumberFormat", kPut, {std::string("[Red")},
       "ERR:Unable to set the NumberFormat property of the Range class (0x80020009)"},
      {"range:B2:C3", "ShrinkToFit", kPut, {true}, "EMPTY"},
      {"range:B2:D3", "ShrinkToFit", kGet, {}, "VT:1"},
      {"range:B2", "ReadingOrder", kPut, {0},
       "ERR:Unable to set the ReadingOrder property of the Range class (0x80020009)"},
      {"range:B2", "Orientation", kPut, {-45}, "EMPTY"},
      {"range:B2", "Orientation", kGet, {}, "I4:-45"},
      {"range:B2:C3.Font", "Bold", kPut, {true}, "EMPTY"},
      {"range:C3.Font", "Bold", kGet, {}, "BOOL:true"},
      {"range:B2.Font", "Size", kPut, {500.0},
       "ERR:Unable to set the Size property of the Font class (0x80020009)"},
      {"range:B2.Interior", "PatternColorIndex", kPut, {3}, "EMPTY"},
      {"range:B2.Interior", "ColorIndex", kGet, {}, "I4:-4142"},
      {"range:B2.Interior", "PatternColorIndex", kGet, {}, "I4:3"},
      {"range:B2:C3.Borders", "Item", kCall, {10}, "DISPATCH:Border(Sheet1!$C$2:$C$3)"},
      {"range:B2:C3.Borders", "Item", kCall, {11},
       "ERR:Border 11 is not offered by the stand-in (0x80020009)"},
  });
  // The border object is taken outside the table so that a put can be sent to it directly.
  auto right = call_dispatch_method(resolve("range:B2:C3.Borders").get(), "Item", {variant_i4(10)});
  ASSERT_TRUE(right);
  // LineStyle put through the border object is checked below in the model rather than read back
  // through COM.
  ASSERT_TRUE(put_property(right->get(), "LineStyle", variant_i4(-4119)));
  run({
      {"range:C2", "Borders", kGet, {}, "DISPATCH:Borders(Sheet1!$C$2)"},
      {"range:B2", "Value2", kGet, {}, "EMPTY"},
  });
  const auto& sheet = *instance->workbooks[0]->sheets[0];
  // The style lands on C2's right_edge while B2's right edge keeps its default, so the put reached
  // only the cells in the $C$2:$C$3 border range.
  EXPECT_EQ(sheet.find(2, 3)->style.right_edge.line_style, -4119);
  EXPECT_EQ(sheet.find(2, 2)->style.right_edge.line_style, -4142);
}

TEST_F(StandinContract, FormatConditionsAndRules) {
  // Five rules are added: one for B2:B4, one for C1, and three more through the scale, databar and
  // icon-set members. The Add with type 3 is refused. A1:C4 counts all five, while B3 sees only
  // the two rules whose ranges cover it, with the color scale second.
  run({
      {"range:B2:B4.FormatConditions", "Add", kCall, {1, 5, std::string("10")},
       "DISPATCH:FormatCondition(Sheet1!$B$2:$B$4)"},
      {"range:C1.FormatConditions", "Add", kCall, {2, 1, std::string("=C1>0")},
       "DISPATCH:FormatCondition(Sheet1!$C$1)"},
      {"range:B2:B4.FormatConditions", "AddColorScale", kCall, {3},
       "DISPATCH:ColorScale(Sheet1!$B$2:$B$4)"},
      {"range:B2.FormatConditions", "AddDatabar", kCall, {}, "DISPATCH:Databar(Sheet1!$B$2)"},
      {"range:B2.FormatConditions", "AddIconSetCondition", kCall, {},
       "DISPATCH:IconSetCondition(Sheet1!$B$2)"},
      {"range:B2.FormatConditions", "Add", kCall, {3, 1, std::string("1")},
       "ERR:Invalid procedure call or argument (0x80020009)"},
      {"range:A1:C4.FormatConditions", "Count", kGet, {}, "I4:5"},
      {"range:B3.FormatConditions", "Count", kGet, {}, "I4:2"},
      {"range:B3.FormatConditions", "Item", kCall, {2}, "DISPATCH:ColorScale(Sheet1!$B$2:$B$4)"},
      {"range:B3.FormatConditions", "Item", kCall, {3}, kInvalidIndex},
  });
  // rule is the first B3 rule, added with Add over B2:B4; scale is the color scale. Both stay
  // valid across the later deletes.
  objects["rule"] =
      call_dispatch_method(resolve("range:B3.FormatConditions").get(), "Item", {variant_i4(1)})
          .value();
  objects["scale"] =
      call_dispatch_method(resolve("range:B3.FormatConditions").get(), "Item", {variant_i4(2)})
          .value();
  // A Priority of 9 reads back as 5, the number of rules on the sheet, and 0 is refused. A rule's
  // Interior belongs to the rule, so B2's own interior keeps its default. Deleting the conditions
  // of B3:B4 trims rule to B2 without removing any rule, and only rule.Delete lowers Count to 4
  // and leaves the rule answering the deleted error.
  run({
      {"rule", "Type", kGet, {}, "I4:1"},
      {"rule", "Priority", kGet, {}, "I4:1"},
      {"rule", "StopIfTrue", kPut, {true}, "EMPTY"},
      {"rule", "StopIfTrue", kGet, {}, "BOOL:true"},
      {"rule", "Priority", kPut, {9}, "EMPTY"},
      {"rule", "Priority", kGet, {}, "I4:5"},
      {"scale", "Priority", kGet, {}, "I4:2"},
      {"rule", "Priority", kPut, {0},
       "ERR:Unable to set the Priority property of the FormatCondition class (0x80020009)"},
      {"rule.Interior", "Color", kPut, {255}, "EMPTY"},
      {"rule.Interior", "Color", kGet, {}, "R8:255"},
      {"range:B2.Interior", "Color", kGet, {}, "R8:16777215"},
      {"scale", "Font", kGet, {}, "ERR:A ColorScale has no cell format (0x80020009)"},
      {"rule", "AppliesTo", kGet, {}, "DISPATCH:Range(Sheet1!$B$2:$B$4)"},
      {"range:B3:B4.FormatConditions", "Delete", kCall, {}, "EMPTY"},
      {"rule", "AppliesTo", kGet, {}, "DISPATCH:Range(Sheet1!$B$2)"},
      {"range:A1:C4.FormatConditions", "Count", kGet, {}, "I4:5"},
      {"rule", "Delete", kCall, {}, "EMPTY"},
      {"rule", "Type", kGet, {}, "ERR:The conditional format has been deleted (0x80020009)"},
      {"range:A1:C4.FormatConditions", "Count", kGet, {}, "I4:4"},
  });
  // ModifyAppliesToRange takes a Range object and moves the color scale onto D1:D2.
  auto target = resolve("range:D1:D2");
  ASSERT_TRUE(dispatch_invoke(objects["scale"].get(), "ModifyAppliesToRange", kCall,
                              {variant_dispatch(target.get())}));
  run({{"scale", "AppliesTo", kGet, {}, "DISPATCH:Range(Sheet1!$D$1:$D$2)"}});
}

}  // namespace
