#pragma once

#include <cstddef>
#include <memory>

#include <v8.h>

namespace kelvo::mcp::process_files_with_script {

// An array-buffer allocator that refuses to hold more than `budget` bytes at once. Array
// buffers live outside the engine heap, so without it a script could take the process's
// memory that way.
std::unique_ptr<v8::ArrayBuffer::Allocator> make_budget_allocator(std::size_t budget);

}  // namespace kelvo::mcp::process_files_with_script
