/*
 * Turns paths into canonical realpath results, builds the allow-list from them, and opens only
 * files whose canonical path is in that list. build_allow_list checks each entry once, up front.
 * open_allowlisted canonicalises the requested path again at each call, looks it up, then opens it
 * with AllowedFile::open, which checks the opened descriptor itself. read_text reads that
 * descriptor to its end and requires UTF-8. Every failure reaching a script is an InvalidPath
 * ScriptError whose paths are shown as lossy UTF-8.
 */
#include "mcp/process_files_with_script/allow_list.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "lib/text/unicode.hpp"

namespace kelvo::mcp::process_files_with_script {

namespace {

std::string system_error_text(int error) { return std::strerror(error); }

ScriptError invalid_path(std::string message) {
  return {ScriptErrorKind::InvalidPath, std::move(message)};
}

// Paths are raw bytes and need not be UTF-8; they are converted only for messages, never for
// lookups.
std::string path_text(std::string_view path) { return text::to_lossy_utf8(path); }

std::expected<std::string, ScriptError> canonicalize_entry(std::string_view path) {
  auto canonical = canonicalize_path(path);
  if (!canonical) {
    return std::unexpected(invalid_path(
        fmt::format("failed to canonicalize '{}': {}", path_text(path), canonical.error())));
  }
  return std::move(*canonical);
}

}  // namespace

Outcome<std::string> canonicalize_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return Failure("path contains a NUL byte");
  const std::string owned(path);
  // With a null buffer realpath allocates the result with malloc, so free releases it on every
  // return path.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(owned.c_str(), nullptr),
                                                       &std::free);
  // errno is read straight after realpath fails, before any other call can change it.
  if (!resolved) return Failure(system_error_text(errno));
  return std::string(resolved.get());
}

std::expected<AllowList, ScriptError> build_allow_list(const std::vector<std::string>& entries) {
  AllowList list;
  for (const auto& entry : entries) {
    auto canonical = canonicalize_entry(entry);
    if (!canonical) return std::unexpected(std::move(canonical.error()));
    struct stat info {};
    if (stat(canonical->c_str(), &info) != 0) {
      return std::unexpected(invalid_path(fmt::format("failed to read metadata for '{}': {}",
                                                      path_text(*canonical),
                                                      system_error_text(errno))));
    }
    if (!S_ISREG(info.st_mode)) {
      return std::unexpected(
          invalid_path(fmt::format("'{}' is not a file", path_text(*canonical))));
    }
    // The text is taken before the canonical string is moved into the set.
    auto text = path_text(*canonical);
    // insert reports false for a path already present, so "a.txt" and "./a.txt" in the same
    // directory yield one entry, kept at its first position.
    if (list.allowed_paths.insert(std::move(*canonical)).second) {
      list.files.push_back(std::move(text));
    }
  }
  return list;
}

Outcome<AllowedFile> AllowedFile::open(std::string canonical_path) {
  const int fd = ::open(canonical_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return Failure(system_error_text(errno));
  // The object owns the descriptor from here, so the early returns below close it through the
  // destructor.
  AllowedFile file(fd, std::move(canonical_path));
  struct stat info {};
  if (fstat(fd, &info) != 0) return Failure(system_error_text(errno));
  if (!S_ISREG(info.st_mode)) return Failure("not a regular file");
  // The size feeds only the reserve in read_text and the caller's length check; reading does not
  // stop at it.
  file.size_ = static_cast<std::uint64_t>(info.st_size);
  return file;
}

AllowedFile::AllowedFile(AllowedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      canonical_path_(std::move(other.canonical_path_)),
      size_(other.size_) {}

AllowedFile::~AllowedFile() {
  if (fd_ >= 0) close(fd_);
}

std::expected<std::string, ScriptError> AllowedFile::read_text() {
  const auto fail = [&](std::string_view reason) {
    return std::unexpected(invalid_path(
        fmt::format("failed to read file '{}': {}", path_text(canonical_path_), reason)));
  };
  std::string contents;
  // The loop reads until read returns 0, not up to size_, so a file that grew or shrank since
  // opening is read as it is now.
  contents.reserve(size_);
  char buffer[65536];
  for (;;) {
    const auto got = read(fd_, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      // A read interrupted by a signal is retried instead of failing the call.
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  if (!text::is_valid_utf8(contents)) return fail("stream did not contain valid UTF-8");
  return contents;
}

std::expected<AllowedFile, ScriptError> open_allowlisted(const AllowList& list,
                                                         std::string_view path) {
  auto canonical = canonicalize_entry(path);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  // The set holds canonical bytes, so any relative spelling or link of an allowed file matches,
  // and anything else is refused before it is opened.
  if (!list.allowed_paths.contains(*canonical)) {
    return std::unexpected(
        invalid_path(fmt::format("path '{}' is not in the allowlist", path_text(path))));
  }
  auto file = AllowedFile::open(*canonical);
  if (!file) {
    return std::unexpected(invalid_path(
        fmt::format("failed to read file '{}': {}", path_text(*canonical), file.error())));
  }
  return std::move(*file);
}

std::expected<std::string, ScriptError> read_allowlisted_text(const AllowList& list,
                                                              std::string_view path) {
  auto file = open_allowlisted(list, path);
  if (!file) return std::unexpected(std::move(file.error()));
  return file->read_text();
}

}  // namespace kelvo::mcp::process_files_with_script
