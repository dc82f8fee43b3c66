// set_cell_styles of the COM backend against the stand-in Excel: what each patch puts, read
// from the journal, and what the cells hold afterwards; and parse_hex_color.

#include "excel_windows/backend_fixture.hpp"
#include "lib/cell_styles_schema/codec.hpp"
#include "lib/excel_windows/hex_color.hpp"
#include "lib/json/codec.hpp"
#include "platform/excel/model.hpp"

namespace kelvo::testing {
namespace {


CellStylePatch patch_of(std::string_view text) {
  auto patch = json::from_json<CellStylePatch>(json::Value::parse(text));
  EXPECT_TRUE(patch) << text << ": " << error_of(patch);
  return patch.value_or(CellStylePatch{});
}

class Styles : public BookTest {
 protected:
  // Styles B2:C3 and answers the puts, as "Object.Member(value)" without the sheet name.
  std::vector<std::string> puts_of(std::string_view patch, std::string* error = nullptr) {
    // The journal is cleared first so only this call's entries are read.
    excel->journal.clear();
    auto done = backend->set_cell_styles(std::nullopt, "Book1", "Sheet1", "B2:C3", patch_of(patch));
    // error_of gives "<success>" when the call returned no error, which is what the callers
    // compare against.
    if (error != nullptr) *error = error_of(done);
    std::vector<std::string> puts;
    for (const auto& entry : excel->journal) {
      // Gets and method calls are skipped; only property puts make up the answer.
      if (entry.kind != DISPATCH_PROPERTYPUT) continue;
      std::string object = entry.object;
      // Erases the seven characters of "Sheet1!" so "Font(Sheet1!$B$2:$C$3)" reads
      // "Font($B$2:$C$3)", which keeps the expected strings short.
      if (const auto at = object.find("Sheet1!"); at != std::string::npos) object.erase(at, 7);
      // Each journal argument is already "TYPE:value" text, such as "I4:-4142"; several are joined
      // by commas.
      puts.push_back(fmt::format("{}.{}({})", object, entry.member, fmt::join(entry.arguments, ",")));
    }
    return puts;
  }
};

struct PutCase {
  std::string_view patch;
  // The puts the patch must cause, in order; an empty list means the patch writes nothing.
  std::vector<std::string> puts;
};

// Every attribute cleared and set, the four colour forms, fills and border sides.
TEST_F(Styles, PatchToPuts) {
  const std::string range = "Range($B$2:$C$3)";
  const std::string font = "Font($B$2:$C$3)";
  const std::string interior = "Interior($B$2:$C$3)";
  // Each border side is the matching outer column or row of B2:C3: left is column B, top is row 2,
  // bottom is row 3 and right is column C.
  const std::string left = "Border($B$2:$B$3)";
  const std::string top = "Border($B$2:$C$2)";
  const std::string bottom = "Border($B$3:$C$3)";
  const std::string right = "Border($C$2:$C$3)";
  // Rgb colours come out as red + green·256 + blue·65536, so [255,128,0] gives 255 + 32768 =
  // 33023, [0,0,255] gives 16711680 and [1,2,3] gives 197121. A reading order of 4294962293 is put
  // as -5003, that value wrapped to a signed 32-bit integer.
  const std::vector<PutCase> cases = {
      {R"({})", {}},
      {R"({"format_string":"Clear"})", {range + ".NumberFormat(BSTR:General)"}},
      {R"({"format_string":{"Set":"0.00%"}})", {range + ".NumberFormat(BSTR:0.00%)"}},
      // Font: Clear leaves name, size and colour; Set writes in its own order.
      {R"({"font":"Clear"})",
       {font + ".Bold(BOOL:false)", font + ".Italic(BOOL:false)", font + ".Underline(I4:-4142)",
        font + ".Strikethrough(BOOL:false)"}},
      {R"({"font":{"Set":{"name":{"Set":"Arial"},"size":{"Set":14.5},"bold":{"Set":true},
          "italic":{"Set":true},"underline":{"Set":"double"},"strikethrough":{"Set":true},
          "color":{"Set":{"Rgb":[[255,128,0]]}}}}})",
       {font + ".Bold(BOOL:true)", font + ".Italic(BOOL:true)", font + ".Strikethrough(BOOL:true)",
        font + ".Name(BSTR:Arial)", font + ".Size(R8:14.5)", font + ".Underline(I4:-4119)",
        font + ".Color(I4:33023)"}},
      {R"({"font":{"Set":{"name":"Clear","size":"Clear","bold":"Clear","italic":"Clear",
          "underline":"Clear","strikethrough":"Clear","color":"Clear"}}})",
       {font + ".Bold(BOOL:false)", font + ".Italic(BOOL:false)",
        font + ".Strikethrough(BOOL:false)", font + ".Underline(I4:-4142)", font + ".Color(I4:0)"}},
      {R"({"font":{"Set":{"underline":{"Set":"singleAccountant"}}}})",
       {font + ".Underline(I4:4)"}},
      // The four colour forms.
      {R"({"font":{"Set":{"color":{"Set":{"Theme":{"theme":5}}}}}})", {font + ".ThemeColor(I4:5)"}},
      {R"({"font":{"Set":{"color":{"Set":{"Theme":{"theme":5,"tint":-0.25}}}}}})",
       {font + ".ThemeColor(I4:5)", font + ".TintAndShade(R8:-0.25)"}},
      {R"({"font":{"Set":{"color":{"Set":{"Indexed":6}}}}})", {font + ".ColorIndex(I4:6)"}},
      {R"({"font":{"Set":{"color":{"Set":"Auto"}}}})", {font + ".ColorIndex(I4:-4105)"}},
      // Fills.
      {R"({"fill":"Clear"})", {interior + ".Pattern(I4:-4142)"}},
      {R"({"fill":{"Set":"None"}})", {interior + ".Pattern(I4:-4142)"}},
      {R"({"fill":{"Set":{"Solid":{"foreground":{"Indexed":6}}}}})",
       {interior + ".Pattern(I4:1)", interior + ".ColorIndex(I4:6)"}},
      {R"({"fill":{"Set":{"Solid":{"foreground":{"Rgb":[[0,0,255]]}}}}})",
       {interior + ".Pattern(I4:1)", interior + ".Color(I4:16711680)"}},
      {R"({"fill":{"Set":{"Pattern":{"pattern":"lightUp"}}}})", {interior + ".Pattern(I4:14)"}},
      {R"({"fill":{"Set":{"Pattern":{"pattern":"linearGradient"}}}})",
       {interior + ".Pattern(I4:1)"}},
      // The pattern's own colour never lands on the interior colour.
      {R"({"fill":{"Set":{"Pattern":{"pattern":"gray25","foreground":{"Rgb":[[1,2,3]]},
          "background":{"Rgb":[[255,0,0]]}}}}})",
       {interior + ".Pattern(I4:-4124)", interior + ".Color(I4:197121)",
        interior + ".PatternColor(I4:255)"}},
      {R"({"fill":{"Set":{"Pattern":{"pattern":"grid","foreground":{"Theme":{"theme":3}},
          "background":{"Theme":{"theme":4,"tint":0.5}}}}}})",
       {interior + ".Pattern(I4:15)", interior + ".ThemeColor(I4:3)",
        interior + ".PatternThemeColor(I4:4)", interior + ".PatternTintAndShade(R8:0.5)"}},
      {R"({"fill":{"Set":{"Pattern":{"pattern":"checker","foreground":{"Indexed":5},
          "background":{"Indexed":3}}}}})",
       {interior + ".Pattern(I4:9)", interior + ".ColorIndex(I4:5)",
        interior + ".PatternColorIndex(I4:3)"}},
      {R"({"fill":{"Set":{"Pattern":{"pattern":"gray8","background":"Auto"}}}})",
       {interior + ".Pattern(I4:18)", interior + ".PatternColorIndex(I4:-4105)"}},
      // Alignment.
      {R"({"alignment":"Clear"})",
       {range + ".HorizontalAlignment(I4:-4108)", range + ".VerticalAlignment(I4:-4108)",
        range + ".WrapText(BOOL:false)"}},
      {R"({"alignment":{"Set":{"horizontal":{"Set":"general"},"vertical":{"Set":"top"},
          "wrap_text":{"Set":true},"shrink_to_fit":{"Set":true},"text_rotation":{"Set":-45},
          "indent":{"Set":3},"reading_order":{"Set":4294962293}}}})",
       {range + ".HorizontalAlignment(I4:1)", range + ".VerticalAlignment(I4:-4160)",
        range + ".WrapText(BOOL:true)", range + ".ShrinkToFit(BOOL:true)",
        range + ".Orientation(I4:-45)", range + ".IndentLevel(I4:3)",
        range + ".ReadingOrder(I4:-5003)"}},
      {R"({"alignment":{"Set":{"horizontal":"Clear","vertical":"Clear","wrap_text":"Clear",
          "shrink_to_fit":"Clear","text_rotation":"Clear","indent":"Clear"}}})",
       {range + ".HorizontalAlignment(I4:-4108)", range + ".VerticalAlignment(I4:-4108)",
        range + ".WrapText(BOOL:false)", range + ".ShrinkToFit(BOOL:false)",
        range + ".Orientation(I4:0)", range + ".IndentLevel(I4:0)"}},
      // Borders: the outer edges in the order left, top, bottom, right.
      {R"({"border":"Clear"})",
       {left + ".LineStyle(I4:-4142)", top + ".LineStyle(I4:-4142)",
        bottom + ".LineStyle(I4:-4142)", right + ".LineStyle(I4:-4142)"}},
      {R"({"border":{"Set":{"right":{"Set":{"style":"hair"}},"bottom":{"Set":{"style":"double"}},
          "top":{"Set":{"style":"none","color":"Auto"}},
          "left":{"Set":{"style":"thin","color":{"Rgb":[[0,255,0]]}}}}}})",
       {left + ".LineStyle(I4:1)", left + ".Weight(I4:2)", left + ".Color(I4:65280)",
        top + ".LineStyle(I4:-4142)", top + ".ColorIndex(I4:-4105)",
        bottom + ".LineStyle(I4:-4119)", right + ".LineStyle(I4:1)", right + ".Weight(I4:2)"}},
      {R"({"border":{"Set":{"right":"Clear","top":{"Set":{"style":"medium"}}}}})",
       {top + ".LineStyle(I4:1)", top + ".Weight(I4:-4138)", right + ".LineStyle(I4:-4142)"}},
  };
  // Every case must succeed as well as produce exactly its puts, in the same order.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.patch);
    std::string error;
    EXPECT_EQ(puts_of(c.patch, &error), c.puts);
    EXPECT_EQ(error, "<success>");
  }
}

