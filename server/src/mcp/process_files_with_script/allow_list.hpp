#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lib/outcome.hpp"
#include "mcp/process_files_with_script/script_error.hpp"

namespace kelvo::mcp::process_files_with_script {

// The files a run may read: canonical paths (realpath results, compared as bytes) and their
// texts in order of first mention, each once.
struct AllowList {
  std::unordered_set<std::string> allowed_paths;
  std::vector<std::string> files;
};

// The absolute path with every link followed, or the system's error text. A NUL byte is
// refused: the system would silently cut the path there.
Outcome<std::string> canonicalize_path(std::string_view path);

// Canonicalises every entry and checks that it names a regular file; the first failing entry
// ends the building with an invalid_path error.
std::expected<AllowList, ScriptError> build_allow_list(const std::vector<std::string>& entries);

// An allowed file, open for reading.
class AllowedFile {
 public:
  // Opens a regular file without blocking and without following a final link, so a file
  // swapped for a FIFO or a link after the check can neither hang the run nor lead elsewhere.
  // Fails with the system's error text.
  static Outcome<AllowedFile> open(std::string canonical_path);

  AllowedFile(AllowedFile&& other) noexcept;
  AllowedFile& operator=(AllowedFile&&) = delete;
  ~AllowedFile();

  // The size when the file was opened; the contents may still grow or shrink.
  std::uint64_t size() const { return size_; }

  // The whole contents, which must be UTF-8.
  std::expected<std::string, ScriptError> read_text();

 private:
  AllowedFile(int fd, std::string canonical_path) : fd_(fd), canonical_path_(std::move(canonical_path)) {}

  int fd_;
  std::string canonical_path_;
  std::uint64_t size_ = 0;
};

// Canonicalises `path`, checks it against the allow-list and opens it; nothing outside the
// list is ever opened.
std::expected<AllowedFile, ScriptError> open_allowlisted(const AllowList& list,
                                                         std::string_view path);

// The whole text of an allowed file, read afresh.
std::expected<std::string, ScriptError> read_allowlisted_text(const AllowList& list,
                                                              std::string_view path);

}  // namespace kelvo::mcp::process_files_with_script
