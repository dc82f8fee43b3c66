/*
 * Tests how read-sheet results are written: value, formula, style and formatted-value slices
 * through append_text, and cell values through to_json. It also tests reading a CellValue from a
 * script tree. one_range builds a slice with one sheet and one range, so each case shows a whole
 * written response.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "lib/tool_schema/read_result_codecs.hpp"

namespace {

using namespace kelvo;
using json::Value;

// Writes text straight into a string through append_text. CellValues checks this path against the
// to_json value writer.
template <typename T>
std::string text_of(const T& value) {
  std::string out;
  json::append_text(out, value);
  return out;
}

// The returned ReadSheetSheetsResult<Cell> converts to ReadSheetSliceResult, and the cell type
// decides the slice key, such as get_values or get_formulas.
template <typename Cell>
ReadSheetSliceResult one_range(std::string sheet, std::string range, std::vector<Cell> cells) {
  ReadSheetSheetsResult<Cell> result;
  result.sheets.push_back({std::move(sheet), {{std::move(range), std::move(cells)}}});
  return result;
}

TEST(ReadSheetResponse, ValuesSlice) {
  const ReadSheetResponse response{{one_range<ReadSheetValueCell>(
      "Sheet1", "A1:B1", {{"A1", CellValue::number(2)}, {"B1", CellValue::null()}})}};
  EXPECT_EQ(text_of(response),
            R"({"slices":[{"get_values":{"sheets":[{"sheet_name":"Sheet1","ranges":[{"range":"A1:B1","cells":[)"
            R"({"address":"A1","value":2.0},{"address":"B1","value":null}]}]}]}}]})");
  // An empty response still writes its slices member as an empty array.
  EXPECT_EQ(text_of(ReadSheetResponse{}), R"({"slices":[]})");
}

TEST(ReadSheetResponse, CellValues) {
  const std::pair<CellValue, std::string_view> cases[] = {
      {CellValue::number(2), "2.0"},
      {CellValue::number(-0.5), "-0.5"},
      {CellValue::number(1e16), "1e16"},
      {CellValue::number(std::nan("")), "null"},
      {CellValue::number(std::numeric_limits<double>::infinity()), "null"},
      {CellValue::number(-std::numeric_limits<double>::infinity()), "null"},
      {CellValue::null(), "null"},
      {CellValue::boolean(true), "true"},
      {CellValue::text("a\"b\\c\n\x01"), R"("a\"b\\c\n\u0001")"},
      {CellValue::text("=SUM(A1:A2)"), R"x("=SUM(A1:A2)")x"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(text_of(ReadSheetValueCell{"C3", value}), R"({"address":"C3","value":)" + std::string(expected) + "}");
    // The value writer agrees with the text writer.
    EXPECT_EQ(json::to_compact(json::to_json(value)), expected);
  }
}

TEST(ReadSheetResponse, CellKindsAndSliceKeys) {
  // Unset optional style members are left out, which leaves empty font and fill objects. A formula
  // cell holding std::nullopt writes only its address.
  ReadSheetStyleCell unknown;
  unknown.address = "B1";
  ReadSheetStyleCell partial;
  partial.address = "B2";
  partial.horizontal_alignment = -4108;
  partial.wrap_text = false;
  partial.font.size = 11;
  partial.font.bold = true;
  partial.font.color = 255;
  partial.fill.pattern = 1;
  const ReadSheetResponse response{{
      one_range<ReadSheetFormulaCell>("S", "A1:A2", {{"A1", "=1+1"}, {"A2", std::nullopt}}),
      one_range<ReadSheetStyleCell>("S", "B1:B2", {unknown, partial}),
      one_range<ReadSheetFormattedValueCell>("S", "C1", {{"C1", "1,000.00 €"}}),
  }};
  EXPECT_EQ(text_of(response),
            R"({"slices":[)"
            R"({"get_formulas":{"sheets":[{"sheet_name":"S","ranges":[{"range":"A1:A2","cells":[)"
            R"({"address":"A1","formula":"=1+1"},{"address":"A2"}]}]}]}},)"
            R"({"get_styles":{"sheets":[{"sheet_name":"S","ranges":[{"range":"B1:B2","cells":[)"
            R"({"address":"B1","font":{},"fill":{}},)"
            R"({"address":"B2","horizontal_alignment":-4108,"wrap_text":false,)"
            R"("font":{"size":11.0,"bold":true,"color":255},"fill":{"pattern":1}}]}]}]}},)"
            R"({"get_formatted_values":{"sheets":[{"sheet_name":"S","ranges":[{"range":"C1","cells":[)"
            R"({"address":"C1","formatted_value":"1,000.00 €"}]}]}]}}]})");
}

TEST(ReadSheetResponse, FullStyleCellInDeclarationOrder) {
  // Aggregate initialization follows the member order, and the written keys appear in the same
  // order.
  const ReadSheetStyleCell cell{"A1",   "0.00", 1, 2, true, {"Calibri", 10.5, false, true, 2, false, 0},
                                {16777215, -4142}};
  EXPECT_EQ(text_of(cell),
            R"({"address":"A1","number_format":"0.00","horizontal_alignment":1,"vertical_alignment":2,)"
            R"("wrap_text":true,"font":{"name":"Calibri","size":10.5,"bold":false,"italic":true,"underline":2,)"
            R"("strikethrough":false,"color":0},"fill":{"color":16777215,"pattern":-4142}})");
}

TEST(SheetSummary, WrittenAsValue) {
  EXPECT_EQ(json::to_compact(json::to_json(SheetSummary{"Sheet1", "A1:C4", 3, 0})),
            R"({"name":"Sheet1","cell_range":"A1:C4","num_formulae":3,"num_conditional_formats":0})");
  // The largest 32-bit unsigned value is written unchanged.
  EXPECT_EQ(json::to_compact(json::to_json(SheetSummary{"Empty", "A1", 0, 4294967295u})),
            R"({"name":"Empty","cell_range":"A1","num_formulae":0,"num_conditional_formats":4294967295})");
}

// From a script tree; bytes stand for array buffers and typed arrays.
TEST(CellValueFromScript, Table) {
  // Integers from a script become numbers (0 writes as 0.0), and binary payloads may read as text.
  // The lone 0xFF byte does not read as text, so every alternative fails, as arrays and maps do
  // too.
  const std::pair<Value, std::string_view> cases[] = {
      {Value(""), R"(ok "")"},
      {Value("x"), R"(ok "x")"},
      {Value(0), "ok 0.0"},
      {Value(-3), "ok -3.0"},
      {Value(1.5), "ok 1.5"},
      {Value(false), "ok false"},
      {Value(nullptr), "ok null"},
      {Value::binary({'h', 'i'}), R"(ok "hi")"},
      {Value::binary({0xC3, 0xA9}), "ok \"\xC3\xA9\""},
      {Value::binary({0xFF}), "data did not match any variant of untagged enum CellValue"},
      {Value::parse("[1]"), "data did not match any variant of untagged enum CellValue"},
      {Value::parse("{}"), "data did not match any variant of untagged enum CellValue"},
  };
  for (const auto& [tree, expected] : cases) {
    auto read = json::from_script_tree<CellValue>(tree);
    EXPECT_EQ(read ? "ok " + json::to_compact(json::to_json(*read)) : read.error(), expected) << tree.dump();
  }
  // Zero is checked on its own to show that it lands on the number alternative, not on false or
  // null.
  auto zero = json::from_script_tree<CellValue>(Value(0));
  ASSERT_TRUE(zero);
  ASSERT_NE(zero->as_number(), nullptr);
  EXPECT_EQ(*zero->as_number(), 0.0);
}

}  // namespace
