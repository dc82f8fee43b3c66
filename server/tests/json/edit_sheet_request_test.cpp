/*
 * Checks how EditSheetRequest and its EditSheetOperation alternatives are read from JSON and
 * written back, plus the JSON Schema derived for the request. Most cases go through
 * read_then_write, so each expectation is either the reader's exact error text or "ok " followed
 * by the compact written copy. The operations list is read into the request's `edit` member. The
 * with_operations and written_with_operations helpers put one operation inside an otherwise valid
 * request, so the operation tables test only the operation. A separate table reads operations
 * through from_script_tree, whose error wording and accepted tag forms differ.
 */
#include <gtest/gtest.h>

#include "mcp/server/request_codecs.hpp"

namespace {

using kelvo::EditSheetOperation;
using kelvo::json::Value;
using kelvo::mcp::server::EditSheetRequest;

// The reader's message for `text`, or "ok" followed by the written copy.
template <typename T>
std::string read_then_write(std::string_view text) {
  // The parse result feeds straight into from_json, whose result converts to bool and holds either
  // the value or a message from error().
  auto read = kelvo::json::from_json<T>(Value::parse(text));
  // On failure only the message is returned, so expected error strings carry no "ok" prefix and no
  // path to the faulty element.
  if (!read) return read.error();
  // The copy is compact and written in declaration order, so expectations contain no whitespace
  // and do not depend on the order of keys in the input.
  return "ok " + kelvo::json::to_compact(kelvo::json::to_json(*read));
}

// Arguments whose request members are valid, around the given operations.
std::string with_operations(std::string_view operations) {
  // Leaves out session_id and user_note, so the request members themselves can never be the source
  // of an error in the operation cases.
  return R"({"workbook_name":"Book1.xlsx","sheet_name":"S","operations":[)" + std::string(operations) + "]}";
}

// Absent optional request members are written as explicit nulls, in the order session_id,
// workbook_name, sheet_name, operations, user_note.
std::string written_with_operations(std::string_view operations) {
  return R"(ok {"session_id":null,"workbook_name":"Book1.xlsx","sheet_name":"S","operations":[)" +
         std::string(operations) + R"(],"user_note":null})";
}

TEST(EditSheetRequest, RequestMembersAndKeyOrder) {
  // Missing fields are reported in declaration order, whatever the input order: workbook_name,
  // then sheet_name, then operations. A type error in a present member, such as integer 7 for
  // workbook_name, is reported before a bad operation. A faulty operation is reported before an
  // unknown top-level key. Key matching is case-sensitive, as the Workbook_name case shows.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"workbook_name":"Book1.xlsx","sheet_name":"Revenues","operations":[]})",
       R"(ok {"session_id":null,"workbook_name":"Book1.xlsx","sheet_name":"Revenues","operations":[],"user_note":null})"},
      {R"({"user_note":null,"operations":[],"sheet_name":"Revenues","session_id":null,"workbook_name":"Book1.xlsx"})",
       R"(ok {"session_id":null,"workbook_name":"Book1.xlsx","sheet_name":"Revenues","operations":[],"user_note":null})"},
      {R"({"user_note":"n","operations":[],"sheet_name":"R","session_id":"session-1","workbook_name":"B"})",
       R"(ok {"session_id":"session-1","workbook_name":"B","sheet_name":"R","operations":[],"user_note":"n"})"},
      {"{}", "missing field `workbook_name`"},
      {"[]", "invalid type: sequence, expected struct EditSheetRequest"},
      {"null", "invalid type: null, expected struct EditSheetRequest"},
      // A missing workbook_name comes before any fault of the edit part.
      {R"({"sheet_name":5,"operations":[null]})", "missing field `workbook_name`"},
      {R"({"workbook_name":"B","operations":[],"range":"A1"})", "missing field `sheet_name`"},
      {R"({"workbook_name":"B","sheet_name":"S"})", "missing field `operations`"},
      {R"({"workbook_name":"B"})", "missing field `sheet_name`"},
      // The request's own members are read as met, before anything of the edit part.
      {R"({"operations":[null],"workbook_name":7})", "invalid type: integer `7`, expected a string"},
      {R"({"session_id":5,"workbook_name":"B","sheet_name":"S","operations":[]})",
       "invalid type: integer `5`, expected a string"},
      {R"({"workbook_name":"B","sheet_name":"S","operations":[],"user_note":false})",
       "invalid type: boolean `false`, expected a string"},
      {R"({"workbook_name":"B","sheet_name":null,"operations":[]})", "invalid type: null, expected a string"},
      {R"({"workbook_name":"B","sheet_name":"S","operations":{}})", "invalid type: map, expected a sequence"},
      // A left-over key is reported last, without a list of names.
      {R"({"range":"A1","workbook_name":"B","sheet_name":"S","operations":[],"other":1})", "unknown field `range`"},
      {R"({"range":"A1","workbook_name":"B","sheet_name":"S","operations":[{"type":"clear"}]})",
       "missing field `to_range`"},
      {R"({"Workbook_name":"B","workbook_name":"B","sheet_name":"S","operations":[]})",
       "unknown field `Workbook_name`"},
  };
  for (const auto& [input, expected] : cases) {
    // Streaming the input labels each failure, since all cases share one assertion.
    EXPECT_EQ(read_then_write<EditSheetRequest>(input), expected) << input;
  }
}