// Each border style's line and weight; none and double are drawn without a weight.
TEST_F(Styles, BorderStylesToLineStyleAndWeight) {
  // Each style paired with its puts on the bottom edge, joined by spaces, with the border object
  // cut off.
  const std::vector<std::pair<std::string_view, std::string>> cases = {
      {"none", "LineStyle(I4:-4142)"},
      {"thin", "LineStyle(I4:1) Weight(I4:2)"},
      {"medium", "LineStyle(I4:1) Weight(I4:-4138)"},
      {"dashed", "LineStyle(I4:-4115) Weight(I4:2)"},
      {"dotted", "LineStyle(I4:-4118) Weight(I4:2)"},
      {"thick", "LineStyle(I4:1) Weight(I4:4)"},
      {"double", "LineStyle(I4:-4119)"},
      {"hair", "LineStyle(I4:1) Weight(I4:2)"},
      {"mediumDashed", "LineStyle(I4:-4115) Weight(I4:-4138)"},
      {"dashDot", "LineStyle(I4:4) Weight(I4:2)"},
      {"mediumDashDot", "LineStyle(I4:4) Weight(I4:-4138)"},
      {"dashDotDot", "LineStyle(I4:5) Weight(I4:2)"},
      {"mediumDashDotDot", "LineStyle(I4:5) Weight(I4:-4138)"},
      {"slantDashDot", "LineStyle(I4:13) Weight(I4:-4138)"},
  };
  for (const auto& [style, expected] : cases) {
    SCOPED_TRACE(style);
    // Doubled braces escape fmt's own, so "thin" yields
    // {"border":{"Set":{"bottom":{"Set":{"style":"thin"}}}}}.
    std::vector<std::string> puts = puts_of(
        fmt::format(R"({{"border":{{"Set":{{"bottom":{{"Set":{{"style":"{}"}}}}}}}}}})", style));
    // Every put here goes to the bottom edge, so cutting the "Border($B$3:$C$3)." prefix leaves
    // texts such as "LineStyle(I4:1)".
    for (auto& put : puts) put.erase(0, std::string_view("Border($B$3:$C$3).").size());
    EXPECT_EQ(fmt::format("{}", fmt::join(puts, " ")), expected);
  }
}

