#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace kelvo::test {

// A fresh folder of one test's own under the system's temporary folder (its canonical path),
// removed with everything in it at the end, so that parallel runs never share a file.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "kelvo-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / fmt_pattern(prefix)).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
    path_ = std::filesystem::canonical(pattern);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  static std::string fmt_pattern(std::string_view prefix) { return std::string(prefix) + "-XXXXXX"; }

  std::filesystem::path path_;
};

}  // namespace kelvo::test
