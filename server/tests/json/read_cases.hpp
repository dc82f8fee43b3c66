#pragma once

#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "lib/json/codec.hpp"

// Tables of reader cases: each input's message, or "ok" followed by the written copy.
namespace kelvo::json::testing {

template <typename T>
std::string read_then_write(std::string_view text) {
  auto read = from_json<T>(Value::parse(text));
  if (!read) return read.error();
  return "ok " + to_compact(to_json(*read));
}

struct ReadCase {
  std::string (*read)(std::string_view);
  std::string_view input;
  std::string expected;
};

inline void expect_cases(std::span<const ReadCase> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(c.read(c.input), c.expected) << c.input;
  }
}

}  // namespace kelvo::json::testing
