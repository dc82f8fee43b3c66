/*
 * Holds the table of the 11 host operations and builds the program the engine runs. The prelude
 * defines frozen files and excel objects whose methods forward to the operations under
 * kOperationTableName. The user's script is the body of an arrow function that the epilogue calls
 * with those objects. The epilogue JSON-encodes the result. The throw helpers turn host failures
 * into script exceptions; each needs the engine entered on the calling thread.
 */
#include "mcp/process_files_with_script/host_operations.hpp"

#include <array>

#include <fmt/format.h>

#include "mcp/process_files_with_script/script_values.hpp"

namespace kelvo::mcp::process_files_with_script {

namespace {

// Rows are grouped by object when the prelude is built but keep their table order within each
// object. Adding or removing a row moves the line on which the user's script starts.
constexpr std::array<HostOperation, 11> kHostOperations = {{
    {"op_process_files_list_files", "files", "listFiles", "", &op_process_files_list_files},
    {"op_process_files_read_text_file", "files", "readTextFile", "path",
     &op_process_files_read_text_file},
    {"op_process_files_read_json_file", "files", "readJsonFile", "path",
     &op_process_files_read_json_file},
    {"op_process_files_excel_set_cell_value", "excel", "setCellValue", "args",
     &op_process_files_excel_set_cell_value},
    {"op_process_files_excel_edit_sheet", "excel", "editSheet", "args",
     &op_process_files_excel_edit_sheet},
    {"op_process_files_excel_create_sheets", "excel", "createSheets", "args",
     &op_process_files_excel_create_sheets},
    {"op_process_files_excel_modify_sheet", "excel", "modifySheet", "args",
     &op_process_files_excel_modify_sheet},
    {"op_process_files_excel_delete_sheet", "excel", "deleteSheet", "args",
     &op_process_files_excel_delete_sheet},
    {"op_process_files_excel_auto_fit", "excel", "autoFit", "args",
     &op_process_files_excel_auto_fit},
    {"op_process_files_excel_set_dimensions", "excel", "setDimensions", "args",
     &op_process_files_excel_set_dimensions},
    {"op_process_files_excel_recalculate_workbook", "excel", "recalculateWorkbook", "",
     &op_process_files_excel_recalculate_workbook},
}};

// Lines 2 to 19 of the program; each frozen object gets one forwarding method per row.
std::string build_prelude() {
  std::string prelude = "\n(() => {\n";
  for (const std::string_view object : {"files", "excel"}) {
    prelude += fmt::format("  const {} = Object.freeze({{\n", object);
    for (const auto& op : kHostOperations) {
      if (op.object != object) continue;
      // The readTextFile row gives "    readTextFile: (path) =>
      // __ops.op_process_files_read_text_file(path),", and an empty parameter gives "()" on both
      // sides.
      prelude += fmt::format("    {}: ({}) => {}.{}({}),\n", op.method, op.parameter,
                             kOperationTableName, op.name, op.parameter);
    }
    prelude += "  });\n";
  }
  prelude += "\n  const __userScript = (files, excel) => {\n";
  return prelude;
}

// A result with a callable then is refused with an Error. JSON.stringify gives undefined for
// undefined or a function, and that becomes "null", so the program always ends with a string.
constexpr std::string_view kEpilogue = R"(
  };
  const __result = __userScript(files, excel);
  if (__result && typeof __result.then === "function") {
    throw new Error("process_files_with_script does not support async script results");
  }
  const __serialized = JSON.stringify(__result);
  return __serialized === undefined ? "null" : __serialized;
})();
)";

v8::Local<v8::String> message_string(v8::Isolate* isolate, std::string_view message) {
  v8::Local<v8::String> text;
  // If the message cannot become a string, an empty message is used so that an exception is still
  // thrown.
  if (make_script_string(isolate, message).ToLocal(&text)) return text;
  return v8::String::Empty(isolate);
}

}  // namespace

std::span<const HostOperation> host_operations() { return kHostOperations; }

std::string build_script_program(std::string_view user_script) {
  // The prelude depends only on the constant table, so it is built once, on first use; static
  // initialisation is guarded across threads.
  static const std::string prelude = build_prelude();
  std::string program;
  // The reserve is the exact final size, so the three appends need one allocation.
  program.reserve(prelude.size() + user_script.size() + kEpilogue.size());
  program += prelude;
  program += user_script;
  program += kEpilogue;
  return program;
}

void throw_error(v8::Isolate* isolate, std::string_view message) {
  isolate->ThrowException(v8::Exception::Error(message_string(isolate, message)));
}

void throw_type_error(v8::Isolate* isolate, std::string_view message) {
  isolate->ThrowException(v8::Exception::TypeError(message_string(isolate, message)));
}

void throw_script_error(v8::Isolate* isolate, const ScriptError& error) {
  // The error's kind reaches the script only through its text.
  throw_error(isolate, error.text());
}

}  // namespace kelvo::mcp::process_files_with_script
