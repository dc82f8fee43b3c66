#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "mcp/process_files_with_script/script_error.hpp"
#include "mcp/process_files_with_script/script_runtime_state.hpp"

namespace kelvo::mcp::process_files_with_script {

// Bounds of one run. Reaching either ends the script as script_error; the process goes on.
struct ScriptLimits {
  // The engine heap, and separately the memory of array buffers.
  std::size_t heap_bytes = std::size_t{512} << 20;
  // JavaScript execution time; time spent inside host operations is not counted.
  std::chrono::milliseconds time_limit = std::chrono::seconds(120);
};

// Runs the user's script inside the prelude in a fresh engine on the calling thread and gives
// the program's value as text. The engine is gone when this returns; microtasks never run.
std::expected<std::string, ScriptError> run_script_program(ScriptRuntimeState state,
                                                           std::string_view user_script,
                                                           const ScriptLimits& limits);

}  // namespace kelvo::mcp::process_files_with_script
