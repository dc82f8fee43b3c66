#pragma once

#include <string>
#include <vector>

namespace kelvo::mcp::process_files_with_script {

// The arguments of process_files_with_script; the one tool request whose session is
// required. Its JSON codec lives in request_codec.hpp.
struct ProcessFilesWithScriptRequest {
  std::vector<std::string> files;
  std::string script;
  std::string session_id;
  std::string workbook_id;
};

}  // namespace kelvo::mcp::process_files_with_script