// The calls from the range on: an empty patch still fetches Font and Interior, and each border
// side fetches its own Borders and Item.
TEST_F(Styles, ObjectsFetchedPerWriter) {
  // The call list is cut at the first Range fetch on the sheet, dropping the workbook and sheet
  // lookups that come before it.
  const auto calls_from_range = [&] {
    const auto calls = calls_of(*excel);
    return std::vector<std::string>(std::ranges::find(calls, "Worksheet(Sheet1).Range"),
                                    calls.end());
  };
  // An empty patch puts nothing, yet the range's Font and Interior are still fetched.
  puts_of("{}");
  EXPECT_EQ(calls_from_range(),
            (std::vector<std::string>{"Worksheet(Sheet1).Range", "Range(Sheet1!$B$2:$C$3).Font",
                                      "Range(Sheet1!$B$2:$C$3).Interior"}));
  puts_of(R"({"border":{"Set":{"bottom":{"Set":{"style":"double"}}}}})");
  EXPECT_EQ(calls_from_range(),
            (std::vector<std::string>{
                "Worksheet(Sheet1).Range", "Range(Sheet1!$B$2:$C$3).Font",
                "Range(Sheet1!$B$2:$C$3).Interior", "Range(Sheet1!$B$2:$C$3).Borders",
                "Borders(Sheet1!$B$2:$C$3).Item", "Border(Sheet1!$B$3:$C$3).LineStyle"}));
  // The last journal entry is the LineStyle put, so the one before it is the Item call; this
  // checks the index it asked for on the bottom side.
  EXPECT_EQ(excel->journal[excel->journal.size() - 2].arguments,
            std::vector<std::string>{"I4:9"});
}

