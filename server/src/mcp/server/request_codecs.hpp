/*
 * Specialises the JSON codec for each tool argument record. Each specialisation gives a RecordInfo
 * made by tool_request and a tuple of field descriptors, each pairing a JSON key with a member
 * pointer. The descriptors are listed in the members' declaration order. Every JSON key here
 * equals its C++ member name. The EditSheetRequest codec also names an embedded member and the
 * position where its members go.
 */
#pragma once

#include "lib/json/codec.hpp"
#include "lib/tool_schema/edit_operation_codecs.hpp"
#include "lib/tool_schema/read_request_codecs.hpp"
#include "mcp/server/requests.hpp"

// JSON descriptors of the tool argument records: member names in declaration order.
namespace kelvo::json {

namespace server = kelvo::mcp::server;

template <>
struct Codec<server::SessionOnlyRequest> : RecordCodec<server::SessionOnlyRequest> {
  using R = server::SessionOnlyRequest;
  static constexpr RecordInfo info = tool_request("SessionOnlyRequest");
  // The only field is the optional session id, which also opens every tool request below.
  static constexpr std::tuple fields{field("session_id", &R::session_id)};
};

template <>
struct Codec<server::WorkbookOnlyRequest> : RecordCodec<server::WorkbookOnlyRequest> {
  using R = server::WorkbookOnlyRequest;
  static constexpr RecordInfo info = tool_request("WorkbookOnlyRequest");
  // The quoted text is the JSON key and the member pointer binds it, so renaming the text changes
  // the wire format while renaming the member only needs the pointer updated.
  static constexpr std::tuple fields{field("session_id", &R::session_id),
                                     field("workbook_name", &R::workbook_name)};
};

template <>
struct Codec<server::OpenExcelFileRequest> : RecordCodec<server::OpenExcelFileRequest> {
  using R = server::OpenExcelFileRequest;
  static constexpr RecordInfo info = tool_request("OpenExcelFileRequest");
  static constexpr std::tuple fields{field("session_id", &R::session_id), field("file_path", &R::file_path)};
};

template <>
struct Codec<server::SaveCopyAsRequest> : RecordCodec<server::SaveCopyAsRequest> {
  using R = server::SaveCopyAsRequest;
  static constexpr RecordInfo info = tool_request("SaveCopyAsRequest");
  static constexpr std::tuple fields{field("session_id", &R::session_id),
                                     field("workbook_name", &R::workbook_name),
                                     field("file_path", &R::file_path)};
};

template <>
struct Codec<server::CreateSheetsRequest> : RecordCodec<server::CreateSheetsRequest> {
  using R = server::CreateSheetsRequest;
  static constexpr RecordInfo info = tool_request("CreateSheetsRequest");
  static constexpr std::tuple fields{field("session_id", &R::session_id),
                                     field("workbook_name", &R::workbook_name), field("names", &R::names)};
};

template <>
struct Codec<server::ModifySheetRequest> : RecordCodec<server::ModifySheetRequest> {
  using R = server::ModifySheetRequest;
  static constexpr RecordInfo info = tool_request("ModifySheetRequest");
  // new_name and new_position are optional members; their descriptors look like required ones, so
  // optionality comes from the member type alone.
  static constexpr std::tuple fields{field("session_id", &R::session_id),
                                     field("workbook_name", &R::workbook_name),
                                     field("sheet_name", &R::sheet_name), field("new_name", &R::new_name),
                                     field("new_position", &R::new_position)};
};

template <>
struct Codec<server::DeleteSheetRequest> : RecordCodec<server::DeleteSheetRequest> {
  using R = server::DeleteSheetRequest;
  static constexpr RecordInfo info = tool_request("DeleteSheetRequest");
  // force is an optional bool; delete_sheet turns an absent value into false.
  static constexpr std::tuple fields{field("session_id", &R::session_id),
                                     field("workbook_name", &R::workbook_name),
                                     field("sheet_name", &R::sheet_name), field("force", &R::force)};
};

template <>
struct Codec<server::AutoFitRequest> : RecordCodec<server::AutoFitRequest> {
  using R = server::AutoFitRequest;
  static constexpr RecordInfo info = tool_request("AutoFitRequest");
  // range_ref is optional and reaches auto_fit still optional.
  static constexpr std::tuple fields{field("session_id", &R::session_id),
                                     field("workbook_name", &R::workbook_name),
                                     field("sheet_name", &R::sheet_name), field("range_ref", &R::range_ref)};
};

template <>
struct Codec<server::SetDimensionsRequest> : RecordCodec<server::SetDimensionsRequest> {
  using R = server::SetDimensionsRequest;
  static constexpr RecordInfo info = tool_request("SetDimensionsRequest");
  // dimension is text passed to the worker unchecked; index and size are plain numbers with record
  // defaults of 0 and 0.0.
  static constexpr std::tuple fields{field("session_id", &R::session_id),
                                     field("workbook_name", &R::workbook_name),
                                     field("sheet_name", &R::sheet_name),
                                     field("dimension", &R::dimension),
                                     field("index", &R::index),
                                     field("size", &R::size)};
};

template <>
struct Codec<server::CopyBetweenSheetsRequest> : RecordCodec<server::CopyBetweenSheetsRequest> {
  using R = server::CopyBetweenSheetsRequest;
  static constexpr RecordInfo info = tool_request("CopyBetweenSheetsRequest");
  // Five fields in record order, the source pair before the destination pair; each side carries
  // its own workbook name.
  static constexpr std::tuple fields{field("session_id", &R::session_id),
                                     field("source_workbook_name", &R::source_workbook_name),
                                     field("source_range", &R::source_range),
                                     field("destination_workbook_name", &R::destination_workbook_name),
                                     field("destination_range", &R::destination_range)};
};

template <>
struct Codec<server::ManageNameRequest> : RecordCodec<server::ManageNameRequest> {
  using R = server::ManageNameRequest;
  static constexpr RecordInfo info = tool_request("ManageNameRequest");
  // action and name are required texts, and the worker judges the action keyword; refers_to is
  // optional.
  static constexpr std::tuple fields{field("session_id", &R::session_id),
                                     field("workbook_name", &R::workbook_name), field("action", &R::action),
                                     field("name", &R::name), field("refers_to", &R::refers_to)};
};

// Written as part of its request, so an absent member would be null; it has none.
template <>
struct Codec<server::InsertDeleteItem> : RecordCodec<server::InsertDeleteItem> {
  using R = server::InsertDeleteItem;
  static constexpr RecordInfo info = tool_request("InsertDeleteItem");
  // There is no session_id here: an item holds only range and operation, and the workbook and
  // sheet come from the enclosing request.
  static constexpr std::tuple fields{field("range", &R::range), field("operation", &R::operation)};
};

template <>
struct Codec<server::InsertDeleteRequest> : RecordCodec<server::InsertDeleteRequest> {
  using R = server::InsertDeleteRequest;
  static constexpr RecordInfo info = tool_request("InsertDeleteRequest");
  // operations is written through the InsertDeleteItem codec above, which is declared before this
  // one so that it is known here; user_note comes last.
  static constexpr std::tuple fields{field("session_id", &R::session_id),
                                     field("workbook_name", &R::workbook_name),
                                     field("sheet_name", &R::sheet_name), field("operations", &R::operations),
                                     field("user_note", &R::user_note)};
};

// sheet_name and operations (the embedded edit part) stand after workbook_name.
template <>
struct Codec<server::EditSheetRequest> : FlattenedRecordCodec<server::EditSheetRequest> {
  using R = server::EditSheetRequest;
  static constexpr RecordInfo info = tool_request("EditSheetRequest");
  static constexpr std::tuple fields{field("session_id", &R::session_id),
                                     field("workbook_name", &R::workbook_name),
                                     field("user_note", &R::user_note)};
  // flattened names the embedded edit member whose own fields are written beside the listed ones
  // instead of as a nested object.
  static constexpr auto flattened = &R::edit;
  // Index 2 counts entries of fields: session_id is at 0 and workbook_name at 1, so the edit
  // members come next and user_note follows them. Reordering fields means rechecking this number.
  static constexpr std::size_t flattened_at = 2;
};

template <>
struct Codec<server::ReadSheetRequest> : RecordCodec<server::ReadSheetRequest> {
  using R = server::ReadSheetRequest;
  static constexpr RecordInfo info = tool_request("ReadSheetRequest");
  // slices holds ReadSheetSliceRequest values, whose codec comes from the included
  // read_request_codecs.hpp.
  static constexpr std::tuple fields{field("session_id", &R::session_id),
                                     field("workbook_name", &R::workbook_name), field("slices", &R::slices),
                                     field("user_note", &R::user_note)};
};

}  // namespace kelvo::json
