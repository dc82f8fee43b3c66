// Transcripts of the protocol test server over real pipes: input lines in, output lines,
// standard error and exit status out.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "server_process.hpp"
#include "session_lines.hpp"

namespace {

using kelvo::testing::ServerProcess;
using namespace kelvo::testing::session_lines;
using namespace std::chrono_literals;

// `value` is inserted as raw JSON. Comparison is byte for byte, so key order and compact form must
// match what the server writes.
std::string result(std::string_view id, std::string_view value) {
  return fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":{}}})", id, value);
}

// `message` is inserted as is, so callers pass it already escaped, as the invalid-type refusal
// does with `\"1\"`.
std::string error(std::string_view id, int code, std::string_view message) {
  return fmt::format(R"({{"jsonrpc":"2.0","id":{},"error":{{"code":{},"message":"{}"}}}})", id, code, message);
}

// `fmt` writes the bool as `true` or `false`, which is valid JSON.
std::string tool_result(std::string_view id, std::string_view text, bool is_error) {
  return result(id, fmt::format(R"({{"content":[{{"type":"text","text":"{}"}}],"isError":{}}})", text, is_error));
}

// Every line gets a line feed, including the last.
std::string lines(const std::vector<std::string>& each) {
  std::string joined;
  for (const std::string& line : each) joined += line + "\n";
  return joined;
}

struct Transcript {
  std::string name;
  std::string input;  // sent whole, then the input is closed
  // Expected standard output in order. An unterminated tail appears as a last entry, the way
  // `finish` reports it.
  std::vector<std::string> output;
  int exit_code;
  std::string error_output;
};

// Each transcript gets a fresh process, so no state carries over from one case to the next.
// `SCOPED_TRACE` labels failures with the case name, and `PROTOCOL_TEST_SERVER` names the
// executable.
void run_transcripts(const std::vector<Transcript>& transcripts) {
  for (const Transcript& transcript : transcripts) {
    SCOPED_TRACE(transcript.name);
    ServerProcess server(PROTOCOL_TEST_SERVER);
    // The whole input is written before anything is read, and `finish` then closes the input.
    server.send(transcript.input);
    const ServerProcess::Ending ending = server.finish();
    EXPECT_EQ(ending.lines, transcript.output);
    EXPECT_EQ(ending.exit_code, transcript.exit_code);
    EXPECT_EQ(ending.error_output, transcript.error_output);
  }
}

// Starts a server and completes the handshake; the input stays open.
void start_session(ServerProcess& server) {
  server.send(handshake);
  // `ASSERT_EQ` in a void helper only returns from this helper; the calling test keeps running.
  ASSERT_EQ(server.read_line(), handshake_answer);
}

// Closes the input: nothing more is written and the exit status is 0.
void expect_clean_end(ServerProcess& server, std::string_view error_output = "") {
  // `finish` closes the input first, so empty `lines` means nothing was written after the last
  // `read_line`.
  const ServerProcess::Ending ending = server.finish();
  EXPECT_TRUE(ending.lines.empty());
  EXPECT_EQ(ending.exit_code, 0);
  EXPECT_EQ(ending.error_output, error_output);
}