// A number format Excel refuses stops the call before font, fill, alignment and borders.
TEST_F(Styles, RefusedNumberFormatStopsTheRest) {
  std::string error;
  const auto puts = puts_of(R"({"format_string":{"Set":"0.0\""},"font":{"Set":{"bold":{"Set":true}}},
      "fill":{"Set":"None"},"alignment":"Clear","border":"Clear"})",
                            &error);
  // The NumberFormat put is the only one tried; the font, fill, alignment and border writers never
  // run.
  EXPECT_EQ(puts, std::vector<std::string>{"Range($B$2:$C$3).NumberFormat(BSTR:0.0\")"});
  EXPECT_EQ(error, "Unable to set the NumberFormat property of the Range class (0x80020009)");
  EXPECT_TRUE(sheet->cells.empty());
}

// A failure in a later writer keeps what the earlier ones wrote.
TEST_F(Styles, LaterFailureKeepsEarlierWrites) {
  std::string error;
  puts_of(R"({"format_string":{"Set":"0.0"},"font":{"Set":{"size":{"Set":1000.0}}}})", &error);
  EXPECT_EQ(error, "Unable to set the Size property of the Font class (0x80020009)");
  ASSERT_NE(sheet->find(3, 3), nullptr);
  EXPECT_EQ(sheet->find(3, 3)->number_format, "0.0");
  // C3 keeps the format from the first writer, while the refused size leaves the font size at its
  // 11.0 default.
  EXPECT_EQ(sheet->find(3, 3)->style.font.size, 11.0);
}

// What one call writes lands in every cell of the range, borders on the range's outer edges.
TEST_F(Styles, CellsHoldTheStyle) {
  ASSERT_EQ(error_of(backend->set_cell_styles(
                std::nullopt, "Book1", "Sheet1", "B2:C3",
                patch_of(R"({"format_string":{"Set":"0.0"},
                  "font":{"Set":{"bold":{"Set":true},"color":{"Set":{"Rgb":[[255,0,0]]}}}},
                  "fill":{"Set":{"Solid":{"foreground":{"Rgb":[[0,255,0]]}}}},
                  "alignment":{"Set":{"horizontal":{"Set":"right"}}},
                  "border":{"Set":{"left":{"Set":{"style":"thick"}}}}})"))),
            "<success>");
  // Every cell of B2:C3 gets the same format, font, fill and alignment. Red [255,0,0] lands as 255
  // and green [0,255,0] as 255·256 = 65280.
  for (std::uint32_t row = 2; row <= 3; ++row) {
    for (std::uint32_t column = 2; column <= 3; ++column) {
      SCOPED_TRACE(fmt::format("{},{}", row, column));
      const auto* cell = sheet->find(row, column);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->number_format, "0.0");
      EXPECT_TRUE(cell->style.font.bold);
      EXPECT_EQ(cell->style.font.color, 255);
      EXPECT_EQ(cell->style.interior.pattern, 1);
      EXPECT_EQ(cell->style.interior.color, 65280);
      EXPECT_EQ(cell->style.horizontal_alignment, -4152);
      // Only column B lies on the left edge of B2:C3, so only its cells hold the thick line;
      // column C keeps line style -4142 and weight 2.
      EXPECT_EQ(cell->style.left_edge.line_style, column == 2 ? 1 : -4142);
      EXPECT_EQ(cell->style.left_edge.weight, column == 2 ? 4 : 2);
    }
  }
  // Cells outside the range were never touched, so they were never created.
  EXPECT_EQ(sheet->find(1, 1), nullptr);
  EXPECT_EQ(sheet->find(4, 4), nullptr);
}

