/*
 * Builds the server's tool routes from one constant table, where each row pairs a name and
 * description with a function that makes a route from the shared services. A route decodes the
 * call's arguments into the tool's request type when the call is extracted. It then returns a body
 * that runs the tool later inside run_tool, under the tool lock. register_tools walks the table
 * once, adding routes in table order. NoParameters tools skip decoding and get an empty object
 * schema.
 */
#include "mcp/server/tool_registry.hpp"

#include <memory>
#include <type_traits>

#include "mcp/process_files_with_script/request_codec.hpp"
#include "mcp/server/cell_style_request_codecs.hpp"
#include "mcp/server/conditional_format_request_codec.hpp"
#include "mcp/server/content_tools.hpp"
#include "mcp/server/name_tools.hpp"
#include "mcp/server/request_codecs.hpp"
#include "mcp/server/script_tool.hpp"
#include "mcp/server/session_tools.hpp"
#include "mcp/server/sheet_tools.hpp"
#include "mcp/server/tool_descriptions.hpp"

namespace kelvo::mcp::server {

namespace {

// One registered tool: its name, its description, and the route built for its request type
// and body.
struct ToolRow {
  // Views a string literal in the table below, so the extractor can keep this view after
  // register_tools returns.
  std::string_view name;
  std::string_view description;
  // Set by tool<Request, work>, which picks the route_of instantiation for that pair; this keeps
  // the table constexpr while each row still carries its own types.
  ToolRoute (*make_route)(const ToolRow& row, const ToolServices& services);
};

// The input schema of a request type, generated once; tools with the same request type share
// the object.
template <typename Request>
std::shared_ptr<const Json> input_schema() {
  // A fresh object on each call; only generated schemas are cached.
  if constexpr (std::is_same_v<Request, NoParameters>) {
    return std::make_shared<const Json>(Json{{"type", "object"}, {"properties", Json::object()}});
  } else {
    // One function-local static per Request instantiation, built on first use with thread-safe
    // initialisation. list_sheets and recalculate_workbook both use WorkbookOnlyRequest, so they
    // get the same pointer.
    static const std::shared_ptr<const Json> schema = std::make_shared<const Json>(json::root_schema<Request>());
    return schema;
  }
}

// The call's arguments as the tool's request; the tools without parameters ignore them.
template <typename Request>
Outcome<Request> read_arguments(const Json& arguments) {
  if constexpr (std::is_same_v<Request, NoParameters>) {
    return NoParameters{};
  } else {
    // A decoding failure becomes the extractor's failure before any body is made or the lock is
    // taken.
    return json::from_json<Request>(arguments);
  }
}

// `work` is a ToolWork or a ServicesWork of the request.
template <typename Request, auto work>
ToolRoute route_of(const ToolRow& row, const ToolServices& services) {
  return ToolRoute{
      .name = std::string(row.name),
      .description = std::string(row.description),
      .input_schema = input_schema<Request>(),
      .extract = [services, name = row.name](const Json& arguments) -> Outcome<ToolBody> {
        Outcome<Request> request = read_arguments<Request>(arguments);
        if (!request) return Failure(std::move(request.error()));
        // Nothing runs until the executor calls the body.
        return ToolBody([services, name, request = std::move(*request)] {
          // run_tool gets the row's name and the decoded request moved into the body, and picks
          // the worker or services form of the call from the type of work.
          return run_tool(services, name, request, work);
        });
      },
  };
}

// work is a non-type template argument, the tool function itself, so each row's make_route is a
// distinct instantiation with that function built in.
template <typename Request, auto work>
constexpr ToolRow tool(std::string_view name, std::string_view description) {
  return {name, description, &route_of<Request, work>};
}

// In registration order.
constexpr ToolRow tool_rows[] = {
    tool<NoParameters, list_excel_sessions>("list_excel_sessions", descriptions::list_excel_sessions),
    tool<NoParameters, new_excel_session>("new_excel_session", descriptions::new_excel_session),
    tool<SessionOnlyRequest, new_workbook>("new_workbook", descriptions::new_workbook),
    tool<OpenExcelFileRequest, open_excel_file>("open_excel_file", descriptions::open_excel_file),
    tool<WorkbookOnlyRequest, list_sheets>("list_sheets", descriptions::list_sheets),
    tool<CreateSheetsRequest, create_sheets>("create_sheets", descriptions::create_sheets),
    tool<ModifySheetRequest, modify_sheet>("modify_sheet", descriptions::modify_sheet),
    tool<DeleteSheetRequest, delete_sheet>("delete_sheet", descriptions::delete_sheet),
    tool<EditSheetRequest, edit_sheet>("edit_sheet", descriptions::edit_sheet),
    tool<CopyBetweenSheetsRequest, copy_between_sheets>("copy_between_sheets", descriptions::copy_between_sheets),
    tool<AutoFitRequest, auto_fit>("auto_fit", descriptions::auto_fit),
    tool<SetDimensionsRequest, set_dimensions>("set_dimensions", descriptions::set_dimensions),
    tool<WorkbookOnlyRequest, recalculate_workbook>("recalculate_workbook", descriptions::recalculate_workbook),
    tool<SaveCopyAsRequest, save_copy_as>("save_copy_as", descriptions::save_copy_as),
    tool<SetCellStylesRequest, set_cell_styles>("set_cell_styles", descriptions::set_cell_styles),
    tool<ConditionalFormatRequest, conditional_format>("conditional_format", descriptions::conditional_format),
    tool<ManageNameRequest, manage_names>("manage_names", descriptions::manage_names),
    tool<InsertDeleteRequest, insert_delete>("insert_delete", descriptions::insert_delete),
    tool<ReadSheetRequest, read_sheet>("read_sheet", descriptions::read_sheet),
    tool<process_files_with_script::ProcessFilesWithScriptRequest, process_files_with_script>(
        "process_files_with_script", descriptions::process_files_with_script),
};

}  // namespace

void register_tools(ToolRegistry& registry, const ToolServices& services) {
  // Every row gets the same services, so all tools share one worker and one tool lock and never
  // run at the same time.
  for (const ToolRow& row : tool_rows) registry.add(row.make_route(row, services));
}

}  // namespace kelvo::mcp::server