TEST(EditSheetRequest, OperationTagsAndMembers) {
  // Integer tags index the alternatives in the order copy_from_range, seed, clear, cut_from_range.
  // For example, 2 reads as clear, and 4 fails the bound 0 <= i < 4. Negative and floating tags
  // are not accepted as identifiers at all. A null from_sheet_name is dropped on write. In the
  // array form, lengths exclude the tag: ["clear"] reports length 0. An optional member still
  // needs its slot, so copy_from_range always takes 3 elements.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"type":"seed","to_range":"A1","rows":["1"]})", R"({"type":"seed","to_range":"A1","rows":["1"]})"},
      {R"({"rows":["a\tb",""],"to_range":"A1:B2","type":"seed"})",
       R"({"type":"seed","to_range":"A1:B2","rows":["a\tb",""]})"},
      {R"({"type":"seed","to_range":"A1","rows":[]})", R"({"type":"seed","to_range":"A1","rows":[]})"},
      {R"({"type":"copy_from_range","to_range":"S:W","from_range":"N:R","from_sheet_name":null})",
       R"({"type":"copy_from_range","to_range":"S:W","from_range":"N:R"})"},
      {R"({"from_sheet_name":"Sheet2","from_range":"A1","to_range":"B1","type":"cut_from_range"})",
       R"({"type":"cut_from_range","to_range":"B1","from_sheet_name":"Sheet2","from_range":"A1"})"},
      // Integer tags select by position inside the flattened request.
      {R"({"type":2,"to_range":"A1"})", R"({"type":"clear","to_range":"A1"})"},
      {R"({"type":0,"to_range":"A1","from_range":"B1"})", R"({"type":"copy_from_range","to_range":"A1","from_range":"B1"})"},
      {R"({"type":4,"to_range":"A1"})", "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {R"({"type":-1,"to_range":"A1"})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"type":1.0,"to_range":"A1"})", "invalid type: floating point `1.0`, expected variant identifier"},
      {R"({"type":null})", "invalid type: null, expected variant identifier"},
      {R"({"type":"Seed"})",
       "unknown variant `Seed`, expected one of `copy_from_range`, `seed`, `clear`, `cut_from_range`"},
      {R"({"to_range":"A1"})", "missing field `type`"},
      {R"({"type":"seed","to_range":"A1","rows":[1]})", "invalid type: integer `1`, expected a string"},
      {R"({"type":"seed","to_range":"A1"})", "missing field `rows`"},
      {R"({"type":"seed","rows":[5]})", "invalid type: integer `5`, expected a string"},
      {R"({"type":"clear","to_range":"A1","rows":[]})", "unknown field `rows`, expected `to_range`"},
      {R"({"type":"seed","to_range":"A1","rows":[],"x":1})", "unknown field `x`, expected `to_range` or `rows`"},
      {R"({"type":"copy_from_range","range":"A1"})",
       "unknown field `range`, expected one of `to_range`, `from_sheet_name`, `from_range`"},
      {R"({"type":"cut_from_range","to_range":"A1"})", "missing field `from_range`"},
      {R"({"type":"cut_from_range"})", "missing field `to_range`"},
      {R"({"type":"clear","to_range":5})", "invalid type: integer `5`, expected a string"},
      {"null", "invalid type: null, expected internally tagged enum EditSheetOperation"},
      {R"("clear")", R"(invalid type: string "clear", expected internally tagged enum EditSheetOperation)"},
      // Array forms: the tag, then the alternative's members in declaration order.
      {R"(["clear","A1"])", R"({"type":"clear","to_range":"A1"})"},
      {R"([2,"A1"])", R"({"type":"clear","to_range":"A1"})"},
      {R"([])", "missing field `type`"},
      {R"(["clear"])", "invalid length 0, expected struct variant EditSheetOperation::Clear with 1 element"},
      {R"(["clear","A1","B1"])", "invalid length 2, expected 1 element in sequence"},
      {R"(["seed","A1",["x"]])", R"({"type":"seed","to_range":"A1","rows":["x"]})"},
      {R"(["seed","A1"])", "invalid length 1, expected struct variant EditSheetOperation::Seed with 2 elements"},
      {R"(["seed","A1",[],[]])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["copy_from_range","A1"])",
       "invalid length 2, expected struct variant EditSheetOperation::CopyFromRange with 3 elements"},
      {R"(["copy_from_range","A1","Sheet2"])",
       "invalid length 2, expected struct variant EditSheetOperation::CopyFromRange with 3 elements"},
      {R"(["copy_from_range"])",
       "invalid length 0, expected struct variant EditSheetOperation::CopyFromRange with 3 elements"},
      {R"(["cut_from_range","A1"])",
       "invalid length 2, expected struct variant EditSheetOperation::CutFromRange with 3 elements"},
      {R"(["copy_from_range","A1",null,"B1"])", R"({"type":"copy_from_range","to_range":"A1","from_range":"B1"})"},
      {R"(["cut_from_range","A1","Sheet2","B1"])",
       R"({"type":"cut_from_range","to_range":"A1","from_sheet_name":"Sheet2","from_range":"B1"})"},
      {R"(["cut_from_range","A1",null,"B1",null])", "invalid length 4, expected 3 elements in sequence"},
  };
  for (const auto& [operation, expected] : cases) {
    // An expectation that starts with '{' is a written operation, so it is wrapped into the whole
    // written request. Anything else is an error text, compared as is.
    const bool ok = expected.starts_with('{');
    EXPECT_EQ(read_then_write<EditSheetRequest>(with_operations(operation)),
              ok ? written_with_operations(expected) : std::string(expected))
        << operation;
  }
}