TEST(Handshake, Transcripts) {
  const std::string ping = request("2", "ping");
  const std::string pong = result("2", "{}");
  // A handshake that does not complete gives exit status 1 and one `Error: ` line. Input that ends
  // after the handshake gives 0 and an empty standard error.
  run_transcripts({
      {"version 2024-11-05 is echoed", lines({initialize("1", "2024-11-05"), initialized, ping}),
       {initialize_answer("1", "2024-11-05"), pong}, 0, ""},
      {"version 2025-03-26", lines({initialize("1", "2025-03-26"), initialized}), {handshake_answer}, 0, ""},
      {"later versions get 2025-03-26", lines({initialize("1", "2025-06-18"), initialized}),
       {initialize_answer("1", "2025-03-26")}, 0, ""},
      {"an empty version is echoed", lines({initialize("1", ""), initialized}), {initialize_answer("1", "")}, 0,
       ""},
      {"text id", lines({initialize(R"("init-\"1\"")", "2025-03-26"), initialized}),
       {initialize_answer(R"("init-\"1\"")", "2025-03-26")}, 0, ""},
      {"id 0", lines({initialize("0", "2024-11-05"), initialized}), {initialize_answer("0", "2024-11-05")}, 0, ""},
      {"a later initialize always gets 2025-03-26",
       lines({initialize("1", "2024-11-05"), initialized, initialize("2", "2024-11-05")}),
       {initialize_answer("1", "2024-11-05"), initialize_answer("2", "2025-03-26")}, 0, ""},
      {"CRLF line ends", initialize("1", "2025-03-26") + "\r\n" + initialized + "\r\n" + ping + "\r\n",
       {handshake_answer, pong}, 0, ""},
      {"a last line without line feed is read", handshake + ping, {handshake_answer, pong}, 0, ""},
      {"a stray line before initialize is skipped", lines({R"({"method":"unknown/thing"})", handshake + ping}),
       {handshake_answer, pong}, 0, ""},
      {"end of input before anything", "", {}, 1, "Error: connection closed: initialized request\n"},
      {"end of input after initialize", lines({initialize("1", "2025-03-26")}), {handshake_answer}, 1,
       "Error: connection closed: initialize notification\n"},
      {"an empty line before initialize ends the input", lines({"", handshake}), {}, 1,
       "Error: connection closed: initialized request\n"},
      {"garbage after initialize ends the input", lines({initialize("1", "2025-03-26"), "{oops", initialized}),
       {handshake_answer}, 1, "Error: connection closed: initialize notification\n"},
      {"ping first", lines({ping, handshake}), {}, 1, "Error: unexpected first message: " + ping + "\n"},
      {"tools/list first", lines({request("1", "tools/list"), handshake}), {}, 1,
       "Error: unexpected first message: " + request("1", "tools/list") + "\n"},
      {"initialized first", lines({initialized, handshake}), {}, 1,
       "Error: unexpected first message: " + initialized + "\n"},
      {"initialize without clientInfo",
       lines({request("1", "initialize", R"({"protocolVersion":"2025-03-26","capabilities":{}})"), initialized}), {},
       1,
       "Error: unexpected first message: " +
           request("1", "initialize", R"({"protocolVersion":"2025-03-26","capabilities":{}})") + "\n"},
      {"ping between the answer and initialized", lines({initialize("1", "2025-03-26"), ping, initialized}),
       {handshake_answer}, 1, "Error: unexpected second message: " + ping + "\n"},
      {"another notification instead of initialized",
       lines({initialize("1", "2025-03-26"), R"({"jsonrpc":"2.0","method":"notifications/cancelled"})"}),
       {handshake_answer}, 1,
       "Error: unexpected second message: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/cancelled\"}\n"},
  });
}

TEST(Handshake, NothingIsWrittenBeforeInitializeAndOnlyItsAnswerBeforeInitialized) {
  ServerProcess server(PROTOCOL_TEST_SERVER);
  // Silence can only be shown for a window: nothing arrives within 200 ms before `initialize` is
  // sent.
  EXPECT_FALSE(server.output_arrives(200ms));
  server.send_line(initialize("1", "2025-03-26"));
  EXPECT_EQ(server.read_line(), handshake_answer);
  // Between the answer and `initialized`, the server writes nothing.
  EXPECT_FALSE(server.output_arrives(200ms));
  server.send_line(initialized);
  server.send_line(request("2", "ping"));
  EXPECT_EQ(server.read_line(), result("2", "{}"));
  expect_clean_end(server);
}

TEST(Requests, FixedAnswersUnsupportedMethodsAndIds) {
  std::vector<std::string> input = {initialize("1", "2025-03-26"), initialized};
  std::vector<std::string> output = {handshake_answer};
  // Pushing each line and its answer together keeps `input` and `output` aligned in one long
  // transcript.
  const auto expect = [&](std::string line, std::string answer) {
    input.push_back(std::move(line));
    output.push_back(std::move(answer));
  };
  expect(request("2", "ping"), result("2", "{}"));
  expect(request("3", "completion/complete", R"({"ref":{"type":"ref/prompt","name":"x"},"argument":{"name":"a","value":"b"}})"),
         result("3", R"({"completion":{"values":[]}})"));
  expect(request("4", "prompts/list", R"({"cursor":"c"})"), result("4", R"({"prompts":[]})"));
  expect(request("5", "resources/list"), result("5", R"({"resources":[]})"));
  expect(request("6", "resources/templates/list"), result("6", R"({"resourceTemplates":[]})"));
  for (const char* method : {"logging/setLevel", "prompts/get", "resources/read", "resources/subscribe",
                             "resources/unsubscribe", "tasks/get", "tasks/list", "tasks/result", "tasks/cancel",
                             "roots/list", "sampling/createMessage", "unknown/method", "Ping",
                             "notifications/initialized"}) {
    // The method name itself is the message. `Ping` shows that names are case-sensitive, and
    // `notifications/initialized` sent with an id is a request, so it is refused like the rest.
    expect(request("7", method), error("7", -32601, method));
  }
  // `initialize` after the handshake is refused as well, here with incomplete params.
  expect(request("8", "initialize", R"({"protocolVersion":"2025-03-26"})"), error("8", -32601, "initialize"));
  // Ids come back exactly as they were sent.
  for (const char* id : {"0", "-5", R"("")", R"("a b")", "9007199254740993", "18446744073709551615"}) {
    // `9007199254740993` is 2^53 + 1 and `18446744073709551615` is 2^64 - 1. Both must come back
    // digit for digit, which passing them through a double would not keep.
    expect(request(id, "ping"), result(id, "{}"));
  }
  // Notifications and the client's responses change nothing; stray lines are passed over.
  input.insert(input.end(), {R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progress":1}})",
                             R"({"jsonrpc":"2.0","method":"some/notification"})",
                             R"({"jsonrpc":"2.0","id":9,"result":{}})",
                             R"({"jsonrpc":"2.0","id":9,"error":{"code":1,"message":"no"}})",
                             R"({"method":"unknown/thing"})", R"({"id":1,"method":"notifications/unknown"})",
                             initialized});
  // Answering this ping shows that none of the inserted lines, including a second `initialized`,
  // produced output or ended the session.
  expect(request("10", "ping"), result("10", "{}"));
  run_transcripts({{"requests after the handshake", lines(input), output, 0, ""}});
}

// After the handshake each of these lines ends the session with status 0 and no standard error,
// and the ping after it is never answered. Before the handshake, the same kind of ending gives
// status 1.
TEST(Requests, LinesThatEndTheInput) {
  const std::string ping = request("2", "ping");
  std::vector<Transcript> transcripts;
  // Includes 200 levels of nesting, which is beyond the limit of 128, and a lone invalid byte.
  const std::vector<std::string> endings = {"",
                                            "not json",
                                            R"([{"jsonrpc":"2.0","id":3,"method":"ping"}])",
                                            R"({"method":"tools/list"})",
                                            R"({"id":3,"method":"unknown/thing"})",
                                            std::string(200, '[') + std::string(200, ']'),
                                            "\xFF"};
  for (const std::string& ending : endings) {
    // `handshake` already ends in a line feed, so the ending line stands on a line of its own.
    transcripts.push_back({"ending line " + ending, lines({handshake + ending, ping}), {handshake_answer}, 0, ""});
  }
  run_transcripts(transcripts);
}

// Expected order is echo, fail, print, slow, throw. Registration order is echo, fail, slow, print,
// throw, so sorting by name is what moves print ahead of slow.
TEST(Requests, ToolsListIsSortedByName) {
  const std::string schema_text = R"({"type":"object","properties":{"text":{"type":"string"}}})";
  // `{0}` is reused for the identical echo and fail schemas.
  const std::string tools = fmt::format(
      R"({{"tools":[{{"name":"echo","description":"Test tool echo.","inputSchema":{0}}},)"
      R"({{"name":"fail","description":"Test tool fail.","inputSchema":{0}}},)"
      R"({{"name":"print","description":"Test tool print.","inputSchema":{{"type":"object","properties":{{}}}}}},)"
      R"({{"name":"slow","description":"Test tool slow.","inputSchema":{{"type":"object","properties":{{"ms":{{"type":"integer"}}}}}}}},)"
      R"({{"name":"throw","description":"Test tool throw.","inputSchema":{{"type":"object","properties":{{}}}}}}]}})",
      schema_text);
  // The cursor has no effect: both requests get the same full list.
  run_transcripts({{"tools/list with and without a cursor",
                    lines({handshake + request("2", "tools/list"), request("3", "tools/list", R"({"cursor":"x"})")}),
                    {handshake_answer, result("2", tools), result("3", tools)}, 0, ""}});
}

TEST(ToolCall, RefusalsComeBeforeAnyToolRuns) {
  // A tool call is refused with -32601 when `params` is not an object with a text `name` and, if
  // given, object `arguments`, or when `task` is not an object. A `task` object gives -32602 for a
  // known tool and -32603 for an unknown one. Tool names are case-sensitive, and null `arguments`
  // counts as a missing field.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", error("2", -32601, "tools/call")},
      {"[]", error("2", -32601, "tools/call")},
      {R"({"arguments":{}})", error("2", -32601, "tools/call")},
      {R"({"name":5})", error("2", -32601, "tools/call")},
      {R"({"name":"echo","arguments":[1]})", error("2", -32601, "tools/call")},
      {R"({"name":"nope","task":"later"})", error("2", -32601, "tools/call")},
      {R"({"name":"echo","task":{},"arguments":{"wrong":1}})",
       error("2", -32602, "Tool does not support task-based invocation")},
      {R"({"name":"nope","task":{},"arguments":{"wrong":1}})", error("2", -32603, "Task processing not implemented")},
      {R"({"name":"Echo","arguments":{"text":"x"}})", error("2", -32602, "tool not found")},
      {R"({"name":"echo"})", error("2", -32602, "failed to deserialize parameters: missing field `text`")},
      {R"({"name":"echo","arguments":null})",
       error("2", -32602, "failed to deserialize parameters: missing field `text`")},
      {R"({"name":"echo","arguments":{"foo":1}})",
       error("2", -32602, "failed to deserialize parameters: unknown field `foo`, expected `text`")},
      {R"({"name":"slow","arguments":{"ms":"1"}})",
       error("2", -32602, R"(failed to deserialize parameters: invalid type: \"1\", expected an integer)")},
  };
  std::vector<Transcript> transcripts;
  for (const auto& [params, answer] : cases) {
    // Each refusal is the only answer after the handshake, so no tool ran.
    transcripts.push_back({"params " + params, lines({handshake + tool_call("2", params)}), {handshake_answer, answer},
                           0, ""});
  }
  run_transcripts(transcripts);
}

TEST(ToolCall, ResultsCarryTheTextAndTheErrorFlag) {
  ServerProcess server(PROTOCOL_TEST_SERVER);
  start_session(server);
  // Extra keys such as `"task":null` and `_meta` are accepted, and the text id `"f"` comes back as
  // sent.
  server.send(lines({tool_call("2", R"({"name":"echo","arguments":{"text":"hello"},"task":null,"_meta":{}})"),
                     tool_call(R"("f")", R"({"name":"fail","arguments":{"text":"it broke"}})"),
                     tool_call("4", R"({"name":"throw"})")}));
  EXPECT_EQ(server.read_line(), tool_result("2", "hello", false));
  EXPECT_EQ(server.read_line(), tool_result(R"("f")", "it broke", true));
  // A throwing tool is answered as a failed call and the server goes on.
  EXPECT_EQ(server.read_line(), tool_result("4", "Tool failed unexpectedly: boom", true));
  // Answering ping after the throwing tool shows the session is still being served.
  server.send_line(request("5", "ping"));
  EXPECT_EQ(server.read_line(), result("5", "{}"));
  expect_clean_end(server);
}

TEST(ToolCall, PingIsAnsweredWhileToolsRunOneAfterAnotherInArrivalOrder) {
  ServerProcess server(PROTOCOL_TEST_SERVER);
  start_session(server);
  // If the second call started before the first ended, it would answer first.
  server.send(lines({tool_call("2", R"({"name":"slow","arguments":{"ms":400}})"),
                     tool_call("3", R"({"name":"slow","arguments":{"ms":50}})"), request("4", "ping"),
                     request("5", "tools/call", R"({"name":"nope"})")}));
  // Ping and the refusal of the unknown tool are answered before either slow call finishes, so
  // neither waits behind running tools.
  EXPECT_EQ(server.read_line(), result("4", "{}"));
  EXPECT_EQ(server.read_line(), error("5", -32602, "tool not found"));
  // The results follow arrival order. If both calls had overlapped, the slow tool's overlap check
  // would have turned one result into an error.
  EXPECT_EQ(server.read_line(), tool_result("2", "slept 400 ms", false));
  EXPECT_EQ(server.read_line(), tool_result("3", "slept 50 ms", false));
  expect_clean_end(server);
}

TEST(ToolCall, CancellationDoesNotStopTheCall) {
  ServerProcess server(PROTOCOL_TEST_SERVER);
  start_session(server);
  server.send(lines({tool_call("2", R"({"name":"slow","arguments":{"ms":200}})"),
                     R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}})",
                     request("3", "ping")}));
  // The cancellation does not stop the call: ping is answered while it runs, and the call still
  // returns its full result afterwards.
  EXPECT_EQ(server.read_line(), result("3", "{}"));
  EXPECT_EQ(server.read_line(), tool_result("2", "slept 200 ms", false));
  expect_clean_end(server);
}

