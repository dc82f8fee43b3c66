// conditional_format of the COM backend against the stand-in Excel: the Add call of each kind,
// rule styles, priorities, modify and delete, read from the journal and the sheet's rules.

#include <algorithm>

#include "excel_windows/backend_fixture.hpp"
#include "platform/excel/model.hpp"

namespace kelvo::testing {
namespace {

using excel_standin::FormatCondition;

// Builds a cell-value rule type. formula2 is only for two-operand operators such as Between, and
// format is the optional style.
ConditionalFormatType cell_value(ConditionalCellValueOperator op, std::string formula1,
                                 std::optional<std::string> formula2 = std::nullopt,
                                 std::optional<ConditionalFormatStyle> format = std::nullopt) {
  return {ConditionalCellValueFormat{op, std::move(formula1), std::move(formula2),
                                     std::move(format)}};
}

// An expression rule with no style.
ConditionalFormatType custom(std::string formula) {
  return {ConditionalCustomFormat{std::move(formula), std::nullopt}};
}

// A create item with no priority and no StopIfTrue, so neither is written unless a test sets it.
ConditionalFormatCreateItem create_item(std::vector<std::string> ranges,
                                        ConditionalFormatType type) {
  return {std::move(ranges), std::move(type), std::nullopt, std::nullopt};
}

// position is zero-based among the sheet's rules; each optional left empty leaves that part of the
// rule unchanged.
ConditionalFormatModifyItem modify_item(std::uint32_t position,
                                        std::optional<ConditionalFormatType> type,
                                        std::optional<std::vector<std::string>> ranges,
                                        std::optional<std::uint32_t> priority,
                                        std::optional<bool> stop_if_true) {
  return {position, std::move(type), std::move(ranges), priority, stop_if_true};
}

class ConditionalFormats : public BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    // The used range, in whose FormatConditions positions count, is A1:F20.
    sheet->put(1, 1, excel_standin::cell_from_entry("top"));
    sheet->put(20, 6, excel_standin::cell_from_entry("end"));
  }

  // Clears the journal first, so each check sees only this operation's calls; returns "<success>"
  // or the error text.
  std::string apply(const ConditionalFormatOperation& operation) {
    excel->journal.clear();
    return error_of(backend->conditional_format(std::nullopt, "Book1", "Sheet1", operation));
  }

  // "Object.Member(arguments)" of the calls after the worksheet was found.
  std::vector<std::string> calls_after_sheet() const {
    const auto calls = described_calls(*excel);
    // The calls up to the worksheet lookup are the same for every operation and are dropped. When
    // no lookup happened, first is end and the result is empty.
    auto first = std::ranges::find_if(
        calls, [](const std::string& c) { return c.starts_with("Worksheets(Book1).Item("); });
    return {first == calls.end() ? first : first + 1, calls.end()};
  }

  // Each rule in priority order: "kind formula1 @cells", with " stop" when StopIfTrue.
  std::vector<std::string> rules() const {
    std::vector<std::string> out;
    // format_conditions is kept in priority order, so the list reads top priority first.
    for (const auto& rule : sheet->format_conditions) {
      // rule.type is the number Add took first, e.g. 1 for cell value and 2 for expression in the
      // cases below. Kinds without formula1 give two spaces.
      out.push_back(fmt::format("{} {} @{}{}", rule.type, rule.formula1,
                                excel_standin::format_address(rule.applies_to),
                                rule.stop_if_true ? " stop" : ""));
    }
    return out;
  }

  // Three cell-value rules on B2:B4, "1", "2" and "3" in priority order.
  void three_rules() {
    // Each create puts the new rule last, so "1", "2", "3" end up in that priority order.
    for (const char* formula : {"1", "2", "3"}) {
      ASSERT_EQ(apply(create_item({"B2:B4"}, cell_value(ConditionalCellValueOperator::EqualTo,
                                                        formula))),
                "<success>");
    }
  }
};

// One kind of rule, the Add call expected from it, and the rule it leaves.
struct KindCase {
  std::string_view name;
  ConditionalFormatType type;
  std::string add_call;  // the Add call, or the error when none is made
  std::string rule;      // the rule made, or "" for none
};