// The second operation lacks to_range and stops the read there, so the trailing null is never
// examined or reported.
TEST(EditSheetRequest, FirstFaultyOperationEndsTheRead) {
  EXPECT_EQ(read_then_write<EditSheetRequest>(with_operations(R"(["clear","A1"],{"type":"seed"},null)")),
            "missing field `to_range`");
  // Object and array forms may be mixed in one operations list. The escaped tab stays a tab inside
  // the row string.
  auto read = kelvo::json::from_json<EditSheetRequest>(
      Value::parse(with_operations(R"({"type":"seed","to_range":"A1","rows":["1\t2"]},["clear","B2"])")));
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->edit.operations.size(), 2u);
  // decltype of the data member builds the variant type, so the read alternative and its members
  // are compared directly rather than through written text.
  EXPECT_EQ(read->edit.operations[0].data,
            (decltype(EditSheetOperation::data){EditSheetOperation::Seed{"A1", {"1\t2"}}}));
  EXPECT_EQ(read->edit.operations[1].data, (decltype(EditSheetOperation::data){EditSheetOperation::Clear{"B2"}}));
}

// From a script tree: no integer tags, null described as a unit value, undefined properties
// already left out by the conversion.
TEST(EditSheetOperationFromScript, Table) {
  // The script-tree reader accepts only string tags: an integer tag fails as "expected a string".
  // It names null a unit value. The array form still works, including a positional null for
  // from_sheet_name. A key with a null value still counts as unknown, as the note case shows.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"type":"clear","to_range":"A1"})", R"(ok {"type":"clear","to_range":"A1"})"},
      {R"(["clear","A1"])", R"(ok {"type":"clear","to_range":"A1"})"},
      {R"({"type":2,"to_range":"A1"})", "invalid type: integer `2`, expected a string"},
      {R"({"type":"clear"})", "missing field `to_range`"},
      {R"({"type":"clear","to_range":"A1","note":null})", "unknown field `note`, expected `to_range`"},
      {R"({"type":"clear","to_range":null})", "invalid type: unit value, expected a string"},
      {"null", "invalid type: unit value, expected internally tagged enum EditSheetOperation"},
      {R"(["copy_from_range","A1",null,"B1"])", R"(ok {"type":"copy_from_range","to_range":"A1","from_range":"B1"})"},
      {R"(["copy_from_range","A1","B1"])",
       "invalid length 2, expected struct variant EditSheetOperation::CopyFromRange with 3 elements"},
  };
  for (const auto& [input, expected] : cases) {
    // The Value here stands in for the converted script tree, so these cases reuse the JSON text
    // notation.
    auto read = kelvo::json::from_script_tree<EditSheetOperation>(Value::parse(input));
    // The expectation is formed the same way as in read_then_write, so success and error cases
    // share one comparison.
    EXPECT_EQ(read ? "ok " + kelvo::json::to_compact(kelvo::json::to_json(*read)) : read.error(), expected)
        << input;
  }
}

