/*
 * Tests the JSON reader and writer for conditional-format tool requests, and the JSON Schema
 * generated for them. Most cases build a whole ConditionalFormatRequest around a fragment, read it
 * with from_json, and compare either the reader's error message or "ok " plus the compact text of
 * the written-back part. The tests cover the object and positional-array forms of each struct, the
 * internally tagged action, the externally tagged format kinds, u32 bounds and unknown or missing
 * members. Further tests check the typed values read and the output of writers fed hand-built
 * structs. The last test compares the root schema against a golden string.
 */
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "lib/tool_schema/conditional_format_codecs.hpp"
#include "mcp/server/conditional_format_request_codec.hpp"

namespace {

using kelvo::ConditionalFormatAction;
using kelvo::ConditionalFormatType;
using kelvo::json::Value;
using kelvo::mcp::server::ConditionalFormatRequest;

// Every case goes the road of the tool arguments: a whole request read from a JSON value,
// so the action and everything inside it is read as buffered content. Gives the reader's
// message, or "ok " and the written copy of the part at `pointer` in the written action.
std::string read_part(std::string_view action, std::string_view pointer) {
  // Doubled braces are literal braces in fmt::format. workbook_name and sheet_name are filled so
  // the request itself is complete, and any failure comes from inside the action.
  const std::string request = fmt::format(R"({{"workbook_name":"B","sheet_name":"S","action":{}}})", action);
  auto read = kelvo::json::from_json<ConditionalFormatRequest>(Value::parse(request));
  // On failure the reader's message is returned as is, so the tables compare error text exactly.
  if (!read) return read.error();
  const Value written = kelvo::json::to_json(read->action);
  // The action is written back alone, and the pointer selects a part of it. The empty pointer used
  // by action() selects the whole written action.
  return "ok " + kelvo::json::to_compact(written.at(Value::json_pointer(std::string(pointer))));
}

// Reads a whole action and returns it written back in full.
std::string action(std::string_view text) { return read_part(text, ""); }

// Places the item as the only element of a create action's items and returns that item as written
// back.
std::string create_item(std::string_view item) {
  return read_part(fmt::format(R"({{"type":"create","items":[{}]}})", item), "/items/0");
}

// Same as create_item, but inside a modify action, so the item is read as a modify item.
std::string modify_item(std::string_view item) {
  return read_part(fmt::format(R"({{"type":"modify","items":[{}]}})", item), "/items/0");
}

// ranges is given, so a case fails only on its format_type value. The written-back format_type
// alone is returned.
std::string kind(std::string_view format_type) {
  return read_part(fmt::format(R"({{"type":"create","items":[{{"ranges":["A1"],"format_type":{}}}]}})", format_type),
                   "/items/0/format_type");
}

// A style as the `format` of a Custom kind, inside an item given in array form.
std::string style(std::string_view format) {
  // The item uses the two-element array form: ranges, then format_type. The fixed formula "=1"
  // keeps Custom valid, so only the `format` value decides the outcome.
  return read_part(
      fmt::format(R"({{"type":"create","items":[[["A1"],{{"Custom":{{"formula":"=1","format":{}}}}}]]}})", format),
      "/items/0/format_type/Custom/format");
}

// Unlike read_part, reads the given text as the whole request and writes the whole request back.
std::string request(std::string_view text) {
  auto read = kelvo::json::from_json<ConditionalFormatRequest>(Value::parse(text));
  if (!read) return read.error();
  return "ok " + kelvo::json::to_compact(kelvo::json::to_json(*read));
}

// One table row: a helper that reads and writes back, the JSON text it is given, and either "ok "
// plus the written text or the exact error message.
struct ReadCase {
  std::string (*read)(std::string_view);
  std::string_view input;
  std::string expected;
};

// The input is streamed into each failure message so a failing row is easy to find.
void check(std::span<const ReadCase> cases) {
  for (const auto& c : cases) EXPECT_EQ(c.read(c.input), c.expected) << c.input;
}

// The action is internally tagged: a "type" member picks create, modify or delete. The other
// members are then checked against that variant. Member order in the input does not matter, and
// the tag is always written first.
TEST(ConditionalFormatReaders, ActionTagAndPayloads) {
  const ReadCase cases[] = {
      {action, R"({"type":"create","items":[]})", R"(ok {"type":"create","items":[]})"},
      {action, R"({"items":[],"type":"modify"})", R"(ok {"type":"modify","items":[]})"},
      {action, R"({"type":"delete","positions":[]})", R"(ok {"type":"delete","positions":[]})"},
      // The tag.
      {action, R"({"items":[]})", "missing field `type`"},
      {action, "[]", "missing field `type`"},
      {action, R"({"type":"Create","items":[]})", "unknown variant `Create`, expected one of `create`, `modify`, `delete`"},
      {action, R"({"type":1})", "invalid type: integer `1`, expected variant identifier"},
      {action, R"([1,[]])", "invalid type: integer `1`, expected variant identifier"},
      {action, R"({"type":null,"items":[]})", "invalid type: null, expected variant identifier"},
      {action, R"("create")", "invalid type: string \"create\", expected internally tagged enum ConditionalFormatAction"},
      {action, "5", "invalid type: integer `5`, expected internally tagged enum ConditionalFormatAction"},
      {action, "null", "invalid type: null, expected internally tagged enum ConditionalFormatAction"},
      // The tag is read before any other member is looked at.
      {action, R"({"positions":"x","type":"remove"})", "unknown variant `remove`, expected one of `create`, `modify`, `delete`"},
      // The payload: the action's other members.
      {action, R"({"type":"delete","positions":[0],"items":[]})", "unknown field `items`, expected `positions`"},
      {action, R"({"items":[],"type":"create","positions":[]})", "unknown field `positions`, expected `items`"},
      {action, R"({"type":"create"})", "missing field `items`"},
      {action, R"({"type":"delete"})", "missing field `positions`"},
      {action, R"({"type":"create","items":null})", "invalid type: null, expected a sequence"},
      {action, R"({"type":"modify","items":{}})", "invalid type: map, expected a sequence"},
      // The array form: the elements after the tag are the payload's array form.
      {action, R"(["delete",[3,1,1]])", R"(ok {"type":"delete","positions":[3,1,1]})"},
      {action, R"(["create",{"items":[]}])", "invalid type: map, expected a sequence"},
      {action, R"(["create"])", "invalid length 0, expected struct variant ConditionalFormatAction::Create with 1 element"},
      {action, R"(["modify"])", "invalid length 0, expected struct variant ConditionalFormatAction::Modify with 1 element"},
      {action, R"(["delete"])", "invalid length 0, expected struct variant ConditionalFormatAction::Delete with 1 element"},
      {action, R"(["delete",[1],[2]])", "invalid length 2, expected 1 element in sequence"},
      // Delete positions are u32.
      {action, R"({"type":"delete","positions":[1,3,4294967295]})", R"(ok {"type":"delete","positions":[1,3,4294967295]})"},
      {action, R"({"type":"delete","positions":[-1]})", "invalid value: integer `-1`, expected u32"},
      {action, R"({"type":"delete","positions":[4294967296]})", "invalid value: integer `4294967296`, expected u32"},
      {action, R"({"type":"delete","positions":[2.0]})", "invalid type: floating point `2.0`, expected u32"},
      {action, R"({"type":"delete","positions":[1e2]})", "invalid type: floating point `100.0`, expected u32"},
      {action, R"({"type":"delete","positions":["2"]})", "invalid type: string \"2\", expected u32"},
      {action, R"({"type":"delete","positions":[null]})", "invalid type: null, expected u32"},
  };
  check(cases);
}

// Create item members in declaration order. The same order fixes the positional array form and the
// written order.
constexpr std::string_view create_fields =
    "one of `ranges`, `format_type`, `priority`, `stop_if_true`";

// A create item needs ranges and format_type. priority and stop_if_true may be absent or null, and
// either way they are left out when written. The positional form is [ranges, format_type,
// priority, stop_if_true], and trailing optional elements may be dropped.
TEST(ConditionalFormatReaders, CreateItems) {
  const ReadCase cases[] = {
      {create_item,
       R"({"ranges":["A1:A10","C1:C10"],"format_type":{"CellValue":{"operator":"GreaterThan","formula1":"100","format":{"fill":{"color":"#FFC7CE"},"font":{"bold":true}}}},"priority":1})",
       R"(ok {"ranges":["A1:A10","C1:C10"],"format_type":{"CellValue":{"operator":"GreaterThan","formula1":"100","format":{"fill":{"color":"#FFC7CE"},"font":{"bold":true}}}},"priority":1})"},
      {create_item,
       R"([["A1:A10","C1:C10"],{"CellValue":{"operator":"GreaterThan","formula1":"100","format":{"fill":{"color":"#FFC7CE"},"font":{"bold":true}}}},1])",
       R"(ok {"ranges":["A1:A10","C1:C10"],"format_type":{"CellValue":{"operator":"GreaterThan","formula1":"100","format":{"fill":{"color":"#FFC7CE"},"font":{"bold":true}}}},"priority":1})"},
      {create_item, R"([["A1:A9"],{"Custom":{"formula":"=A1>0"}}])",
       R"(ok {"ranges":["A1:A9"],"format_type":{"Custom":{"formula":"=A1>0"}}})"},
      {create_item, R"([["A1:A9"],{"Custom":{"formula":"=A1>0"}},null,true])",
       R"(ok {"ranges":["A1:A9"],"format_type":{"Custom":{"formula":"=A1>0"}},"stop_if_true":true})"},
      {create_item, R"({"stop_if_true":null,"priority":null,"format_type":{"Custom":{"formula":""}},"ranges":[]})",
       R"(ok {"ranges":[],"format_type":{"Custom":{"formula":""}}})"},
      {create_item, R"({"ranges":[" a1 "],"format_type":{"Custom":{"formula":"x"}},"priority":4294967295,"stop_if_true":false})",
       R"(ok {"ranges":[" a1 "],"format_type":{"Custom":{"formula":"x"}},"priority":4294967295,"stop_if_true":false})"},
      // Array forms read as buffered content.
      {create_item, R"([["A1:A9"]])", "invalid length 1, expected struct ConditionalFormatCreateItem with 4 elements"},
      {create_item, "[]", "invalid length 0, expected struct ConditionalFormatCreateItem with 4 elements"},
      {create_item, R"([["A1"],{"Custom":{"formula":"x"}},1,true,null])", "invalid length 5, expected 4 elements in sequence"},
      // Missing members in declaration order.
      {create_item, R"({"format_type":{"Custom":{"formula":"x"}}})", "missing field `ranges`"},
      {create_item, R"({"ranges":[]})", "missing field `format_type`"},
      {create_item, "{}", "missing field `ranges`"},
      {create_item, R"({"Priority":1})", fmt::format("unknown field `Priority`, expected {}", create_fields)},
      {create_item, R"({"ranges":[],"format_type":{"Custom":{"formula":"x"}},"color_scale":{}})",
       fmt::format("unknown field `color_scale`, expected {}", create_fields)},
      // Member values.
      {create_item, R"({"ranges":"A1"})", "invalid type: string \"A1\", expected a sequence"},
      {create_item, R"({"ranges":["A1",1]})", "invalid type: integer `1`, expected a string"},
      {create_item, R"({"ranges":[],"format_type":null})", "invalid type: null, expected string or map"},
      {create_item, R"({"ranges":[],"format_type":{"Custom":{"formula":"x"}},"stop_if_true":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {create_item, R"({"ranges":[],"format_type":{"Custom":{"formula":"x"}},"priority":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {create_item, R"({"ranges":[],"format_type":{"Custom":{"formula":"x"}},"priority":-1})",
       "invalid value: integer `-1`, expected u32"},
      // Neither object nor array.
      {create_item, "null", "invalid type: null, expected struct ConditionalFormatCreateItem"},
      {create_item, R"("A1")", "invalid type: string \"A1\", expected struct ConditionalFormatCreateItem"},
  };
  check(cases);
}

// Only position is required in a modify item. The positional form is [position, format_type,
// ranges, priority, stop_if_true]. Written members follow declaration order whatever the input
// order, and unset optionals are left out.
TEST(ConditionalFormatReaders, ModifyItems) {
  const ReadCase cases[] = {
      {modify_item, R"({"position":2})", R"(ok {"position":2})"},
      {modify_item, "[2]", R"(ok {"position":2})"},
      {modify_item, R"({"position":1,"format_type":null,"ranges":null,"priority":null,"stop_if_true":null})",
       R"(ok {"position":1})"},
      {modify_item, R"({"stop_if_true":true,"ranges":[],"priority":0,"format_type":{"IconSet":{}},"position":4294967295})",
       R"(ok {"position":4294967295,"format_type":{"IconSet":{}},"ranges":[],"priority":0,"stop_if_true":true})"},
      {modify_item, R"([0,{"DataBar":{}},["B2"],3,false])",
       R"(ok {"position":0,"format_type":{"DataBar":{}},"ranges":["B2"],"priority":3,"stop_if_true":false})"},
      {modify_item, "[0,null,null,null,null,null]", "invalid length 6, expected 5 elements in sequence"},
      {modify_item, "{}", "missing field `position`"},
      {modify_item, "[]", "invalid length 0, expected struct ConditionalFormatModifyItem with 5 elements"},
      {modify_item, R"({"positions":[1]})",
       "unknown field `positions`, expected one of `position`, `format_type`, `ranges`, `priority`, `stop_if_true`"},
      {modify_item, R"({"position":1.0})", "invalid type: floating point `1.0`, expected u32"},
      {modify_item, R"({"position":0,"format_type":"CellValue"})", "invalid type: unit variant, expected newtype variant"},
      {modify_item, R"({"position":0,"ranges":[null]})", "invalid type: null, expected a string"},
      {modify_item, "null", "invalid type: null, expected struct ConditionalFormatModifyItem"},
      {modify_item, "true", "invalid type: boolean `true`, expected struct ConditionalFormatModifyItem"},
  };
  check(cases);
}

// The eight format kinds, in the order that the variant index of ConditionalFormatType follows in
// the typed checks below.
constexpr std::string_view kinds =
    "one of `CellValue`, `Custom`, `ColorScale`, `DataBar`, `IconSet`, `Preset`, `TextComparison`, `TopBottom`";
// The eight cell-value operators. Unlike the kind names, these are payload-less, so the string
// form is accepted for them.
constexpr std::string_view operators =
    "one of `Between`, `NotBetween`, `EqualTo`, `NotEqualTo`, `GreaterThan`, `LessThan`, `GreaterThanOrEqual`, "
    "`LessThanOrEqual`";

// A kind is written as a map with exactly one key, the kind name, whose value is its payload. A
// plain string is read as a name and always fails for lack of a payload. An unknown name is
// reported before its value is examined.
TEST(ConditionalFormatReaders, KindNames) {
  const ReadCase cases[] = {
      {kind, R"("CellValue")", "invalid type: unit variant, expected newtype variant"},
      {kind, R"("DataBar")", "invalid type: unit variant, expected newtype variant"},
      {kind, R"("Foo")", fmt::format("unknown variant `Foo`, expected {}", kinds)},
      {kind, R"({"cellValue":{"operator":"EqualTo","formula1":"1"}})", fmt::format("unknown variant `cellValue`, expected {}", kinds)},
      // The name is checked before the value.
      {kind, R"({"Bar":null})", fmt::format("unknown variant `Bar`, expected {}", kinds)},
      {kind, R"({"CellValue":{},"Custom":{}})", "invalid value: map, expected map with a single key"},
      {kind, "{}", "invalid value: map, expected map with a single key"},
      {kind, "3", "invalid type: integer `3`, expected string or map"},
      {kind, R"([{"Custom":{"formula":"x"}}])", "invalid type: sequence, expected string or map"},
  };
  check(cases);
}

// Each kind reads its payload as a struct in either object or positional array form. Optional
// members given as null are left out on writing. Wrong length, unknown field, missing field and
// wrong type each produce the message shown.
TEST(ConditionalFormatReaders, KindPayloads) {
  const ReadCase cases[] = {
      // CellValue and its operator.
      {kind, R"({"CellValue":{"operator":"Between","formula1":"1","formula2":"10"}})",
       R"(ok {"CellValue":{"operator":"Between","formula1":"1","formula2":"10"}})"},
      {kind, R"({"CellValue":{"formula2":null,"formula1":"=$B$1","operator":"EqualTo","format":null}})",
       R"(ok {"CellValue":{"operator":"EqualTo","formula1":"=$B$1"}})"},
      {kind, R"({"CellValue":{"operator":{"GreaterThan":null},"formula1":"5"}})",
       R"(ok {"CellValue":{"operator":"GreaterThan","formula1":"5"}})"},
      {kind, R"({"CellValue":{"operator":{"GreaterThan":{}},"formula1":"5"}})",
       R"(ok {"CellValue":{"operator":"GreaterThan","formula1":"5"}})"},
      {kind, R"({"CellValue":{"operator":"LessThanOrEqual","formula1":""}})",
       R"(ok {"CellValue":{"operator":"LessThanOrEqual","formula1":""}})"},
      {kind, R"({"CellValue":{"operator":"greaterThan","formula1":"5"}})",
       fmt::format("unknown variant `greaterThan`, expected {}", operators)},
      {kind, R"({"CellValue":{"operator":{"GreaterThan":1},"formula1":"5"}})", "invalid type: integer `1`, expected unit"},
      {kind, R"({"CellValue":{"operator":{"GreaterThan":{"a":null}},"formula1":"5"}})", "invalid type: map, expected unit"},
      {kind, R"({"CellValue":{"operator":{"Above":1},"formula1":"5"}})", fmt::format("unknown variant `Above`, expected {}", operators)},
      {kind, R"({"CellValue":{"operator":{},"formula1":"5"}})", "invalid value: map, expected map with a single key"},
      {kind, R"({"CellValue":{"operator":{"EqualTo":null,"LessThan":null}}})", "invalid value: map, expected map with a single key"},
      {kind, R"({"CellValue":{"operator":4,"formula1":"5"}})", "invalid type: integer `4`, expected string or map"},
      {kind, R"({"CellValue":{"operator":null,"formula1":"5"}})", "invalid type: null, expected string or map"},
      {kind, R"({"CellValue":{"formula1":"5"}})", "missing field `operator`"},
      {kind, R"({"CellValue":{"operator":"EqualTo"}})", "missing field `formula1`"},
      {kind, R"({"CellValue":{}})", "missing field `operator`"},
      {kind, R"({"CellValue":{"Operator":"EqualTo"}})",
       "unknown field `Operator`, expected one of `operator`, `formula1`, `formula2`, `format`"},
      {kind, R"({"CellValue":["EqualTo","5"]})", R"(ok {"CellValue":{"operator":"EqualTo","formula1":"5"}})"},
      {kind, R"({"CellValue":["EqualTo"]})", "invalid length 1, expected struct ConditionalCellValueFormat with 4 elements"},
      {kind, R"({"CellValue":["EqualTo","5",null,null,null]})", "invalid length 5, expected 4 elements in sequence"},
      {kind, R"({"CellValue":{"operator":"EqualTo","formula1":5}})", "invalid type: integer `5`, expected a string"},
      {kind, R"({"CellValue":null})", "invalid type: null, expected struct ConditionalCellValueFormat"},
      // Custom.
      {kind, R"({"Custom":{"formula":"=A1>0","format":{}}})", R"(ok {"Custom":{"formula":"=A1>0","format":{}}})"},
      {kind, R"({"Custom":null})", "invalid type: null, expected struct ConditionalCustomFormat"},
      {kind, R"({"Custom":5})", "invalid type: integer `5`, expected struct ConditionalCustomFormat"},
      {kind, R"({"Custom":{"formula":"x","extra":1}})", "unknown field `extra`, expected `formula` or `format`"},
      {kind, R"({"Custom":[]})", "invalid length 0, expected struct ConditionalCustomFormat with 2 elements"},
      // ColorScale with its criteria.
      {kind, R"({"ColorScale":{}})", R"(ok {"ColorScale":{}})"},
      {kind, R"({"ColorScale":{"criteria":{}}})", R"(ok {"ColorScale":{"criteria":{}}})"},
      {kind, R"({"ColorScale":[]})", R"(ok {"ColorScale":{}})"},
      {kind, R"({"ColorScale":{"criteria":{"maximum":["#63BE7B","highestValue"],"minimum":{"formula":"10","criterion_type":"number","color":"#F8696B"},"midpoint":null}}})",
       R"(ok {"ColorScale":{"criteria":{"minimum":{"color":"#F8696B","criterion_type":"number","formula":"10"},"maximum":{"color":"#63BE7B","criterion_type":"highestValue"}}}})"},
      {kind, R"({"ColorScale":{"criterion":{}}})", "unknown field `criterion`, expected `criteria`"},
      {kind, R"({"ColorScale":[null,null]})", "invalid length 2, expected 1 element in sequence"},
      {kind, R"({"ColorScale":{"criteria":{"minimum":{"color":"#F00"}}}})", "missing field `criterion_type`"},
      {kind, R"({"ColorScale":{"criteria":{"minimum":[]}}})", "invalid length 0, expected struct ConditionalColorScaleCriterion with 3 elements"},
      {kind, R"({"ColorScale":{"criteria":{"low":{}}}})", "unknown field `low`, expected one of `minimum`, `midpoint`, `maximum`"},
      {kind, R"({"ColorScale":{"criteria":[null,null,null,null]}})", "invalid length 4, expected 3 elements in sequence"},
      {kind, R"({"ColorScale":{"criteria":5}})", "invalid type: integer `5`, expected struct ConditionalColorScaleCriteria"},
      {kind, R"({"ColorScale":"x"})", "invalid type: string \"x\", expected struct ConditionalColorScaleFormat"},
      // DataBar.
      {kind, R"({"DataBar":{}})", R"(ok {"DataBar":{}})"},
      {kind, R"({"DataBar":{"show_value":false,"positive_format":["#638EC6"]}})",
       R"(ok {"DataBar":{"positive_format":{"fill_color":"#638EC6"},"show_value":false}})"},
      {kind, R"({"DataBar":null})", "invalid type: null, expected struct ConditionalDataBarFormat"},
      {kind, R"({"DataBar":{"show_values":true}})", "unknown field `show_values`, expected `positive_format` or `show_value`"},
      {kind, R"({"DataBar":{"show_value":1}})", "invalid type: integer `1`, expected a boolean"},
      {kind, R"({"DataBar":{"positive_format":[null,null]}})", "invalid length 2, expected 1 element in sequence"},
      {kind, R"({"DataBar":{"positive_format":{"color":"#000"}}})", "unknown field `color`, expected `fill_color`"},
      {kind, R"({"DataBar":{"positive_format":true}})", "invalid type: boolean `true`, expected struct ConditionalDataBarPositiveFormat"},
      // IconSet.
      {kind, R"({"IconSet":[]})", R"(ok {"IconSet":{}})"},
      {kind, R"({"IconSet":[null,true]})", R"(ok {"IconSet":{"reverse_icon_order":true}})"},
      {kind, R"({"IconSet":{"style":"3Arrows","show_icon_only":true}})", R"(ok {"IconSet":{"style":"3Arrows","show_icon_only":true}})"},
      {kind, R"({"IconSet":[null,null,null,null]})", "invalid length 4, expected 3 elements in sequence"},
      {kind, R"({"IconSet":{"icons":1}})", "unknown field `icons`, expected one of `style`, `reverse_icon_order`, `show_icon_only`"},
      {kind, R"({"IconSet":1.5})", "invalid type: floating point `1.5`, expected struct ConditionalIconSetFormat"},
      // Preset.
      {kind, R"({"Preset":{"criterion":"aboveAverage"}})", R"(ok {"Preset":{"criterion":"aboveAverage"}})"},
      {kind, R"({"Preset":[]})", "invalid length 0, expected struct ConditionalPresetFormat with 2 elements"},
      {kind, R"({"Preset":{"criteria":"x"}})", "unknown field `criteria`, expected `criterion` or `format`"},
      {kind, R"({"Preset":{}})", "missing field `criterion`"},
      {kind, R"({"Preset":null})", "invalid type: null, expected struct ConditionalPresetFormat"},
      // TextComparison: its operator is free text.
      {kind, R"({"TextComparison":{"operator":"contains","text":""}})", R"(ok {"TextComparison":{"operator":"contains","text":""}})"},
      {kind, R"({"TextComparison":["Contains "," x",{"font":{"italic":true}}]})",
       R"(ok {"TextComparison":{"operator":"Contains ","text":" x","format":{"font":{"italic":true}}}})"},
      {kind, R"({"TextComparison":["contains"]})", "invalid length 1, expected struct ConditionalTextComparisonFormat with 3 elements"},
      {kind, R"({"TextComparison":{"operator":"contains"}})", "missing field `text`"},
      {kind, R"({"TextComparison":{"text":"a","op":"x"}})", "unknown field `op`, expected one of `operator`, `text`, `format`"},
      {kind, R"({"TextComparison":[]})", "invalid length 0, expected struct ConditionalTextComparisonFormat with 3 elements"},
      {kind, R"({"TextComparison":null})", "invalid type: null, expected struct ConditionalTextComparisonFormat"},
      // TopBottom and its u32 rank.
      {kind, R"({"TopBottom":{"rank":4294967295,"criterion_type":"top"}})", R"(ok {"TopBottom":{"rank":4294967295,"criterion_type":"top"}})"},
      {kind, R"({"TopBottom":[10,"bottomPercent",{"fill":{"color":"#FFEB9C"}}]})",
       R"(ok {"TopBottom":{"rank":10,"criterion_type":"bottomPercent","format":{"fill":{"color":"#FFEB9C"}}}})"},
      {kind, R"({"TopBottom":{"rank":4294967296,"criterion_type":"top"}})", "invalid value: integer `4294967296`, expected u32"},
      {kind, R"({"TopBottom":{"rank":-1,"criterion_type":"top"}})", "invalid value: integer `-1`, expected u32"},
      {kind, R"({"TopBottom":{"rank":10.0,"criterion_type":"top"}})", "invalid type: floating point `10.0`, expected u32"},
      {kind, R"({"TopBottom":{"rank":"10"}})", "invalid type: string \"10\", expected u32"},
      {kind, R"({"TopBottom":{"criterion_type":"top"}})", "missing field `rank`"},
      {kind, R"({"TopBottom":[5]})", "invalid length 1, expected struct ConditionalTopBottomFormat with 3 elements"},
      {kind, R"({"TopBottom":[5,"top",null,null]})", "invalid length 4, expected 3 elements in sequence"},
      {kind, R"({"TopBottom":{"rank":1,"criterion_type":"top","count":1}})",
       "unknown field `count`, expected one of `rank`, `criterion_type`, `format`"},
      {kind, R"({"TopBottom":false})", "invalid type: boolean `false`, expected struct ConditionalTopBottomFormat"},
  };
  check(cases);
}

// Font style members in declaration order, which also fixes their array form.
constexpr std::string_view font_fields = "one of `bold`, `italic`, `strikethrough`, `underline`, `color`";

// A style has optional fill and font, in positional form [fill, font]. The fill is [color], and
// the font is [bold, italic, strikethrough, underline, color]. Absent or null members are left
// out, and an empty font or empty color string is kept.
TEST(ConditionalFormatReaders, Styles) {
  const ReadCase cases[] = {
      {style, "{}", "ok {}"},
      {style, "[]", "ok {}"},
      {style, R"({"font":null,"fill":null})", "ok {}"},
      {style, R"({"font":{"underline":"single","bold":true}})", R"(ok {"font":{"bold":true,"underline":"single"}})"},
      {style, R"({"font":[true,null,null,"double"]})", R"(ok {"font":{"bold":true,"underline":"double"}})"},
      {style, R"([["#FFC7CE"],[false,true,true,"none","#9C0006"]])",
       R"(ok {"fill":{"color":"#FFC7CE"},"font":{"bold":false,"italic":true,"strikethrough":true,"underline":"none","color":"#9C0006"}})"},
      {style, R"({"fill":{"color":""},"font":[]})", R"(ok {"fill":{"color":""},"font":{}})"},
      {style, R"({"border":1})", "unknown field `border`, expected `fill` or `font`"},
      {style, R"([null,null,null])", "invalid length 3, expected 2 elements in sequence"},
      {style, "7", "invalid type: integer `7`, expected struct ConditionalFormatStyle"},
      {style, R"("bold")", "invalid type: string \"bold\", expected struct ConditionalFormatStyle"},
      {style, R"({"fill":{"colour":"red"}})", "unknown field `colour`, expected `color`"},
      {style, R"({"fill":["a","b"]})", "invalid length 2, expected 1 element in sequence"},
      {style, R"({"fill":"red"})", "invalid type: string \"red\", expected struct ConditionalFormatFillStyle"},
      {style, R"({"fill":{"color":255}})", "invalid type: integer `255`, expected a string"},
      {style, R"({"font":{"underline":true}})", "invalid type: boolean `true`, expected a string"},
      {style, R"({"font":{"italic":"yes"}})", "invalid type: string \"yes\", expected a boolean"},
      {style, R"({"font":{"underlined":"single"}})", fmt::format("unknown field `underlined`, expected {}", font_fields)},
      {style, R"({"font":{"bold":true,"colour":"#FF0000"}})", fmt::format("unknown field `colour`, expected {}", font_fields)},
      {style, R"({"font":[null,null,null,null,null,null]})", "invalid length 6, expected 5 elements in sequence"},
      {style, R"({"font":1})", "invalid type: integer `1`, expected struct ConditionalFormatFontStyle"},
  };
  check(cases);
}

// Request members in declaration order, which also fixes the positional form and the written
// order.
constexpr std::string_view request_fields =
    "one of `session_id`, `workbook_name`, `sheet_name`, `action`, `user_note`";

// workbook_name, sheet_name and action are required, while session_id and user_note are optional.
// Unlike the nested items, the request writes its optional members back as null. The array form
// must hold all five elements: one short or one over each fails, with different wording.
TEST(ConditionalFormatReaders, Requests) {
  const ReadCase cases[] = {
      {request, R"({"workbook_name":"Book1.xlsx","sheet_name":"Sheet1","action":{"type":"delete","positions":[0]}})",
       R"(ok {"session_id":null,"workbook_name":"Book1.xlsx","sheet_name":"Sheet1","action":{"type":"delete","positions":[0]},"user_note":null})"},
      {request, R"({"user_note":"n","action":["create",[]],"sheet_name":"S","workbook_name":"W","session_id":null})",
       R"(ok {"session_id":null,"workbook_name":"W","sheet_name":"S","action":{"type":"create","items":[]},"user_note":"n"})"},
      {request, R"([null,"Book1.xlsx","Sheet1",{"type":"delete","positions":[0]},null])",
       R"(ok {"session_id":null,"workbook_name":"Book1.xlsx","sheet_name":"Sheet1","action":{"type":"delete","positions":[0]},"user_note":null})"},
      {request, R"({"sheet_name":"Sheet1","action":{"type":"delete","positions":[0]}})", "missing field `workbook_name`"},
      {request, R"({"sheet_name":"Sheet1"})", "missing field `workbook_name`"},
      {request, R"({"workbook_name":"B","action":{"type":"delete","positions":[0]}})", "missing field `sheet_name`"},
      {request, R"({"workbook_name":"B","sheet_name":"S"})", "missing field `action`"},
      {request, R"({"workbook_name":"B","sheet_name":null})", "invalid type: null, expected a string"},
      {request, R"({"session_id":5})", "invalid type: integer `5`, expected a string"},
      {request, R"({"workbook_name":"B","workbook":"C"})", fmt::format("unknown field `workbook`, expected {}", request_fields)},
      {request, R"({"workbook_name":"B","sheet_name":"S","action":null})",
       "invalid type: null, expected internally tagged enum ConditionalFormatAction"},
      // A fault inside the action passes through unchanged, ahead of later members.
      {request, R"({"action":{"type":"create","items":[{"ranges":[],"format_type":"Custom"}]},"bad":1})",
       "invalid type: unit variant, expected newtype variant"},
      {request, R"([null,"B","S",{"type":"delete","positions":[0]}])",
       "invalid length 4, expected struct ConditionalFormatRequest with 5 elements"},
      {request, R"([null,"B","S",{"type":"delete","positions":[0]},null,1])", "invalid length 6, expected fewer elements in array"},
      {request, R"([null,"B","S",{"type":"x"},null,1])", "unknown variant `x`, expected one of `create`, `modify`, `delete`"},
      {request, R"("B")", "invalid type: string \"B\", expected struct ConditionalFormatRequest"},
  };
  check(cases);
}

// The values read are the plain data the backend receives.
TEST(ConditionalFormatReaders, ReadValuesAreThePlainTypes) {
  // Checks the typed values read, not their written-back text. Both items of the create action are
  // given, one in array form and one in object form, in a single request.
  const auto read = kelvo::json::from_json<ConditionalFormatRequest>(Value::parse(
      R"({"workbook_name":"B","sheet_name":"S","action":{"type":"create","items":[
          [["A1:A10"],{"CellValue":{"operator":"LessThan","formula1":"0","format":{"font":{"color":"#9C0006"}}}},null,true],
          {"ranges":["C1"],"format_type":{"TopBottom":{"rank":3,"criterion_type":"top"}},"priority":7}]}})"));
  // read.error() is streamed so a failed read shows the reader's message.
  ASSERT_TRUE(read) << read.error();
  // std::get throws if the action holds a different variant, so this also checks that the tag
  // picked Create.
  const auto& create = std::get<ConditionalFormatAction::Create>(read->action.data);
  ASSERT_EQ(create.items.size(), 2u);

  const auto& first = create.items[0];
  EXPECT_EQ(first.ranges, std::vector<std::string>{"A1:A10"});
  // A null priority in the array form leaves the optional empty rather than holding zero.
  EXPECT_FALSE(first.priority);
  EXPECT_EQ(first.stop_if_true, true);
  // Index 0 is CellValue, the first name in the kinds list.
  ASSERT_EQ(first.format_type.data.index(), 0u);
  const auto& cell_value = std::get<kelvo::ConditionalCellValueFormat>(first.format_type.data);
  EXPECT_EQ(static_cast<int>(cell_value.operator_), 5);  // LessThan
  EXPECT_EQ(cell_value.formula1, "0");
  EXPECT_FALSE(cell_value.formula2);
  ASSERT_TRUE(cell_value.format && cell_value.format->font);
  EXPECT_FALSE(cell_value.format->fill);
  EXPECT_EQ(cell_value.format->font->color, "#9C0006");
  // Font members not given stay empty, not false.
  EXPECT_FALSE(cell_value.format->font->bold);

  const auto& second = create.items[1];
  EXPECT_EQ(second.priority, 7u);
  // Index 7 is TopBottom, the eighth name in the kinds list.
  ASSERT_EQ(second.format_type.data.index(), 7u);
  EXPECT_EQ(std::get<kelvo::ConditionalTopBottomFormat>(second.format_type.data).rank, 3u);
}

// Writers fed hand-built structs leave out every unset optional member. The action's type member
// comes first, and members follow declaration order.
TEST(ConditionalFormatWriters, TypeFirstAndAbsentMembersLeftOut) {
  kelvo::ConditionalFormatModifyItem bare;
  bare.position = 0;
  EXPECT_EQ(kelvo::json::to_compact(kelvo::json::to_json(
                ConditionalFormatAction{ConditionalFormatAction::Modify{{bare}}})),
            R"({"type":"modify","items":[{"position":0}]})");

  kelvo::ConditionalFormatCreateItem item;
  item.ranges = {"A1:B2"};
  // A nullopt format is left out entirely, not written as null.
  item.format_type.data = kelvo::ConditionalCustomFormat{"=A1>0", std::nullopt};
  EXPECT_EQ(kelvo::json::to_compact(kelvo::json::to_json(item)),
            R"({"ranges":["A1:B2"],"format_type":{"Custom":{"formula":"=A1>0"}}})");

  // Only the emplaced font is written, with just the two members set. fill was never emplaced and
  // does not appear.
  kelvo::ConditionalFormatStyle look;
  look.font.emplace();
  look.font->strikethrough = false;
  look.font->color = "#000000";
  item.format_type.data = kelvo::ConditionalCellValueFormat{
      .operator_ = kelvo::ConditionalCellValueOperator::NotBetween, .formula1 = "1", .formula2 = "9", .format = look};
  // priority 0 and stop_if_true false are set values, so they are written despite being zero and
  // false.
  item.priority = 0;
  item.stop_if_true = false;
  EXPECT_EQ(kelvo::json::to_compact(kelvo::json::to_json(ConditionalFormatAction{ConditionalFormatAction::Create{{item}}})),
            R"({"type":"create","items":[{"ranges":["A1:B2"],"format_type":{"CellValue":{"operator":"NotBetween","formula1":"1","formula2":"9","format":{"font":{"strikethrough":false,"color":"#000000"}}}},"priority":0,"stop_if_true":false}]})");

  // Only the midpoint criterion is set, so minimum and maximum are left out of criteria. ranges is
  // an empty vector that is present, so it is written as [], while the unset priority is left out.
  kelvo::ConditionalFormatModifyItem full;
  full.position = 4;
  kelvo::ConditionalColorScaleCriteria criteria;
  // Values are given in member order: color, criterion_type, formula.
  criteria.midpoint = kelvo::ConditionalColorScaleCriterion{"#FFEB84", "percentile", "50"};
  full.format_type = ConditionalFormatType{kelvo::ConditionalColorScaleFormat{criteria}};
  full.ranges = std::vector<std::string>{};
  full.stop_if_true = true;
  EXPECT_EQ(kelvo::json::to_compact(kelvo::json::to_json(full)),
            R"({"position":4,"format_type":{"ColorScale":{"criteria":{"midpoint":{"color":"#FFEB84","criterion_type":"percentile","formula":"50"}}}},"ranges":[],"stop_if_true":true})");
}

// The request writes every member: an unset session_id or user_note becomes null, and a set empty
// string stays "".
TEST(ConditionalFormatWriters, RequestWritesEveryMember) {
  ConditionalFormatRequest request;
  request.workbook_name = "Book1.xlsx";
  request.sheet_name = "Sheet1";
  // Positions are written in the order given, here 2 before 0, with no sorting.
  request.action.data = ConditionalFormatAction::Delete{{2, 0}};
  EXPECT_EQ(kelvo::json::to_compact(kelvo::json::to_json(request)),
            R"({"session_id":null,"workbook_name":"Book1.xlsx","sheet_name":"Sheet1","action":{"type":"delete","positions":[2,0]},"user_note":null})");
  request.session_id = "s-1";
  request.user_note = "";
  EXPECT_EQ(kelvo::json::to_compact(kelvo::json::to_json(request)),
            R"({"session_id":"s-1","workbook_name":"Book1.xlsx","sheet_name":"Sheet1","action":{"type":"delete","positions":[2,0]},"user_note":""})");
}

// Written out by hand: the root, then the nineteen definitions one a line.
TEST(ConditionalFormatSchema, GoldenRootSchema) {
  // Optional members appear as nullable and are left out of "required". Optional struct members
  // are an anyOf of the reference and a nullable null. Every object forbids extra properties. The
  // kinds are a oneOf of single-key objects, and each action variant pins "type" with a const.
  const std::string_view golden =
      R"({"type":"object","additionalProperties":false,"properties":{"session_id":{"type":"string","nullable":true},"workbook_name":{"type":"string"},"sheet_name":{"type":"string"},"action":{"$ref":"#/$defs/ConditionalFormatAction"},"user_note":{"type":"string","nullable":true}},"required":["workbook_name","sheet_name","action"],"title":"ConditionalFormatRequest","$schema":"https://json-schema.org/draft/2020-12/schema","$defs":{)"
      R"("ConditionalFormatAction":{"oneOf":[{"type":"object","additionalProperties":false,"properties":{"items":{"type":"array","items":{"$ref":"#/$defs/ConditionalFormatCreateItem"}},"type":{"type":"string","const":"create"}},"required":["type","items"]},{"type":"object","additionalProperties":false,"properties":{"items":{"type":"array","items":{"$ref":"#/$defs/ConditionalFormatModifyItem"}},"type":{"type":"string","const":"modify"}},"required":["type","items"]},{"type":"object","additionalProperties":false,"properties":{"positions":{"type":"array","items":{"type":"integer","format":"uint32","minimum":0}},"type":{"type":"string","const":"delete"}},"required":["type","positions"]}]},)"
      R"("ConditionalFormatCreateItem":{"type":"object","additionalProperties":false,"properties":{"ranges":{"type":"array","items":{"type":"string"}},"format_type":{"$ref":"#/$defs/ConditionalFormatType"},"priority":{"type":"integer","format":"uint32","minimum":0,"nullable":true},"stop_if_true":{"type":"boolean","nullable":true}},"required":["ranges","format_type"]},)"
      R"("ConditionalFormatType":{"oneOf":[{"type":"object","properties":{"CellValue":{"$ref":"#/$defs/ConditionalCellValueFormat"}},"required":["CellValue"],"additionalProperties":false},{"type":"object","properties":{"Custom":{"$ref":"#/$defs/ConditionalCustomFormat"}},"required":["Custom"],"additionalProperties":false},{"type":"object","properties":{"ColorScale":{"$ref":"#/$defs/ConditionalColorScaleFormat"}},"required":["ColorScale"],"additionalProperties":false},{"type":"object","properties":{"DataBar":{"$ref":"#/$defs/ConditionalDataBarFormat"}},"required":["DataBar"],"additionalProperties":false},{"type":"object","properties":{"IconSet":{"$ref":"#/$defs/ConditionalIconSetFormat"}},"required":["IconSet"],"additionalProperties":false},{"type":"object","properties":{"Preset":{"$ref":"#/$defs/ConditionalPresetFormat"}},"required":["Preset"],"additionalProperties":false},{"type":"object","properties":{"TextComparison":{"$ref":"#/$defs/ConditionalTextComparisonFormat"}},"required":["TextComparison"],"additionalProperties":false},{"type":"object","properties":{"TopBottom":{"$ref":"#/$defs/ConditionalTopBottomFormat"}},"required":["TopBottom"],"additionalProperties":false}]},)"
      R"("ConditionalCellValueFormat":{"type":"object","additionalProperties":false,"properties":{"operator":{"$ref":"#/$defs/ConditionalCellValueOperator"},"formula1":{"type":"string"},"formula2":{"type":"string","nullable":true},"format":{"anyOf":[{"$ref":"#/$defs/ConditionalFormatStyle"},{"const":null,"nullable":true}]}},"required":["operator","formula1"]},)"
      R"("ConditionalCellValueOperator":{"type":"string","enum":["Between","NotBetween","EqualTo","NotEqualTo","GreaterThan","LessThan","GreaterThanOrEqual","LessThanOrEqual"]},)"
      R"("ConditionalFormatStyle":{"type":"object","additionalProperties":false,"properties":{"fill":{"anyOf":[{"$ref":"#/$defs/ConditionalFormatFillStyle"},{"const":null,"nullable":true}]},"font":{"anyOf":[{"$ref":"#/$defs/ConditionalFormatFontStyle"},{"const":null,"nullable":true}]}}},)"
      R"("ConditionalFormatFillStyle":{"type":"object","additionalProperties":false,"properties":{"color":{"type":"string","nullable":true}}},)"
      R"("ConditionalFormatFontStyle":{"type":"object","additionalProperties":false,"properties":{"bold":{"type":"boolean","nullable":true},"italic":{"type":"boolean","nullable":true},"strikethrough":{"type":"boolean","nullable":true},"underline":{"type":"string","nullable":true},"color":{"type":"string","nullable":true}}},)"
      R"("ConditionalCustomFormat":{"type":"object","additionalProperties":false,"properties":{"formula":{"type":"string"},"format":{"anyOf":[{"$ref":"#/$defs/ConditionalFormatStyle"},{"const":null,"nullable":true}]}},"required":["formula"]},)"
      R"("ConditionalColorScaleFormat":{"type":"object","additionalProperties":false,"properties":{"criteria":{"anyOf":[{"$ref":"#/$defs/ConditionalColorScaleCriteria"},{"const":null,"nullable":true}]}}},)"
      R"("ConditionalColorScaleCriteria":{"type":"object","additionalProperties":false,"properties":{"minimum":{"anyOf":[{"$ref":"#/$defs/ConditionalColorScaleCriterion"},{"const":null,"nullable":true}]},"midpoint":{"anyOf":[{"$ref":"#/$defs/ConditionalColorScaleCriterion"},{"const":null,"nullable":true}]},"maximum":{"anyOf":[{"$ref":"#/$defs/ConditionalColorScaleCriterion"},{"const":null,"nullable":true}]}}},)"
      R"("ConditionalColorScaleCriterion":{"type":"object","additionalProperties":false,"properties":{"color":{"type":"string"},"criterion_type":{"type":"string"},"formula":{"type":"string","nullable":true}},"required":["color","criterion_type"]},)"
      R"("ConditionalDataBarFormat":{"type":"object","additionalProperties":false,"properties":{"positive_format":{"anyOf":[{"$ref":"#/$defs/ConditionalDataBarPositiveFormat"},{"const":null,"nullable":true}]},"show_value":{"type":"boolean","nullable":true}}},)"
      R"("ConditionalDataBarPositiveFormat":{"type":"object","additionalProperties":false,"properties":{"fill_color":{"type":"string","nullable":true}}},)"
      R"("ConditionalIconSetFormat":{"type":"object","additionalProperties":false,"properties":{"style":{"type":"string","nullable":true},"reverse_icon_order":{"type":"boolean","nullable":true},"show_icon_only":{"type":"boolean","nullable":true}}},)"
      R"("ConditionalPresetFormat":{"type":"object","additionalProperties":false,"properties":{"criterion":{"type":"string"},"format":{"anyOf":[{"$ref":"#/$defs/ConditionalFormatStyle"},{"const":null,"nullable":true}]}},"required":["criterion"]},)"
      R"("ConditionalTextComparisonFormat":{"type":"object","additionalProperties":false,"properties":{"operator":{"type":"string"},"text":{"type":"string"},"format":{"anyOf":[{"$ref":"#/$defs/ConditionalFormatStyle"},{"const":null,"nullable":true}]}},"required":["operator","text"]},)"
      R"("ConditionalTopBottomFormat":{"type":"object","additionalProperties":false,"properties":{"rank":{"type":"integer","format":"uint32","minimum":0},"criterion_type":{"type":"string"},"format":{"anyOf":[{"$ref":"#/$defs/ConditionalFormatStyle"},{"const":null,"nullable":true}]}},"required":["rank","criterion_type"]},)"
      R"("ConditionalFormatModifyItem":{"type":"object","additionalProperties":false,"properties":{"position":{"type":"integer","format":"uint32","minimum":0},"format_type":{"anyOf":[{"$ref":"#/$defs/ConditionalFormatType"},{"const":null,"nullable":true}]},"ranges":{"type":"array","items":{"type":"string"},"nullable":true},"priority":{"type":"integer","format":"uint32","minimum":0,"nullable":true},"stop_if_true":{"type":"boolean","nullable":true}},"required":["position"]})"
      R"(}})";
  // root_schema puts the root object first and collects every referenced type under "$defs".
  const Value schema = kelvo::json::root_schema<ConditionalFormatRequest>();
  // Nineteen definitions: every named struct and enum reached from the request.
  EXPECT_EQ(schema["$defs"].size(), 19u);
  // Compared as exact text, so any change to member order, definition order or keyword order fails
  // the test.
  EXPECT_EQ(kelvo::json::to_compact(schema), golden);
}

}  // namespace
