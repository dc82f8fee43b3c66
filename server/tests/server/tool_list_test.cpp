/*
 * Checks the tool listing published by the server's router. The listing must match a golden JSON
 * file once both are written compactly. It must hold exactly registered_tool_count records, each
 * with keys in the order name, description, inputSchema. Tools of the same request type must share
 * one input-schema object, even across two servers. A last test pins the length, the line ends and
 * one literal fragment of several multi-line description texts.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "lib/json/compact_writer.hpp"
#include "mcp/server/tool_descriptions.hpp"
#include "server_test_support.hpp"

namespace kelvo::test {
namespace {

namespace descriptions = mcp::server::descriptions;

// Must equal the number of records in the golden file, since the listing is compared with that
// file and this count is asserted.
constexpr std::size_t registered_tool_count = 20;

ServerOver scripted_server() { return ServerOver(std::make_shared<CommandScript>()); }

// Parsing and then writing compactly means only the file's content is compared, not its
// indentation or line layout.
std::string golden_tool_list() {
  std::ifstream file(TOOL_LIST_GOLDEN);
  std::stringstream text;
  text << file.rdbuf();
  return json::to_compact(Json::parse(text.str()));
}

TEST(ToolList, GoldenListSortedByNameWithSharedWorkbookSchema) {
  const ServerOver server = scripted_server();
  const Json list = server.server.tool_router().tool_list();
  EXPECT_EQ(json::to_compact(list), golden_tool_list());

  // ASSERT rather than EXPECT, so a wrong count stops the test before the per-record key checks
  // run.
  ASSERT_EQ(list["tools"].size(), registered_tool_count);
  for (const Json& record : list["tools"]) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "description", "inputSchema"})) << record["name"];
  }

  const mcp::ToolRoute* list_sheets = server.server.tool_router().find("list_sheets");
  const mcp::ToolRoute* recalculate = server.server.tool_router().find("recalculate_workbook");
  ASSERT_NE(list_sheets, nullptr);
  ASSERT_NE(recalculate, nullptr);
  // Compares pointers, not values: both tools take only a workbook name, so they must reuse one
  // schema object whose title names that shared request type.
  EXPECT_EQ(list_sheets->input_schema.get(), recalculate->input_schema.get());
  EXPECT_EQ((*list_sheets->input_schema)["title"], "WorkbookOnlyRequest");
}

// Schemas are generated once per request type, not once per server.
TEST(ToolList, SecondServerReceivesTheSameSchemaObjects) {
  const ServerOver first = scripted_server();
  const ServerOver second = scripted_server();
  EXPECT_EQ(first.server.tool_router().find("insert_delete")->input_schema.get(),
            second.server.tool_router().find("insert_delete")->input_schema.get());
}

// Each description must have its exact character count, no trailing line feed and no carriage
// return. It must also contain a fragment proving that escapes stay as written: edit_sheet must
// hold a backslash followed by t, not a tab character.
TEST(ToolDescriptions, MultiLineTextsKeepLengthsLineFeedsAndBackslashes) {
  const struct {
    std::string_view text;
    std::size_t length;
    std::string_view literal_part;
  } cases[] = {
      {descriptions::edit_sheet, 624, R"("rows": ["1\t2\t3"])"},
      {descriptions::conditional_format, 565, "\n- Delete positions:\n"},
      {descriptions::insert_delete, 288, "Example (batch):\n{\n  \"sheet_name\""},
      {descriptions::read_sheet, 975, "\n- Formatted values (display text"},
      {descriptions::process_files_with_script, 2771, R"(csv.trim().split(/\\r?\\n/))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text.size(), c.length) << c.text.substr(0, 40);
    // A description ending in a line feed, or holding a carriage return, would change the listed
    // text and break the golden comparison.
    EXPECT_NE(c.text.back(), '\n');
    EXPECT_EQ(c.text.find('\r'), std::string_view::npos);
    EXPECT_NE(c.text.find(c.literal_part), std::string_view::npos) << c.literal_part;
  }
}

}  // namespace
}  // namespace kelvo::test