TEST(EditSheetRequest, GoldenRootSchema) {
  // Shared by copy_from_range and cut_from_range. It stops just inside the tag's const string so
  // that each alternative appends its own tag name. from_sheet_name is nullable and left out of
  // required.
  const std::string transfer_members =
      R"("properties":{"to_range":{"type":"string"},"from_sheet_name":{"type":"string","nullable":true},)"
      R"("from_range":{"type":"string"},"type":{"type":"string","const":")";
  // The oneOf order matches the integer tag indices. Each alternative forbids additional
  // properties and lists type first among its required keys. The request's operations items point
  // at the single EditSheetOperation entry in $defs. session_id and user_note are nullable and not
  // required.
  const std::string golden =
      R"({"type":"object","additionalProperties":false,"properties":{)"
      R"("session_id":{"type":"string","nullable":true},"workbook_name":{"type":"string"},)"
      R"("sheet_name":{"type":"string"},"operations":{"type":"array","items":{"$ref":"#/$defs/EditSheetOperation"}},)"
      R"("user_note":{"type":"string","nullable":true}},"required":["workbook_name","sheet_name","operations"],)"
      R"("title":"EditSheetRequest","$schema":"https://json-schema.org/draft/2020-12/schema",)"
      R"("$defs":{"EditSheetOperation":{"oneOf":[)"
      R"({"type":"object","additionalProperties":false,)" + transfer_members +
      R"(copy_from_range"}},"required":["type","to_range","from_range"]},)"
      R"({"type":"object","additionalProperties":false,"properties":{"to_range":{"type":"string"},)"
      R"("rows":{"type":"array","items":{"type":"string"}},"type":{"type":"string","const":"seed"}},)"
      R"("required":["type","to_range","rows"]},)"
      R"({"type":"object","additionalProperties":false,"properties":{"to_range":{"type":"string"},)"
      R"("type":{"type":"string","const":"clear"}},"required":["type","to_range"]},)"
      R"({"type":"object","additionalProperties":false,)" + transfer_members +
      R"(cut_from_range"}},"required":["type","to_range","from_range"]}]}}})";
  // The comparison is on compact text, so any change in key order or member order inside the
  // schema fails this test, even if the schema's meaning is the same.
  EXPECT_EQ(kelvo::json::to_compact(kelvo::json::root_schema<EditSheetRequest>()), golden);
}

}  // namespace