// A malformed address and an unknown sheet name fail in the steps shared by every patch, before
// any style is written.
TEST_F(Styles, ErrorsOfTheCommonSteps) {
  EXPECT_EQ(error_of(backend->set_cell_styles(std::nullopt, "Book1", "Sheet1", "B2:", CellStylePatch{})),
            "'' is not a valid reference (0x80020009)");
  EXPECT_EQ(error_of(backend->set_cell_styles(std::nullopt, "Book1", "Nope", "A1", CellStylePatch{})),
            "Invalid index. (0x8002000B)");
}

// What set_cell_styles wrote is what read_sheet's styles kind reads back, cell by cell.
TEST_F(Styles, ReadBackThroughStylesSlice) {
  // Every kind of attribute goes on B2:C2 first; then C2 alone has its font and fill cleared.
  ASSERT_EQ(error_of(backend->set_cell_styles(
                std::nullopt, "Book1", "Sheet1", "B2:C2",
                patch_of(R"({"format_string":{"Set":"0.00%"},
                  "font":{"Set":{"name":{"Set":"Arial"},"size":{"Set":9.5},"bold":{"Set":true},
                    "italic":{"Set":true},"underline":{"Set":"double"},
                    "strikethrough":{"Set":true},"color":{"Set":{"Rgb":[[255,128,0]]}}}},
                  "fill":{"Set":{"Pattern":{"pattern":"lightUp","foreground":{"Rgb":[[0,0,255]]},
                    "background":{"Rgb":[[255,0,0]]}}}},
                  "alignment":{"Set":{"horizontal":{"Set":"right"},"vertical":{"Set":"top"},
                    "wrap_text":{"Set":true}}}})"))),
            "<success>");
  ASSERT_EQ(error_of(backend->set_cell_styles(std::nullopt, "Book1", "Sheet1", "C2",
                                              patch_of(R"({"font":"Clear","fill":"Clear"})"))),
            "<success>");
  // D2 is read too, as a cell that was never styled, so its defaults sit beside the styled cells.
  auto slice = backend->read_sheet_slice(std::nullopt, "Book1", ReadSheetSliceKind::GetStyles,
                                         {{"Sheet1", {"B2:D2"}}});
  ASSERT_TRUE(slice) << slice.error();
  const auto& sheets = std::get<ReadSheetSheetsResult<ReadSheetStyleCell>>(*slice).sheets;
  ASSERT_EQ(sheets.size(), 1u);
  ASSERT_EQ(sheets[0].ranges.size(), 1u);
  // Each cell holds address, number format, horizontal and vertical alignment, wrap text, font and
  // fill. B2's fill 16711680 is the blue foreground [0,0,255], and 14 is the lightUp pattern's
  // value from the puts above. C2 keeps the format and alignment of the first call, because the
  // second patch held only font and fill.
  EXPECT_EQ(sheets[0].ranges[0].cells,
            (std::vector<ReadSheetStyleCell>{
                {"B2", "0.00%", -4152, -4160, true,
                 ReadSheetStyleFont{"Arial", 9.5, true, true, -4119, true, 33023},
                 ReadSheetStyleFill{16711680, 14}},
                // Clearing the font keeps its name, size and colour; clearing the fill keeps
                // the interior colour.
                {"C2", "0.00%", -4152, -4160, true,
                 ReadSheetStyleFont{"Arial", 9.5, false, false, -4142, false, 33023},
                 ReadSheetStyleFill{16711680, -4142}},
                {"D2", "General", 1, -4107, false,
                 ReadSheetStyleFont{"Calibri", 11.0, false, false, -4142, false, 0},
                 ReadSheetStyleFill{16777215, -4142}},
            }));
}

// The table accepts six hex digits in either case, after at most one '#', with surrounding
// whitespace such as tab and U+3000 ignored. Red goes to the low byte, so "#ff8000" gives 255 +
// 128·256 = 33023. Three or seven digits, a non-hex digit, a doubled '#', a sign, a "0x" prefix
// and empty text all give nullopt.
TEST(HexColor, Texts) {
  const std::vector<std::pair<std::string_view, std::optional<std::int32_t>>> cases = {
      {"#FF0000", 255},        {"0000ff", 16711680},     {" \t#00FF00\u3000 ", 65280},
      {"#ff8000", 33023},      {"FFF", std::nullopt},    {"#GG0000", std::nullopt},
      {"##FF0000", std::nullopt}, {"", std::nullopt},    {"#", std::nullopt},
      {"#FF00000", std::nullopt}, {"+F0000", std::nullopt}, {"0xFF00", std::nullopt},
      {"#FFFFFF", 16777215},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(excel_windows::parse_hex_color(text), expected) << text;
  }
}

}  // namespace
}  // namespace kelvo::testing
