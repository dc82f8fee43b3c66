#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/tool_schema/edit_operations.hpp"
#include "lib/tool_schema/read_requests.hpp"

// The argument records of the tools, as plain data. Members stand in declaration order,
// which is also their JSON order; an absent optional member is distinct from an empty text.
// Their JSON codecs live in request_codecs.hpp.
namespace kelvo::mcp::server {

struct SessionOnlyRequest {
  std::optional<std::string> session_id;
};

struct WorkbookOnlyRequest {
  std::optional<std::string> session_id;
  std::string workbook_name;
};

struct OpenExcelFileRequest {
  std::optional<std::string> session_id;
  std::string file_path;
};

struct SaveCopyAsRequest {
  std::optional<std::string> session_id;
  std::string workbook_name;
  std::string file_path;
};

struct CreateSheetsRequest {
  std::optional<std::string> session_id;
  std::string workbook_name;
  std::vector<std::string> names;
};

struct ModifySheetRequest {
  std::optional<std::string> session_id;
  std::string workbook_name;
  std::string sheet_name;
  std::optional<std::string> new_name;
  std::optional<std::int32_t> new_position;
};

struct DeleteSheetRequest {
  std::optional<std::string> session_id;
  std::string workbook_name;
  std::string sheet_name;
  std::optional<bool> force;
};

struct AutoFitRequest {
  std::optional<std::string> session_id;
  std::string workbook_name;
  std::string sheet_name;
  std::optional<std::string> range_ref;
};

struct SetDimensionsRequest {
  std::optional<std::string> session_id;
  std::string workbook_name;
  std::string sheet_name;
  std::string dimension;
  std::int32_t index = 0;
  double size = 0.0;
};

struct CopyBetweenSheetsRequest {
  std::optional<std::string> session_id;
  std::string source_workbook_name;
  std::string source_range;
  std::string destination_workbook_name;
  std::string destination_range;
};

struct ManageNameRequest {
  std::optional<std::string> session_id;
  std::string workbook_name;
  std::string action;
  std::string name;
  std::optional<std::string> refers_to;
};

// One change of an insert_delete call; only ever an element of InsertDeleteRequest.
struct InsertDeleteItem {
  std::string range;
  std::string operation;
};

struct InsertDeleteRequest {
  std::optional<std::string> session_id;
  std::string workbook_name;
  std::string sheet_name;
  std::vector<InsertDeleteItem> operations;
  std::optional<std::string> user_note;
};

// The edit part's two members stand beside the others in the JSON form, without nesting.
struct EditSheetRequest {
  std::optional<std::string> session_id;
  std::string workbook_name;
  EditSheetOperationRequest edit;
  std::optional<std::string> user_note;
  friend bool operator==(const EditSheetRequest&, const EditSheetRequest&) = default;
};

struct ReadSheetRequest {
  std::optional<std::string> session_id;
  std::string workbook_name;
  std::vector<ReadSheetSliceRequest> slices;
  std::optional<std::string> user_note;
};

}  // namespace kelvo::mcp::server
