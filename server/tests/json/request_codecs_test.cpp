/*
 * Tests the JSON codecs of the server's tool request records in three ways. Each generated root
 * schema is compared, as compact text, against a string written out by hand. Reading is driven
 * through read_then_write, whose expected strings are either an error message or "ok " followed by
 * the record written back. The cases cover the object and positional array forms, optional and
 * required members, unknown and duplicate keys, integer ranges, nested records, buffered reading,
 * script-tree reading and very deep nesting. The last test checks that writing follows declaration
 * order and writes a non-finite double as null.
 */
#include <gtest/gtest.h>

#include "mcp/process_files_with_script/request_codec.hpp"
#include "mcp/server/request_codecs.hpp"
#include "read_cases.hpp"

namespace {

using namespace kelvo::mcp::server;
using kelvo::mcp::process_files_with_script::ProcessFilesWithScriptRequest;
using kelvo::json::ReadMode;
using kelvo::json::Value;

using SchemaFn = Value (*)();

// Root schemas written out by hand, keys in their published order.
TEST(RequestSchemas, GoldenRootSchemas) {
  // Each case pairs a schema function with its expected compact text, so key order matters.
  // Properties follow declaration order, and "required" lists only the members that are not
  // optional. Optional members carry "nullable":true. ProcessFilesWithScriptRequest differs from
  // the rest: its session_id is required and not nullable, and its members come in another order.
  // InsertDeleteRequest moves its element record into "$defs" and points to it with "$ref".
  const std::pair<SchemaFn, std::string_view> cases[] = {
      {kelvo::json::root_schema<SessionOnlyRequest>,
       R"({"type":"object","additionalProperties":false,"properties":{"session_id":{"type":"string","nullable":true}},"title":"SessionOnlyRequest","$schema":"https://json-schema.org/draft/2020-12/schema"})"},
      {kelvo::json::root_schema<WorkbookOnlyRequest>,
       R"({"type":"object","additionalProperties":false,"properties":{"session_id":{"type":"string","nullable":true},"workbook_name":{"type":"string"}},"required":["workbook_name"],"title":"WorkbookOnlyRequest","$schema":"https://json-schema.org/draft/2020-12/schema"})"},
      {kelvo::json::root_schema<OpenExcelFileRequest>,
       R"({"type":"object","additionalProperties":false,"properties":{"session_id":{"type":"string","nullable":true},"file_path":{"type":"string"}},"required":["file_path"],"title":"OpenExcelFileRequest","$schema":"https://json-schema.org/draft/2020-12/schema"})"},
      {kelvo::json::root_schema<SaveCopyAsRequest>,
       R"({"type":"object","additionalProperties":false,"properties":{"session_id":{"type":"string","nullable":true},"workbook_name":{"type":"string"},"file_path":{"type":"string"}},"required":["workbook_name","file_path"],"title":"SaveCopyAsRequest","$schema":"https://json-schema.org/draft/2020-12/schema"})"},
      {kelvo::json::root_schema<CreateSheetsRequest>,
       R"({"type":"object","additionalProperties":false,"properties":{"session_id":{"type":"string","nullable":true},"workbook_name":{"type":"string"},"names":{"type":"array","items":{"type":"string"}}},"required":["workbook_name","names"],"title":"CreateSheetsRequest","$schema":"https://json-schema.org/draft/2020-12/schema"})"},
      {kelvo::json::root_schema<ModifySheetRequest>,
       R"({"type":"object","additionalProperties":false,"properties":{"session_id":{"type":"string","nullable":true},"workbook_name":{"type":"string"},"sheet_name":{"type":"string"},"new_name":{"type":"string","nullable":true},"new_position":{"type":"integer","format":"int32","nullable":true}},"required":["workbook_name","sheet_name"],"title":"ModifySheetRequest","$schema":"https://json-schema.org/draft/2020-12/schema"})"},
      {kelvo::json::root_schema<DeleteSheetRequest>,
       R"({"type":"object","additionalProperties":false,"properties":{"session_id":{"type":"string","nullable":true},"workbook_name":{"type":"string"},"sheet_name":{"type":"string"},"force":{"type":"boolean","nullable":true}},"required":["workbook_name","sheet_name"],"title":"DeleteSheetRequest","$schema":"https://json-schema.org/draft/2020-12/schema"})"},
      {kelvo::json::root_schema<AutoFitRequest>,
       R"({"type":"object","additionalProperties":false,"properties":{"session_id":{"type":"string","nullable":true},"workbook_name":{"type":"string"},"sheet_name":{"type":"string"},"range_ref":{"type":"string","nullable":true}},"required":["workbook_name","sheet_name"],"title":"AutoFitRequest","$schema":"https://json-schema.org/draft/2020-12/schema"})"},
      {kelvo::json::root_schema<SetDimensionsRequest>,
       R"({"type":"object","additionalProperties":false,"properties":{"session_id":{"type":"string","nullable":true},"workbook_name":{"type":"string"},"sheet_name":{"type":"string"},"dimension":{"type":"string"},"index":{"type":"integer","format":"int32"},"size":{"type":"number","format":"double"}},"required":["workbook_name","sheet_name","dimension","index","size"],"title":"SetDimensionsRequest","$schema":"https://json-schema.org/draft/2020-12/schema"})"},
      {kelvo::json::root_schema<CopyBetweenSheetsRequest>,
       R"({"type":"object","additionalProperties":false,"properties":{"session_id":{"type":"string","nullable":true},"source_workbook_name":{"type":"string"},"source_range":{"type":"string"},"destination_workbook_name":{"type":"string"},"destination_range":{"type":"string"}},"required":["source_workbook_name","source_range","destination_workbook_name","destination_range"],"title":"CopyBetweenSheetsRequest","$schema":"https://json-schema.org/draft/2020-12/schema"})"},
      {kelvo::json::root_schema<ManageNameRequest>,
       R"({"type":"object","additionalProperties":false,"properties":{"session_id":{"type":"string","nullable":true},"workbook_name":{"type":"string"},"action":{"type":"string"},"name":{"type":"string"},"refers_to":{"type":"string","nullable":true}},"required":["workbook_name","action","name"],"title":"ManageNameRequest","$schema":"https://json-schema.org/draft/2020-12/schema"})"},
      {kelvo::json::root_schema<InsertDeleteRequest>,
       R"({"type":"object","additionalProperties":false,"properties":{"session_id":{"type":"string","nullable":true},"workbook_name":{"type":"string"},"sheet_name":{"type":"string"},"operations":{"type":"array","items":{"$ref":"#/$defs/InsertDeleteItem"}},"user_note":{"type":"string","nullable":true}},"required":["workbook_name","sheet_name","operations"],"title":"InsertDeleteRequest","$schema":"https://json-schema.org/draft/2020-12/schema","$defs":{"InsertDeleteItem":{"type":"object","additionalProperties":false,"properties":{"range":{"type":"string"},"operation":{"type":"string"}},"required":["range","operation"]}}})"},
      {kelvo::json::root_schema<ProcessFilesWithScriptRequest>,
       R"({"type":"object","additionalProperties":false,"properties":{"files":{"type":"array","items":{"type":"string"}},"script":{"type":"string"},"session_id":{"type":"string"},"workbook_id":{"type":"string"}},"required":["files","script","session_id","workbook_id"],"title":"ProcessFilesWithScriptRequest","$schema":"https://json-schema.org/draft/2020-12/schema"})"},
  };
  for (const auto& [schema, golden] : cases) {
    // Compact text is compared byte for byte, so added whitespace, a reordered key or an extra
    // "required" entry fails the case.
    EXPECT_EQ(kelvo::json::to_compact(schema()), golden);
  }
}

using kelvo::json::testing::read_then_write;
using kelvo::json::testing::ReadCase;

// Two kinds of result are expected. On success, the written copy lists every member in declaration
// order whatever the input order, and absent optionals come out as null. On failure, the exact
// message text is expected, including its phrasing for one, two or three or more expected field
// names.
TEST(RequestReaders, MessagesAndWrittenCopies) {
  // The positional array form must hold exactly one element per member, optional ones included.
  // For example, [null,"B","S",[]] for InsertDeleteRequest is refused as 4 of 5 elements because
  // the trailing user_note still needs a slot. Too few elements name the struct and its count; too
  // many say "expected fewer elements in array". A whole double such as 15 is written back as
  // 15.0, while 3.0 given for an i32 is refused as floating point.
  const ReadCase cases[] = {
      // Optional members: absent and null are both absent, written back as null.
      {read_then_write<SessionOnlyRequest>, R"({})", R"(ok {"session_id":null})"},
      {read_then_write<SessionOnlyRequest>, R"({"session_id":null})", R"(ok {"session_id":null})"},
      {read_then_write<SessionOnlyRequest>, R"({"session_id":5})", "invalid type: integer `5`, expected a string"},
      {read_then_write<SessionOnlyRequest>, R"({"session":"a"})", "unknown field `session`, expected `session_id`"},
      {read_then_write<SessionOnlyRequest>, R"([])", "invalid length 0, expected struct SessionOnlyRequest with 1 element"},
      {read_then_write<SessionOnlyRequest>, R"(["s",1])", "invalid length 2, expected fewer elements in array"},
      // Unknown field with its expectation list; it wins over a missing member wherever it stands.
      {read_then_write<WorkbookOnlyRequest>, R"({})", "missing field `workbook_name`"},
      {read_then_write<WorkbookOnlyRequest>, R"({"workbook":"Book1"})",
       "unknown field `workbook`, expected `session_id` or `workbook_name`"},
      {read_then_write<WorkbookOnlyRequest>, R"({"session_id":"s","Workbook_Name":"B"})",
       "unknown field `Workbook_Name`, expected `session_id` or `workbook_name`"},
      {read_then_write<WorkbookOnlyRequest>, R"({"workbook_name":null})", "invalid type: null, expected a string"},
      {read_then_write<WorkbookOnlyRequest>, R"(["Book1"])",
       "invalid length 1, expected struct WorkbookOnlyRequest with 2 elements"},
      {read_then_write<WorkbookOnlyRequest>, R"([null,"Book1"])", R"(ok {"session_id":null,"workbook_name":"Book1"})"},
      {read_then_write<WorkbookOnlyRequest>, R"("Book1")", "invalid type: string \"Book1\", expected struct WorkbookOnlyRequest"},
      {read_then_write<OpenExcelFileRequest>, R"({"file_path":42})", "invalid type: integer `42`, expected a string"},
      {read_then_write<SaveCopyAsRequest>, R"({"workbook_name":"Book1","file_path":"c.xlsx","overwrite":true})",
       "unknown field `overwrite`, expected one of `session_id`, `workbook_name`, `file_path`"},
      {read_then_write<SaveCopyAsRequest>, R"({"session_id":"s"})", "missing field `workbook_name`"},
      {read_then_write<SaveCopyAsRequest>, R"({"workbook_name":"B"})", "missing field `file_path`"},
      {read_then_write<SaveCopyAsRequest>, R"([null,"Book1","Book1 copy.xlsx"])",
       R"(ok {"session_id":null,"workbook_name":"Book1","file_path":"Book1 copy.xlsx"})"},
      // Lists.
      {read_then_write<CreateSheetsRequest>, R"({"workbook_name":"B"})", "missing field `names`"},
      {read_then_write<CreateSheetsRequest>, R"({"workbook_name":"B","names":{}})", "invalid type: map, expected a sequence"},
      {read_then_write<CreateSheetsRequest>, R"({"workbook_name":"B","names":["a",7]})",
       "invalid type: integer `7`, expected a string"},
      {read_then_write<CreateSheetsRequest>, R"([null,"B",["S"]])", R"(ok {"session_id":null,"workbook_name":"B","names":["S"]})"},
      {read_then_write<CreateSheetsRequest>, R"([null,"B"])", "invalid length 2, expected struct CreateSheetsRequest with 3 elements"},
      {read_then_write<CreateSheetsRequest>, R"([null,"B",[],1])", "invalid length 4, expected fewer elements in array"},
      // An element fault comes before the surplus element is noticed.
      {read_then_write<CreateSheetsRequest>, R"([null,"B",[1],1])", "invalid type: integer `1`, expected a string"},
      // Integers: range, and doubles refused even when whole.
      {read_then_write<ModifySheetRequest>, R"({"workbook_name":"B","sheet_name":"S","new_position":1.5})",
       "invalid type: floating point `1.5`, expected i32"},
      {read_then_write<ModifySheetRequest>, R"({"workbook_name":"B","sheet_name":"S","new_position":null})",
       R"(ok {"session_id":null,"workbook_name":"B","sheet_name":"S","new_name":null,"new_position":null})"},
      {read_then_write<ModifySheetRequest>, R"({"new_position":-3,"sheet_name":"S","workbook_name":"B","new_name":""})",
       R"(ok {"session_id":null,"workbook_name":"B","sheet_name":"S","new_name":"","new_position":-3})"},
      {read_then_write<SetDimensionsRequest>, R"({"workbook_name":"B","sheet_name":"S","dimension":"row"})",
       "missing field `index`"},
      {read_then_write<SetDimensionsRequest>, R"({"workbook_name":"B","sheet_name":"S","dimension":"row","index":2147483648,"size":1})",
       "invalid value: integer `2147483648`, expected i32"},
      {read_then_write<SetDimensionsRequest>, R"({"workbook_name":"B","sheet_name":"S","dimension":"row","index":-2147483649,"size":1})",
       "invalid value: integer `-2147483649`, expected i32"},
      {read_then_write<SetDimensionsRequest>, R"({"workbook_name":"B","sheet_name":"S","dimension":"row","index":3.0,"size":1})",
       "invalid type: floating point `3.0`, expected i32"},
      {read_then_write<SetDimensionsRequest>, R"({"workbook_name":"B","sheet_name":"S","dimension":"row","index":1,"size":true})",
       "invalid type: boolean `true`, expected f64"},
      {read_then_write<SetDimensionsRequest>, R"({"size":15,"index":-2147483648,"dimension":"column","sheet_name":"Data","workbook_name":"Book1.xlsx"})",
       R"(ok {"session_id":null,"workbook_name":"Book1.xlsx","sheet_name":"Data","dimension":"column","index":-2147483648,"size":15.0})"},
      {read_then_write<SetDimensionsRequest>, R"({"workbook_name":"B","sheet_name":"S","dimension":"d","index":0,"size":-0.25})",
       R"(ok {"session_id":null,"workbook_name":"B","sheet_name":"S","dimension":"d","index":0,"size":-0.25})"},
      {read_then_write<DeleteSheetRequest>, R"({"workbook_name":"B","sheet_name":"S","force":1})",
       "invalid type: integer `1`, expected a boolean"},
      {read_then_write<DeleteSheetRequest>, "5", "invalid type: integer `5`, expected struct DeleteSheetRequest"},
      {read_then_write<DeleteSheetRequest>, R"([null,"B","S",true])",
       R"(ok {"session_id":null,"workbook_name":"B","sheet_name":"S","force":true})"},
      {read_then_write<AutoFitRequest>, R"({"workbook_name":"B","sheet":"S"})",
       "unknown field `sheet`, expected one of `session_id`, `workbook_name`, `sheet_name`, `range_ref`"},
      {read_then_write<AutoFitRequest>, R"({"sheet_name":"S","workbook_name":"B"})",
       R"(ok {"session_id":null,"workbook_name":"B","sheet_name":"S","range_ref":null})"},
      {read_then_write<CopyBetweenSheetsRequest>, R"({})", "missing field `source_workbook_name`"},
      {read_then_write<CopyBetweenSheetsRequest>, R"({"source_workbook_name":"a","source_range":"b","destination_workbook_name":"c"})",
       "missing field `destination_range`"},
      {read_then_write<ManageNameRequest>, R"({"workbook_name":"B"})", "missing field `action`"},
      {read_then_write<ManageNameRequest>, R"({"workbook_name":"B","action":"create","name":"N","refers_to":5})",
       "invalid type: integer `5`, expected a string"},
      {read_then_write<ManageNameRequest>, R"({"workbook_name":"B","action":"rename","name":"N","refers_to":null})",
       R"(ok {"session_id":null,"workbook_name":"B","action":"rename","name":"N","refers_to":null})"},
      // Nested records: an element's own message, whatever its position.
      {read_then_write<InsertDeleteRequest>, R"({"workbook_name":"B","sheet_name":"S"})", "missing field `operations`"},
      {read_then_write<InsertDeleteRequest>, R"({"workbook_name":"B","sheet_name":"S","operations":null})",
       "invalid type: null, expected a sequence"},
      {read_then_write<InsertDeleteRequest>, R"({"workbook_name":"B","sheet_name":"S","operations":[["5:5","insert_entire_row"],{"range":"A1"}]})",
       "missing field `operation`"},
      {read_then_write<InsertDeleteRequest>, R"({"workbook_name":"B","sheet_name":"S","operations":[{"range":"A1","operation":"x","shift":"up"}]})",
       "unknown field `shift`, expected `range` or `operation`"},
      {read_then_write<InsertDeleteRequest>, R"({"workbook_name":"B","sheet_name":"S","operations":[["5:5"]]})",
       "invalid length 1, expected struct InsertDeleteItem with 2 elements"},
      {read_then_write<InsertDeleteRequest>, R"({"workbook_name":"B","sheet_name":"S","operations":[["a","b","c"]]})",
       "invalid length 3, expected fewer elements in array"},
      {read_then_write<InsertDeleteRequest>, R"({"workbook_name":"B","sheet_name":"S","operations":[7]})",
       "invalid type: integer `7`, expected struct InsertDeleteItem"},
      {read_then_write<InsertDeleteRequest>, R"([null,"B","S",[],null,1])", "invalid length 6, expected fewer elements in array"},
      {read_then_write<InsertDeleteRequest>, R"([null,"B","S",[]])", "invalid length 4, expected struct InsertDeleteRequest with 5 elements"},
      {read_then_write<InsertDeleteRequest>,
       R"({"workbook_name":"Budget.xlsx","sheet_name":"Revenues","operations":[{"operation":"insert_entire_column","range":"S:W"},["B:B","delete_entire_column"]]})",
       R"(ok {"session_id":null,"workbook_name":"Budget.xlsx","sheet_name":"Revenues","operations":[{"range":"S:W","operation":"insert_entire_column"},{"range":"B:B","operation":"delete_entire_column"}],"user_note":null})"},
      // The script request: every member required, null included.
      {read_then_write<ProcessFilesWithScriptRequest>, R"({})", "missing field `files`"},
      {read_then_write<ProcessFilesWithScriptRequest>, R"({"files":[],"script":"","workbook_id":"B"})", "missing field `session_id`"},
      {read_then_write<ProcessFilesWithScriptRequest>, R"({"files":[],"script":"","session_id":null,"workbook_id":"B"})",
       "invalid type: null, expected a string"},
      {read_then_write<ProcessFilesWithScriptRequest>, R"({"files":3})", "invalid type: integer `3`, expected a sequence"},
      {read_then_write<ProcessFilesWithScriptRequest>, R"({"timeout":1,"files":3})",
       "unknown field `timeout`, expected one of `files`, `script`, `session_id`, `workbook_id`"},
      {read_then_write<ProcessFilesWithScriptRequest>, R"([["a"],"s","session-1"])",
       "invalid length 3, expected struct ProcessFilesWithScriptRequest with 4 elements"},
      {read_then_write<ProcessFilesWithScriptRequest>, R"([["a"],"s","session-1","B",null])",
       "invalid length 5, expected fewer elements in array"},
      {read_then_write<ProcessFilesWithScriptRequest>, R"({"workbook_id":"Book1","session_id":"session-1","script":"return 1;","files":["a","a"]})",
       R"(ok {"files":["a","a"],"script":"return 1;","session_id":"session-1","workbook_id":"Book1"})"},
  };
  // Streaming the input after a failed expectation identifies the case, since every case shares
  // the same reader shape.
  for (const auto& c : cases) {
    EXPECT_EQ(c.read(c.input), c.expected) << c.input;
  }
}

// Buffered mode changes only the message for surplus elements, to "expected N elements in
// sequence". A short array keeps the struct-naming message, as the third check shows.
TEST(RequestReaders, BufferedContentCountsSurplusElementsInSequence) {
  // Every other ReadMode member keeps its default; only buffered is switched on.
  const auto buffered = ReadMode{.buffered = true};
  // InsertDeleteItem has two members, range and operation, so three elements are one too many.
  const auto two = kelvo::json::Codec<InsertDeleteItem>::read(Value::parse(R"(["a","b","c"])"), buffered);
  EXPECT_EQ(two.error(), "invalid length 3, expected 2 elements in sequence");
  // SessionOnlyRequest has one member, and the singular "element" in the message follows from that
  // count.
  const auto one = kelvo::json::Codec<SessionOnlyRequest>::read(Value::parse(R"([null,1])"), buffered);
  EXPECT_EQ(one.error(), "invalid length 2, expected 1 element in sequence");
  // A short array gives the same message with or without buffering.
  const auto fewer = kelvo::json::Codec<InsertDeleteItem>::read(Value::parse(R"(["a"])"), buffered);
  EXPECT_EQ(fewer.error(), "invalid length 1, expected struct InsertDeleteItem with 2 elements");
}

// The script-tree reader names null as "unit value", where from_json and read_then_write call it
// "null" (compare the workbook_name null case above).
TEST(RequestReaders, ScriptTreeDescribesNullAsUnitValue) {
  const auto read = kelvo::json::from_script_tree<InsertDeleteItem>(Value::parse(R"({"range":null})"));
  EXPECT_EQ(read.error(), "invalid type: unit value, expected a string");
}

// The parser cannot produce two entries with the same key, so this test builds them directly to
// reach the reader's duplicate check.
TEST(RequestReaders, DuplicateKeyOfABuiltObject) {
  // A parsed object cannot repeat a key, so build one underneath the ordered map.
  Value args = Value::object();
  // The members are taken by reference so that the pushes below change args itself.
  auto& members = args.get_ref<Value::object_t&>();
  using Base = std::vector<Value::object_t::value_type>;
  // The cast compiles only because object_t has a std::vector of its value_type as a base.
  // Emplacing through that base skips the map's own key handling, so both entries stay.
  static_cast<Base&>(members).emplace_back("workbook_name", "a");
  static_cast<Base&>(members).emplace_back("workbook_name", "b");
  // The reader reports the repeated key as a duplicate field rather than keeping either value.
  EXPECT_EQ(kelvo::json::from_json<WorkbookOnlyRequest>(args).error(), "duplicate field `workbook_name`");
}

// The parser's handling of a repeated key differs from that of a built object. The key keeps the
// place where it first appeared and takes the last value, so the reader never sees a duplicate.
TEST(RequestReaders, ParsedRepeatedKeyKeepsFirstPlaceAndLastValue) {
  const auto args = Value::parse(R"({"workbook_name":"a","session_id":"s","workbook_name":"b"})");
  // workbook_name stays ahead of session_id, yet its value is the later "b".
  EXPECT_EQ(kelvo::json::to_compact(args), R"({"workbook_name":"b","session_id":"s"})");
  // The reader gets only the surviving value, so the read succeeds with "b".
  EXPECT_EQ(kelvo::json::from_json<WorkbookOnlyRequest>(args)->workbook_name, "b");
}

// The reader judges a value by its top-level kind, or rejects its key, without descending into it.
// The 100000-deep array therefore brings no recursion into the codec; Value::parse alone has to
// cope with the depth.
TEST(RequestReaders, DeepContentIsNeverEntered) {
  const std::size_t depth = 100000;
  // This builds 100000 opening brackets followed by the same number of closing ones.
  const std::string deep = std::string(depth, '[') + std::string(depth, ']');
  // "extra" is refused by name as an unknown field before its deeply nested value is looked at.
  const auto unknown = Value::parse(R"({"workbook_name":"B","extra":)" + deep + "}");
  EXPECT_EQ(kelvo::json::from_json<WorkbookOnlyRequest>(unknown).error(),
            "unknown field `extra`, expected `session_id` or `workbook_name`");
  // The first element of names is itself the deep array, so the element reader refuses it as a
  // sequence where a string is required, without entering it.
  const auto in_list = Value::parse(R"({"workbook_name":"B","names":[)" + deep + "]}");
  EXPECT_EQ(kelvo::json::from_json<CreateSheetsRequest>(in_list).error(),
            "invalid type: sequence, expected a string");
}

// Writing follows declaration order rather than assignment order.
TEST(RequestWriters, DeclarationOrderAndValues) {
  // Every member is assigned below, so the written text depends only on these values.
  SetDimensionsRequest request;
  request.session_id = "session-2";
  request.workbook_name = "W";
  request.sheet_name = "S";
  request.dimension = "column";
  request.index = 3;
  // NaN cannot be written as a JSON number, and the expected text shows it written as null.
  request.size = std::numeric_limits<double>::quiet_NaN();
  // session_id holds a value here, so it is written as a string rather than the null seen in the
  // read cases.
  EXPECT_EQ(kelvo::json::to_compact(kelvo::json::to_json(request)),
            R"({"session_id":"session-2","workbook_name":"W","sheet_name":"S","dimension":"column","index":3,"size":null})");
  // Into the JSON value too, a non-finite double is null.
  EXPECT_TRUE(kelvo::json::to_json(request)["size"].is_null());
}

}  // namespace