TEST_F(ConditionalFormats, CreateKindToAddCall) {
  const std::string on = "FormatConditions(Sheet1!$B$2:$B$10).";
  const std::vector<KindCase> cases = {
      {"cell value", cell_value(ConditionalCellValueOperator::GreaterThan, "100"),
       on + "Add(I4:1,I4:5,BSTR:100)", "1 100 @$B$2:$B$10"},
      {"cell value between", cell_value(ConditionalCellValueOperator::Between, "100", "200"),
       on + "Add(I4:1,I4:1,BSTR:100,BSTR:200)", "1 100 @$B$2:$B$10"},
      {"cell value less or equal", cell_value(ConditionalCellValueOperator::LessThanOrEqual, "=C2"),
       on + "Add(I4:1,I4:8,BSTR:=C2)", "1 =C2 @$B$2:$B$10"},
      {"custom", custom("=A1>0"), on + "Add(I4:2,I4:1,BSTR:=A1>0)", "2 =A1>0 @$B$2:$B$10"},
      {"colour scale",
       {ConditionalColorScaleFormat{ConditionalColorScaleCriteria{
           ConditionalColorScaleCriterion{"#FF0000", "lowestValue", std::nullopt}, std::nullopt,
           std::nullopt}}},
       on + "AddColorScale(I4:2)", "3  @$B$2:$B$10"},
      {"data bar", {ConditionalDataBarFormat{ConditionalDataBarPositiveFormat{"#00FF00"}, false}},
       on + "AddDatabar()", "4  @$B$2:$B$10"},
      {"icon set", {ConditionalIconSetFormat{"3Arrows", true, true}},
       on + "AddIconSetCondition()", "6  @$B$2:$B$10"},
      {"preset", {ConditionalPresetFormat{"aboveAverage", std::nullopt}},
       "Preset conditional format is not implemented yet (0x80004005)", ""},
      {"text comparison", {ConditionalTextComparisonFormat{"contains", "x", std::nullopt}},
       "TextComparison conditional format is not implemented yet (0x80004005)", ""},
      {"top bottom", {ConditionalTopBottomFormat{10, "top", std::nullopt}},
       "TopBottom conditional format is not implemented yet (0x80004005)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so that rules() shows only this case's rule.
    sheet->format_conditions.clear();
    const std::string error = apply(create_item({"B2:B10"}, c.type));
    const auto calls = calls_after_sheet();
    // Kinds not implemented are refused after the range and its FormatConditions are fetched, but
    // before any Add.
    if (c.rule.empty()) {
      EXPECT_EQ(error, c.add_call);
      EXPECT_EQ(calls, (std::vector<std::string>{"Worksheet(Sheet1).Range(BSTR:B2:B10)",
                                                 "Range(Sheet1!$B$2:$B$10).FormatConditions()"}));
      EXPECT_TRUE(rules().empty());
    } else {
      EXPECT_EQ(error, "<success>");
      // Range, FormatConditions and the Add only: nothing else is written when the item gives no
      // style or settings.
      ASSERT_EQ(calls.size(), 3u);
      EXPECT_EQ(calls[2], c.add_call);
      EXPECT_EQ(rules(), std::vector<std::string>{c.rule});
    }
  }
}

TEST_F(ConditionalFormats, CreateJoinsRangesAndWritesStyleThenSettings) {
  // The font colour has spaces and lower case, and it is still read as a colour below.
  ConditionalFormatStyle style{ConditionalFormatFillStyle{"#00FF00"},
                               ConditionalFormatFontStyle{true, false, std::nullopt, "None",
                                                          " #0000ff "}};
  ConditionalFormatCreateItem item = create_item(
      {"A1:A5", "C1:C5"},
      cell_value(ConditionalCellValueOperator::NotEqualTo, "0", std::nullopt, style));
  item.stop_if_true = true;
  // Priority 0 is the top; Excel counts priorities from 1, hence Priority(I4:1) below.
  item.priority = 0;
  ASSERT_EQ(apply(item), "<success>");
  // Both ranges are joined with a comma into one Range call, and the rule's object name shows both
  // areas.
  const std::string rule = "FormatCondition(Sheet1!$A$1:$A$5,$C$1:$C$5)";
  const std::string look = "(FormatCondition(Sheet1!$A$1:$A$5,$C$1:$C$5))";
  // The style goes first, Interior Pattern before Color and then the Font members, followed by
  // StopIfTrue and Priority.
  EXPECT_EQ(calls_after_sheet(),
            (std::vector<std::string>{
                "Worksheet(Sheet1).Range(BSTR:A1:A5,C1:C5)",
                "Range(Sheet1!$A$1:$A$5,$C$1:$C$5).FormatConditions()",
                "FormatConditions(Sheet1!$A$1:$A$5,$C$1:$C$5).Add(I4:1,I4:4,BSTR:0)",
                rule + ".Interior()",
                "Interior" + look + ".Pattern(I4:1)",
                "Interior" + look + ".Color(I4:65280)",
                rule + ".Font()",
                "Font" + look + ".Bold(BOOL:true)",
                "Font" + look + ".Italic(BOOL:false)",
                "Font" + look + ".Underline(I4:-4142)",
                "Font" + look + ".Color(I4:16711680)",
                rule + ".StopIfTrue(BOOL:true)",
                rule + ".Priority(I4:1)",
            }));
  ASSERT_EQ(sheet->format_conditions.size(), 1u);
  const auto& made = sheet->format_conditions.front().look.style;
  // Colours are written as Excel's integer with red in the low byte. "#00FF00" gives 0x00FF00 =
  // 65280, and " #0000ff ", once trimmed, gives 0xFF0000 = 16711680.
  EXPECT_EQ(made.interior.color, 65280);
  EXPECT_TRUE(made.font.bold);
  EXPECT_EQ(made.font.color, 16711680);
}

// Colour texts that are not colours are skipped; any underline word but "none" underlines once.
TEST_F(ConditionalFormats, StyleTextsNotColoursAreSkipped) {
  // Each style, with the property puts it should cause, named by object kind only.
  const std::vector<std::pair<ConditionalFormatStyle, std::vector<std::string>>> cases = {
      {{ConditionalFormatFillStyle{"#GG0000"}, std::nullopt}, {"Interior.Pattern(I4:1)"}},
      {{ConditionalFormatFillStyle{std::nullopt}, std::nullopt}, {}},
      {{std::nullopt, ConditionalFormatFontStyle{std::nullopt, std::nullopt, true, "double", "red"}},
       {"Font.Strikethrough(BOOL:true)", "Font.Underline(I4:2)"}},
      {{std::nullopt, ConditionalFormatFontStyle{std::nullopt, std::nullopt, std::nullopt, "", std::nullopt}},
       {"Font.Underline(I4:2)"}},
      {{std::nullopt, ConditionalFormatFontStyle{std::nullopt, std::nullopt, std::nullopt, "NoNe", std::nullopt}},
       {"Font.Underline(I4:-4142)"}},
  };
  for (const auto& [style, expected] : cases) {
    // apply clears the journal, so puts holds only this case's writes.
    EXPECT_EQ(apply(create_item({"B2"}, {ConditionalCustomFormat{"=B2>1", style}})), "<success>");
    std::vector<std::string> puts;
    for (const auto& entry : excel->journal) {
      if (entry.kind != DISPATCH_PROPERTYPUT) continue;
      // Keeps the object name before its "(", so "Interior(…)" reads "Interior"; gets and method
      // calls are left out.
      puts.push_back(fmt::format("{}.{}({})", entry.object.substr(0, entry.object.find('(')),
                                 entry.member, fmt::join(entry.arguments, ",")));
    }
    EXPECT_EQ(puts, expected);
  }
}

TEST_F(ConditionalFormats, CreateRefusals) {
  // Empty ranges are refused with no call after the sheet lookup.
  EXPECT_EQ(apply(create_item({}, custom("=1"))),
            "create operation ranges cannot be empty (0x80004005)");
  EXPECT_TRUE(calls_after_sheet().empty());
  // The rule is made before its priority is found too large for Excel.
  ConditionalFormatCreateItem item = create_item({"B2"}, custom("=1"));
  item.stop_if_true = true;
  // 2147483647 + 1 does not fit an I4, so the Priority put is refused. Add and StopIfTrue have
  // already run by then, so the rule stays in the sheet.
  item.priority = 2147483647;
  EXPECT_EQ(apply(item), "priority is out of range (0x80004005)");
  EXPECT_EQ(rules(), std::vector<std::string>{"2 =1 @$B$2 stop"});
  // 2147483646 + 1 = 2147483647, the largest I4, so it is written.
  item.priority = 2147483646;
  EXPECT_EQ(apply(item), "<success>");
  EXPECT_EQ(excel->journal.back().arguments, std::vector<std::string>{"I4:2147483647"});
  // Between with no second formula is passed on as is, and Excel refuses the Add with an exception
  // error.
  EXPECT_EQ(apply(create_item({"B2"}, cell_value(ConditionalCellValueOperator::Between, "1"))),
            "Invalid procedure call or argument (0x80020009)");
}

// New rules come last; a priority moves a rule among all the sheet's rules.
TEST_F(ConditionalFormats, PriorityOrderAsExcelKeepsIt) {
  three_rules();
  // Priority 0 puts "first" above the three rules; priority 1 then puts "second" just below it.
  ConditionalFormatCreateItem first = create_item({"D1"}, custom("=first"));
  first.priority = 0;
  ASSERT_EQ(apply(first), "<success>");
  ConditionalFormatCreateItem second = create_item({"E1"}, custom("=second"));
  second.priority = 1;
  ASSERT_EQ(apply(second), "<success>");
  EXPECT_EQ(rules(), (std::vector<std::string>{"2 =first @$D$1", "2 =second @$E$1",
                                               "1 1 @$B$2:$B$4", "1 2 @$B$2:$B$4",
                                               "1 3 @$B$2:$B$4"}));
}

TEST_F(ConditionalFormats, ModifyRangesStopIfTrueAndPriority) {
  three_rules();
  // Position 2 is Item(3), the rule "3"; priority 0 moves it to the top.
  const auto item = modify_item(2, std::nullopt, std::vector<std::string>{"C1:C3", "E5"}, 0, true);
  ASSERT_EQ(apply(item), "<success>");
  const std::string rule = "FormatCondition(Sheet1!$B$2:$B$4)";
  const std::string moved = "FormatCondition(Sheet1!$C$1:$C$3,$E$5)";
  // Positions are looked up through the used range's FormatConditions. The new ranges go to
  // ModifyAppliesToRange as a Range object, and the rule's name then shows its new cells.
  EXPECT_EQ(calls_after_sheet(),
            (std::vector<std::string>{
                "Worksheet(Sheet1).UsedRange()",
                "Range(Sheet1!$A$1:$F$20).FormatConditions()",
                "FormatConditions(Sheet1!$A$1:$F$20).Item(I4:3)",
                "Worksheet(Sheet1).Range(BSTR:C1:C3,E5)",
                rule + ".ModifyAppliesToRange(DISPATCH:Range(Sheet1!$C$1:$C$3,$E$5))",
                moved + ".StopIfTrue(BOOL:true)",
                moved + ".Priority(I4:1)",
            }));
  EXPECT_EQ(rules(), (std::vector<std::string>{"1 3 @$C$1:$C$3,$E$5 stop", "1 1 @$B$2:$B$4",
                                               "1 2 @$B$2:$B$4"}));
  // No ranges, or only an empty text, leave the rule where it is.
  for (const auto& ranges : {std::vector<std::string>{}, std::vector<std::string>{""}}) {
    // With no priority there is no Priority call, so StopIfTrue is the last call.
    ASSERT_EQ(apply(modify_item(0, std::nullopt, ranges, std::nullopt, false)),
              "<success>");
    EXPECT_EQ(calls_after_sheet().back(), moved + ".StopIfTrue(BOOL:false)");
  }
  EXPECT_EQ(rules().front(), "1 3 @$C$1:$C$3,$E$5");
}

TEST_F(ConditionalFormats, ModifyReplacesTheKind) {
  three_rules();
  // Moves rule "1" to D4:D6 with StopIfTrue, before the kind of position 1 (rule "2") is replaced.
  ASSERT_EQ(apply(modify_item(0, std::nullopt, std::vector<std::string>{"D4:D6"}, std::nullopt,
                              true)),
            "<success>");
  // Priority 2 is written as 3.
  const auto item = modify_item(1, custom("=new"), std::nullopt, 2, true);
  ASSERT_EQ(apply(item), "<success>");
  const auto calls = calls_after_sheet();
  const std::string old_rule = "FormatCondition(Sheet1!$B$2:$B$4)";
  // Same name as the old rule, since the new rule is added on the old rule's cells.
  const std::string new_rule = "FormatCondition(Sheet1!$B$2:$B$4)";
  // Skips UsedRange, FormatConditions and Item(2). The settings go to the old rule, its AppliesTo
  // is read, the old rule is deleted, and a new rule is added on those cells with the settings
  // again.
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 3, calls.end()),
            (std::vector<std::string>{
                old_rule + ".StopIfTrue(BOOL:true)",
                old_rule + ".Priority(I4:3)",
                old_rule + ".AppliesTo()",
                old_rule + ".Delete()",
                "Range(Sheet1!$B$2:$B$4).FormatConditions()",
                "FormatConditions(Sheet1!$B$2:$B$4).Add(I4:2,I4:1,BSTR:=new)",
                new_rule + ".StopIfTrue(BOOL:true)",
                new_rule + ".Priority(I4:3)",
            }));
  // The old rule "2" is gone; the new one holds only what the item gave.
  EXPECT_EQ(rules(), (std::vector<std::string>{"1 1 @$D$4:$D$6 stop", "1 3 @$B$2:$B$4",
                                               "2 =new @$B$2:$B$4 stop"}));
}

