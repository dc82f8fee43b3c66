/*
 * Tests reading ReadSheetRequest, whose slices are an untagged choice of four kinds. Each kind is
 * a one-key record that wraps the same sheet-range arguments. read_then_write reads text and
 * writes it back, so cases compare the written form or the error. with_slices and
 * written_with_slices wrap a slice list in a full request, so the slice cases look only at the
 * slice. The last tests check the variant index the caller sees and the generated root schema.
 */
#include <gtest/gtest.h>

#include "mcp/server/request_codecs.hpp"

namespace {

using kelvo::json::Value;
using kelvo::mcp::server::ReadSheetRequest;

// The reader's message for `text`, or "ok" followed by the written copy.
std::string read_then_write(std::string_view text) {
  // The written copy always includes session_id and user_note, as null when they were absent.
  auto read = kelvo::json::from_json<ReadSheetRequest>(Value::parse(text));
  if (!read) return read.error();
  return "ok " + kelvo::json::to_compact(kelvo::json::to_json(*read));
}

// Any failure inside a slice collapses into this single message, with no detail on which kind
// failed or why.
constexpr std::string_view no_match = "data did not match any variant of untagged enum ReadSheetSliceRequest";
constexpr std::string_view args = R"({"sheet_ranges":{"sheets":[{"sheet_name":"Data","ranges":["A1:C3","B7"]}]}})";

std::string with_slices(std::string_view slices) {
  // Only workbook_name and slices are given, which are the two required members.
  return R"({"workbook_name":"Budget.xlsx","slices":[)" + std::string(slices) + "]}";
}

std::string written_with_slices(std::string_view slices) {
  return R"(ok {"session_id":null,"workbook_name":"Budget.xlsx","slices":[)" + std::string(slices) +
         R"(],"user_note":null})";
}

TEST(ReadSheetRequest, RequestMembers) {
  // Members may come in any order and are written in declaration order. Errors follow input order:
  // "sheet" before the bad slice reports the unknown field, while after it the slice failure is
  // reported.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"workbook_name":"B","slices":[]})", R"(ok {"session_id":null,"workbook_name":"B","slices":[],"user_note":null})"},
      {R"({"user_note":"n","slices":[],"session_id":"session-2","workbook_name":"B"})",
       R"(ok {"session_id":"session-2","workbook_name":"B","slices":[],"user_note":"n"})"},
      {R"({"session_id":null,"workbook_name":"B","slices":[],"user_note":null})",
       R"(ok {"session_id":null,"workbook_name":"B","slices":[],"user_note":null})"},
      {"{}", "missing field `workbook_name`"},
      {R"({"slices":[]})", "missing field `workbook_name`"},
      {R"({"workbook_name":"B"})", "missing field `slices`"},
      {R"({"session_id":5,"workbook_name":"B","slices":[]})", "invalid type: integer `5`, expected a string"},
      {R"({"workbook_name":"B","slices":null})", "invalid type: null, expected a sequence"},
      {R"({"workbook_name":"B","slices":{}})", "invalid type: map, expected a sequence"},
      {R"({"workbook_name":"B","sheet":"x","slices":[1]})",
       "unknown field `sheet`, expected one of `session_id`, `workbook_name`, `slices`, `user_note`"},
      {R"({"workbook_name":"B","slices":[1],"sheet":"x"})", no_match},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(read_then_write(input), expected) << input;
  }
}

// Every fault inside a slice gives the untagged message; the kinds are tried in order.
TEST(ReadSheetRequest, Slices) {
  const std::string values = R"({"get_values":)" + std::string(args) + "}";
  // One-element arrays read positionally as the first kind tried, get_formulas, and inner records
  // may be arrays too. Two keys, an extra key, changed key spelling, a missing ranges member, a
  // wrong type, scalars, [] and a second array element all give no_match.
  const std::pair<std::string, std::string> cases[] = {
      {values, values},
      {R"({"get_formulas":{"sheet_ranges":{"sheets":[{"sheet_name":"Data","ranges":["A1:A10"]},{"sheet_name":"Summary","ranges":["A1:A10"]}]}}})",
       R"({"get_formulas":{"sheet_ranges":{"sheets":[{"sheet_name":"Data","ranges":["A1:A10"]},{"sheet_name":"Summary","ranges":["A1:A10"]}]}}})"},
      {R"({"get_styles":{"sheet_ranges":{"sheets":[]}}})", R"({"get_styles":{"sheet_ranges":{"sheets":[]}}})"},
      {R"({"get_formatted_values":{"sheet_ranges":{"sheets":[{"sheet_name":"S","ranges":[]}]}}})",
       R"({"get_formatted_values":{"sheet_ranges":{"sheets":[{"sheet_name":"S","ranges":[]}]}}})"},
      // A one-element array is read by the first kind tried.
      {"[" + std::string(args) + "]", R"({"get_formulas":)" + std::string(args) + "}"},
      {R"([[[[["Data",["A1"]]]]]])", R"({"get_formulas":{"sheet_ranges":{"sheets":[{"sheet_name":"Data","ranges":["A1"]}]}}})"},
      {R"({"get_values":{"sheet_ranges":{"sheets":[["Data",["A1"]]]}}})",
       R"({"get_values":{"sheet_ranges":{"sheets":[{"sheet_name":"Data","ranges":["A1"]}]}}})"},
      {R"({"get_values":)" + std::string(args) + R"(,"get_styles":)" + std::string(args) + "}", std::string(no_match)},
      {"{}", std::string(no_match)},
      {R"({"get_values":)" + std::string(args) + R"(,"x":1})", std::string(no_match)},
      {R"({"Get_Values":)" + std::string(args) + "}", std::string(no_match)},
      {R"({"getValues":)" + std::string(args) + "}", std::string(no_match)},
      {R"({"get_values":{"sheet_ranges":{"sheets":[{"sheet_name":"Data"}]}}})", std::string(no_match)},
      {R"({"get_values":{"sheet_ranges":{"sheets":[{"sheet_name":1,"ranges":[]}]}}})", std::string(no_match)},
      {R"({"get_values":{"sheet_ranges":{"sheets":[],"x":[]}}})", std::string(no_match)},
      {"null", std::string(no_match)},
      {"true", std::string(no_match)},
      {"3", std::string(no_match)},
      {R"("get_values")", std::string(no_match)},
      {"[]", std::string(no_match)},
      {"[" + std::string(args) + "," + std::string(args) + "]", std::string(no_match)},
      {values + ",[]", std::string(no_match)},
  };
  for (const auto& [slice, expected] : cases) {
    // Success is judged by comparing against no_match, so a successful case holds only the slice,
    // and a failure holds the whole message.
    const bool ok = expected != no_match;
    EXPECT_EQ(read_then_write(with_slices(slice)), ok ? written_with_slices(expected) : expected) << slice;
  }
}

