// A server with a few test tools, spoken to by the protocol tests over real pipes.
//   echo {"text"}  answers the text          fail {"text"}  fails with the text
//   slow {"ms"}    sleeps, then answers      print {}       prints to standard output
//   throw {}       throws an exception
// Exit status and the "Error: " line follow what the real program does.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "lib/text/line_breaks.hpp"
#include "mcp/protocol/server_session.hpp"

namespace {

using kelvo::Failure;
using kelvo::Outcome;
using kelvo::mcp::Json;
using kelvo::mcp::ToolBody;
using kelvo::mcp::ToolOutcome;

enum class FieldKind { none, text, integer };

// Reads the tool's single field, with messages in the style of the real tools' readers.
Outcome<Json> read_field(const Json& arguments, std::string_view field, FieldKind kind) {
  for (const auto& [key, value] : arguments.items()) {
    if (key != field) return Failure(fmt::format("unknown field `{}`, expected `{}`", key, field));
    const bool fits = kind == FieldKind::text ? value.is_string() : value.is_number_integer();
    if (!fits) {
      return Failure(fmt::format("invalid type: {}, expected {}", value.dump(),
                                 kind == FieldKind::text ? "a string" : "an integer"));
    }
    return value;
  }
  if (kind == FieldKind::none) return Json();
  return Failure(fmt::format("missing field `{}`", field));
}

std::atomic<int> bodies_running = 0;

ToolOutcome sleep_for(std::int64_t ms) {
  // Overlapping bodies would see each other here.
  const bool alone = ++bodies_running == 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  --bodies_running;
  if (!alone) return Failure("another tool call was running");
  return fmt::format("slept {} ms", ms);
}

ToolOutcome print_to_stdout() {
  std::printf("stray printf output\n");
  std::fflush(stdout);
  std::cout << "stray stream output" << std::endl;
  return "printed";
}

struct TestTool {
  const char* name;
  const char* field;
  FieldKind kind;
  ToolOutcome (*run)(const Json& value);
};

const TestTool test_tools[] = {
    {"echo", "text", FieldKind::text, [](const Json& v) -> ToolOutcome { return v.get<std::string>(); }},
    {"fail", "text", FieldKind::text, [](const Json& v) -> ToolOutcome { return Failure(v.get<std::string>()); }},
    {"slow", "ms", FieldKind::integer, [](const Json& v) { return sleep_for(v.get<std::int64_t>()); }},
    {"print", "", FieldKind::none, [](const Json&) { return print_to_stdout(); }},
    {"throw", "", FieldKind::none, [](const Json&) -> ToolOutcome { throw std::runtime_error("boom"); }},
};

kelvo::mcp::ToolRegistry make_registry() {
  kelvo::mcp::ToolRegistry registry;
  for (const TestTool& tool : test_tools) {
    Json properties = Json::object();
    if (tool.kind != FieldKind::none) {
      properties[tool.field] = {{"type", tool.kind == FieldKind::text ? "string" : "integer"}};
    }
    registry.add({
        .name = tool.name,
        .description = fmt::format("Test tool {}.", tool.name),
        .input_schema = std::make_shared<const Json>(Json{{"type", "object"}, {"properties", properties}}),
        .extract = [&tool](const Json& arguments) -> Outcome<ToolBody> {
          Outcome<Json> value = read_field(arguments, tool.field, tool.kind);
          if (!value) return Failure(value.error());
          return ToolBody([&tool, value = std::move(*value)] { return tool.run(value); });
        },
    });
  }
  return registry;
}

}  // namespace

int main() {
  const kelvo::mcp::ToolRegistry registry = make_registry();
  const Outcome<kelvo::mcp::StdioTransport> transport = kelvo::mcp::claim_standard_streams();
  const Outcome<void> served =
      transport ? kelvo::mcp::serve_session(registry, *transport) : Outcome<void>(Failure(transport.error()));
  if (!served) {
    std::fprintf(stderr, "Error: %s\n", kelvo::text::replace_line_breaks(served.error()).c_str());
    return 1;
  }
  return 0;
}