// An unsupported new kind or a priority Excel cannot take is refused before the rule changes.
TEST_F(ConditionalFormats, ModifyRefusalsChangeNothing) {
  three_rules();
  const auto before = rules();
  struct Case {
    ConditionalFormatModifyItem item;
    std::string error;
  };
  // Unsupported kinds; a priority whose +1 overflows an I4; positions whose +1 would not fit an I4
  // (4294967295 and 2147483647); and position 3, past the three rules, which Excel's Item refuses.
  const std::vector<Case> cases = {
      {modify_item(0, ConditionalFormatType{ConditionalTopBottomFormat{5, "top", std::nullopt}},
                   std::vector<std::string>{"H1"}, 2, true),
       "TopBottom conditional format is not implemented yet (0x80004005)"},
      {modify_item(1, ConditionalFormatType{ConditionalPresetFormat{"x", std::nullopt}},
                   std::nullopt, std::nullopt, true),
       "Preset conditional format is not implemented yet (0x80004005)"},
      {modify_item(1, std::nullopt, std::vector<std::string>{"H1"}, 2147483647, true),
       "priority is out of range (0x80004005)"},
      {modify_item(4294967295, std::nullopt, std::nullopt, std::nullopt, true), "position is out of range (0x80004005)"},
      {modify_item(2147483647, std::nullopt, std::nullopt, std::nullopt, true), "position is out of range (0x80004005)"},
      {modify_item(3, std::nullopt, std::nullopt, std::nullopt, true), "Invalid index. (0x8002000B)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(apply(c.item), c.error);
    EXPECT_EQ(rules(), before);
    // No property put of any kind happens before a refusal.
    for (const auto& entry : excel->journal) EXPECT_NE(entry.kind, DISPATCH_PROPERTYPUT);
  }
}

TEST_F(ConditionalFormats, DeleteByPosition) {
  three_rules();
  // A fourth rule on C1, so position 3 is Item(4).
  ASSERT_EQ(apply(create_item({"C1"}, custom("=4"))), "<success>");
  ASSERT_EQ(apply(ConditionalFormatDelete{3}), "<success>");
  EXPECT_EQ(calls_after_sheet(),
            (std::vector<std::string>{"Worksheet(Sheet1).UsedRange()",
                                      "Range(Sheet1!$A$1:$F$20).FormatConditions()",
                                      "FormatConditions(Sheet1!$A$1:$F$20).Item(I4:4)",
                                      "FormatCondition(Sheet1!$C$1).Delete()"}));
  // Deleting position 0 removes rule "1", and the others move up.
  ASSERT_EQ(apply(ConditionalFormatDelete{0}), "<success>");
  EXPECT_EQ(rules(), (std::vector<std::string>{"1 2 @$B$2:$B$4", "1 3 @$B$2:$B$4"}));
  // Only two rules remain, so position 2 is past the end.
  EXPECT_EQ(apply(ConditionalFormatDelete{2}), "Invalid index. (0x8002000B)");
  EXPECT_EQ(apply(ConditionalFormatDelete{2147483647}), "position is out of range (0x80004005)");
  EXPECT_EQ(rules().size(), 2u);
}

}  // namespace
}  // namespace kelvo::testing