TEST(ReadSheetRequest, KindsAndEntriesReachTheCaller) {
  auto read = kelvo::json::from_json<ReadSheetRequest>(Value::parse(
      with_slices(R"({"get_values":{"sheet_ranges":{"sheets":[{"sheet_name":"Data","ranges":["A1:C3","B7"]}]}}},)"
                  R"({"get_formatted_values":{"sheet_ranges":{"sheets":[]}}})")));
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->slices.size(), 2u);
  // Indices 2 and 3 show the variant order: formulas, styles, values, formatted values. The
  // schema's anyOf uses the same order.
  EXPECT_EQ(read->slices[0].index(), 2u);
  EXPECT_EQ(read->slices[1].index(), 3u);
  const auto& sheets = std::get<kelvo::ReadSheetGetValuesRequest>(read->slices[0]).get_values.sheet_ranges.sheets;
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].sheet_name, "Data");
  EXPECT_EQ(sheets[0].ranges, (std::vector<std::string>{"A1:C3", "B7"}));
}

TEST(ReadSheetRequest, GoldenRootSchema) {
  // Builds one kind's definition: a closed object whose single required member references
  // ReadSheetSliceArgs. Doubled braces are fmt escapes for literal braces.
  const auto kind = [](std::string_view name, std::string_view key) {
    return fmt::format(R"("{}":{{"type":"object","additionalProperties":false,"properties":{{"{}":{{"$ref":"#/$defs/ReadSheetSliceArgs"}}}},"required":["{}"]}})",
                       name, key, key);
  };
  // Definitions appear in the order the generator first meets them. ReadSheetSliceArgs and the
  // definitions under it therefore follow the first kind, get_formulas, that refers to them.
  const std::string golden =
      R"({"type":"object","additionalProperties":false,"properties":{)"
      R"("session_id":{"type":"string","nullable":true},"workbook_name":{"type":"string"},)"
      R"("slices":{"type":"array","items":{"$ref":"#/$defs/ReadSheetSliceRequest"}},)"
      R"("user_note":{"type":"string","nullable":true}},"required":["workbook_name","slices"],)"
      R"("title":"ReadSheetRequest","$schema":"https://json-schema.org/draft/2020-12/schema","$defs":{)"
      R"("ReadSheetSliceRequest":{"anyOf":[{"$ref":"#/$defs/ReadSheetGetFormulasRequest"},)"
      R"({"$ref":"#/$defs/ReadSheetGetStylesRequest"},{"$ref":"#/$defs/ReadSheetGetValuesRequest"},)"
      R"({"$ref":"#/$defs/ReadSheetGetFormattedValuesRequest"}]},)" +
      kind("ReadSheetGetFormulasRequest", "get_formulas") +
      R"(,"ReadSheetSliceArgs":{"type":"object","additionalProperties":false,)"
      R"("properties":{"sheet_ranges":{"$ref":"#/$defs/ReadSheetRangesBySheet"}},"required":["sheet_ranges"]},)"
      R"("ReadSheetRangesBySheet":{"type":"object","additionalProperties":false,)"
      R"("properties":{"sheets":{"type":"array","items":{"$ref":"#/$defs/ReadSheetRangesEntry"}}},"required":["sheets"]},)"
      R"("ReadSheetRangesEntry":{"type":"object","additionalProperties":false,"properties":{"sheet_name":{"type":"string"},)"
      R"("ranges":{"type":"array","items":{"type":"string"}}},"required":["sheet_name","ranges"]},)" +
      kind("ReadSheetGetStylesRequest", "get_styles") + "," + kind("ReadSheetGetValuesRequest", "get_values") + "," +
      kind("ReadSheetGetFormattedValuesRequest", "get_formatted_values") + "}}";
  EXPECT_EQ(kelvo::json::to_compact(kelvo::json::root_schema<ReadSheetRequest>()), golden);
}

}  // namespace