TEST(ToolCall, PrintsOfAToolGoToStandardError) {
  ServerProcess server(PROTOCOL_TEST_SERVER);
  start_session(server);
  server.send_line(tool_call("2", R"({"name":"print"})"));
  EXPECT_EQ(server.read_line(), tool_result("2", "printed", false));
  // Both prints reach standard error in order, while standard output carries only the protocol
  // answer.
  expect_clean_end(server, "stray printf output\nstray stream output\n");
}

TEST(ToolCall, AnswersReadyAfterTheInputEndedAreDropped) {
  ServerProcess server(PROTOCOL_TEST_SERVER);
  start_session(server);
  server.send(lines({tool_call("2", R"({"name":"slow","arguments":{"ms":1000}})"),
                     tool_call("3", R"({"name":"echo","arguments":{"text":"queued"}})")}));
  // Silence for 100 ms shows the 1000 ms call is still running.
  ASSERT_FALSE(server.output_arrives(100ms));
  const auto start = std::chrono::steady_clock::now();
  // A clean end requires that neither answer is written after the input closes. The running call's
  // answer is dropped and the queued echo never starts.
  expect_clean_end(server);
  // The running call ends first; the queued one never starts.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(ClosedOutput, FailedInitializeAnswerIsATransportError) {
  ServerProcess server(PROTOCOL_TEST_SERVER);
  // Output is closed before anything is written, so the write of the `initialize` answer fails.
  server.close_output();
  server.send(handshake);
  const ServerProcess::Ending ending = server.finish();
  // The child starts with `SIGPIPE` at its default. Status 1 rather than 141 (128 plus 13) shows
  // the server survived the failed write and reported it.
  EXPECT_EQ(ending.exit_code, 1);
  EXPECT_EQ(ending.error_output, "Error: transport error: Broken pipe (sending initialize response)\n");
}

TEST(ClosedOutput, EndsTheSessionWhileTheInputStaysOpen) {
  // After the output is closed, the next answer write fails. `exit_code_within` leaves the input
  // open, so status 0 shows that the failed write alone ends the session.
  for (const std::string& line : {request("2", "ping"), tool_call("2", R"({"name":"echo","arguments":{"text":"x"}})")}) {
    SCOPED_TRACE(line);
    ServerProcess server(PROTOCOL_TEST_SERVER);
    start_session(server);
    server.close_output();
    server.send_line(line);
    EXPECT_EQ(server.exit_code_within(5s), 0);
  }
}

}  // namespace
