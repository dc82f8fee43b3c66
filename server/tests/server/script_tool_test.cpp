// process_files_with_script through the real MCP session: its executor thread, the route,
// the tool frame and the runner, over the in-memory backend.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lib/excel_mock/mock_excel_backend.hpp"
#include "mcp/protocol/server_session.hpp"
#include "server_test_support.hpp"

namespace kelvo::test {
namespace {

using namespace std::chrono_literals;

// A session serving `tools` on a thread of its own, spoken to over two pipes.
class PipedSession {
 public:
  // One pipe carries requests into the session and the other carries its answers back. The session
  // thread reads the first pipe and writes the second. tools is captured by reference, so the
  // registry must outlive this object.
  explicit PipedSession(const mcp::ToolRegistry& tools) {
    if (::pipe(to_server_) != 0 || ::pipe(from_server_) != 0) throw std::runtime_error("pipe failed");
    thread_ = std::thread([this, &tools] {
      served_ = mcp::serve_session(tools, {to_server_[0], from_server_[1]});
    });
  }

  // Closing the request write end gives the session end of file on its input. join then waits for
  // serve_session to return before its result is checked and the remaining three ends are closed.
  ~PipedSession() {
    ::close(to_server_[1]);
    thread_.join();
    EXPECT_TRUE(served_) << served_.error();
    for (int fd : {to_server_[0], from_server_[0], from_server_[1]}) ::close(fd);
  }

  PipedSession(const PipedSession&) = delete;
  PipedSession& operator=(const PipedSession&) = delete;

  // One JSON document per line; a write that takes fewer bytes than the line fails the test.
  void send_line(const Json& message) {
    const std::string line = message.dump() + "\n";
    ASSERT_EQ(::write(to_server_[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }

  // The next answer; null when none comes in time.
  Json read_answer(std::chrono::milliseconds timeout = 30s) {
    // Reads until a whole line is buffered, polling with only the time left, so the total wait
    // stays within timeout. Bytes after the newline stay in buffer_ for the next call. A poll
    // timeout or error, end of file and a read error all give null.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        Json answer = Json::parse(buffer_.substr(0, end));
        buffer_.erase(0, end + 1);
        return answer;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd readable{from_server_[0], POLLIN, 0};
      if (left <= 0ms || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return nullptr;
      char chunk[4096];
      const ssize_t got = ::read(from_server_[0], chunk, sizeof chunk);
      if (got <= 0) return nullptr;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // The answers to the next `count` requests, by id: answers may leave in another order.
  std::map<int, Json> read_answers(std::size_t count) {
    // Answers are keyed by id because they can arrive in any order. emplace keeps the first answer
    // for a repeated id, and the loop then waits for another.
    std::map<int, Json> answers;
    while (answers.size() < count) {
      Json answer = read_answer();
      if (answer.is_null()) {
        ADD_FAILURE() << "no answer in time after " << answers.size() << " of " << count;
        break;
      }
      answers.emplace(answer["id"].get<int>(), std::move(answer));
    }
    return answers;
  }

 private:
  int to_server_[2] = {-1, -1};
  int from_server_[2] = {-1, -1};
  std::string buffer_;
  std::thread thread_;
  // Written by the session thread and read only after join.
  Outcome<void> served_;
};

Json request(int id, std::string_view method, Json params) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

// A process_files_with_script call with no files, session session-1 and workbook Book1.xlsx.
Json script_call(int id, std::string_view script) {
  return request(id, "tools/call",
                 {{"name", "process_files_with_script"},
                  {"arguments", {{"files", Json::array()}, {"script", script}, {"session_id", "session-1"},
                                 {"workbook_id", "Book1.xlsx"}}}});
}

// The expected tools/call result: a single text content item and the isError flag.
Json tool_result(int id, std::string_view text, bool is_error) {
  return Json{{"jsonrpc", "2.0"},
              {"id", id},
              {"result", {{"content", {{{"type", "text"}, {"text", text}}}}, {"isError", is_error}}}};
}

// Scripts that would never end or would take the process down end as script_error; pings are
// answered while they run, and every next call is answered as usual.
TEST(ScriptTool, RunawayScriptsEndAsScriptErrorAndTheServerAnswersTheNextCall) {
  // Same limits as limits_ in script_test_support.hpp: 32 MiB of heap and 300 ms of execution, the
  // values the expected error texts quote.
  const ServerOver server([] { return std::make_unique<MockExcelBackend>(); },
                          {.heap_bytes = std::size_t{32} << 20, .time_limit = 300ms});
  PipedSession session(server.server.tool_router());
  // Initialize and the initialized notification come first. new_excel_session then creates
  // session-1, the session script_call names.
  session.send_line(request(1, "initialize",
                            {{"protocolVersion", "2025-03-26"},
                             {"capabilities", Json::object()},
                             {"clientInfo", {{"name", "client"}, {"version", "1.0"}}}}));
  ASSERT_EQ(session.read_answer()["id"], 1);
  session.send_line(Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
  session.send_line(request(2, "tools/call", {{"name", "new_excel_session"}}));
  ASSERT_EQ(session.read_answers(1)[2], tool_result(2, "Created new Excel session 'session-1'", false));

  const struct {
    std::string_view script;
    std::string_view error;
  } runaways[] = {
      {"while (true) {}", "script_error: script exceeded the time limit of 0.3 seconds of JavaScript execution"},
      {"const hoard = [];\nwhile (true) hoard.push(new Array(100000).fill(1.5));",
       "script_error: script exceeded the memory limit of 32 MiB"},
  };
  int id = 10;
  for (const auto& runaway : runaways) {
    SCOPED_TRACE(runaway.script);
    // Each round takes three fresh ids, 11 to 13 and then 14 to 16, so answers from two rounds
    // cannot be confused.
    const int call = ++id;
    const int ping = ++id;
    const int next = ++id;
    // All three requests are written before any answer is read, so the ping and the next call
    // arrive while the runaway script still runs.
    session.send_line(script_call(call, runaway.script));
    session.send_line(request(ping, "ping", Json::object()));
    session.send_line(script_call(next, "return 'after';"));
    std::map<int, Json> answers = session.read_answers(3);
    EXPECT_EQ(answers[call], tool_result(call, runaway.error, true));
    EXPECT_EQ(answers[ping], (Json{{"jsonrpc", "2.0"}, {"id", ping}, {"result", Json::object()}}));
    EXPECT_EQ(answers[next], tool_result(next, "\"after\"", false));

    // Each runaway call leaves exactly one report. Its message equals the tool error, and its
    // tool_params show script and workbook_id as "[REDACTED]" while files and session_id stay
    // readable.
    const std::vector<CrashEvent> events = server.reporter->taken_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, runaway.error);
    EXPECT_EQ(json::to_compact(events[0].extras["tool_params"]),
              R"({"files":[],"script":"[REDACTED]","session_id":"session-1","workbook_id":"[REDACTED]"})");
  }
  // Endless recursion stops at the engine's stack limit, well inside the executor's stack.
  session.send_line(script_call(30, "const down = n => down(n + 1) + 1;\nreturn down(0);"));
  // Only the start of the text is compared, since more text may follow the RangeError message.
  const Json recursion = session.read_answers(1)[30];
  EXPECT_EQ(recursion["result"]["isError"], true);
  EXPECT_TRUE(recursion["result"]["content"][0]["text"].get<std::string>().starts_with(
      "script_error: RangeError: Maximum call stack size exceeded"))
      << recursion.dump();
}

}  // namespace
}  // namespace kelvo::test
