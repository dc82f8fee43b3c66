// The crash-report client: endpoint texts, the envelope, and delivery from a running server to
// a listener on 127.0.0.1.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/crash_report/envelope.hpp"
#include "mcp/crash_report/report_client.hpp"
#include "mcp/crash_report/report_endpoint.hpp"
#include "protocol/server_process.hpp"
#include "protocol/session_lines.hpp"
#include "report_listener.hpp"

namespace {

using kelvo::mcp::crash_report::ReportEndpoint;
using kelvo::testing::ReportListener;
using kelvo::testing::ServerProcess;
using Json = nlohmann::ordered_json;
using namespace kelvo::testing::session_lines;
using namespace std::chrono_literals;

constexpr std::string_view key = "0123456789abcdef0123456789ABCDEF";

TEST(ReportEndpoint, Texts) {
  // The project number is the last path segment, and any path before it is kept: "/prefix/path/7"
  // becomes "/prefix/path/api/7/envelope/", and "/42" becomes "/api/42/envelope/".
  const std::string dsn = fmt::format("https://{}@reports.example.org/42", key);
  const std::string with_port = fmt::format("http://{}@127.0.0.1:8080/prefix/path/7", key);
  EXPECT_EQ(kelvo::mcp::crash_report::parse_report_endpoint(dsn),
            (ReportEndpoint{dsn, std::string(key), "https://reports.example.org/api/42/envelope/"}));
  EXPECT_EQ(kelvo::mcp::crash_report::parse_report_endpoint(with_port),
            (ReportEndpoint{with_port, std::string(key), "http://127.0.0.1:8080/prefix/path/api/7/envelope/"}));

  // Each refused text is paired with the reason that must appear after the text in the failure
  // message.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"reports.example.org/42", "no scheme"},
      {fmt::format("ftp://{}@host/42", key), "the scheme must be https or http"},
      {"https://host/42", "no public key"},
      {"https://0123@host/42", "the public key must be 32 hexadecimal characters"},
      {"https://0123456789abcdef0123456789abcdeg@host/42", "the public key must be 32 hexadecimal characters"},
      {fmt::format("https://{}@host", key), "no project"},
      {fmt::format("https://{}@/42", key), "no host"},
      {fmt::format("https://{}@host/", key), "the project must be a number"},
      {fmt::format("https://{}@host/4x", key), "the project must be a number"},
  };
  for (const auto& [text, why] : refused) {
    EXPECT_EQ(kelvo::mcp::crash_report::parse_report_endpoint(text),
              kelvo::Failure(fmt::format("Invalid crash-report endpoint '{}': {}", text, why)));
  }
  // An empty or unusable endpoint leaves no client active.
  EXPECT_EQ(kelvo::mcp::crash_report::start_report_client(""), nullptr);
  // A text the parser refuses, here one without a public key, also yields no client.
  EXPECT_EQ(kelvo::mcp::crash_report::start_report_client("https://host/42"), nullptr);
}

TEST(Envelope, GoldenText) {
  // The error text holds a quote, a newline and the invalid UTF-8 byte 0xff, so escaping and byte
  // replacement can be checked.
  const kelvo::mcp::crash_report::CrashEvent event = kelvo::mcp::crash_report::tool_failure_event(
      "list_sheets", Json{{"session_id", "session-1"}, {"workbook_name", "[REDACTED]"}},
      "Workbook 'a\"b' not found\n\xff");
  const auto time = std::chrono::system_clock::time_point(1715000000123ms);
  // In the expected payload the quote and newline are JSON-escaped, and 0xff is replaced by the
  // three bytes of U+FFFD.
  const std::string payload =
      R"({"event_id":"00112233445566778899aabbccddeeff","timestamp":"2024-05-06T12:53:20.123Z","platform":"native","level":"error",)"
      R"("message":{"formatted":"Workbook 'a\"b' not found\n)"
      "\xef\xbf\xbd"
      R"("},"tags":{"mcp.server":"kelvo","mcp.tool_name":"list_sheets"},)"
      R"("extra":{"tool_name":"list_sheets","tool_params":{"session_id":"session-1","workbook_name":"[REDACTED]"},)"
      R"("tool_error_message":"Workbook 'a\"b' not found\n)"
      "\xef\xbf\xbd"
      R"("}})";
  // The envelope is three newline-terminated lines: a header with event_id, dsn and sent_at, an
  // item header whose length is the payload's byte count, and the payload. sent_at equals the
  // event timestamp because both come from the given time.
  EXPECT_EQ(kelvo::mcp::crash_report::render_envelope(event, "https://k@h/1", "00112233445566778899aabbccddeeff", time),
            R"({"event_id":"00112233445566778899aabbccddeeff","dsn":"https://k@h/1","sent_at":"2024-05-06T12:53:20.123Z"})"
            "\n" +
                fmt::format(R"({{"type":"event","length":{}}})", payload.size()) + "\n" + payload + "\n");
  const std::string id = kelvo::mcp::crash_report::new_event_id();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Two consecutive ids must differ, so ids are not fixed or reused.
  EXPECT_NE(id, kelvo::mcp::crash_report::new_event_id());
}

// The workbook name is sent in clear so that the report can be checked to carry only "[REDACTED]"
// in its place.
const std::string failing_call =
    tool_call("3", R"({"name":"list_sheets","arguments":{"session_id":"session-9","workbook_name":"Secret.xlsx"}})");
const std::string failing_answer =
    R"j({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"Unknown Excel session id 'session-9' (0x80004005)"}],"isError":true}})j";

// Handshake, one successful and one failing call, each answered.
void run_calls(ServerProcess& server) {
  server.send(handshake);
  ASSERT_EQ(server.read_line(), handshake_answer);
  // Only the answer's presence is checked; this call succeeds, so it must not produce a report.
  server.send_line(tool_call("2", R"({"name":"list_excel_sessions"})"));
  ASSERT_TRUE(server.read_line().has_value());
  server.send_line(failing_call);
  ASSERT_EQ(server.read_line(), failing_answer);
}

TEST(ReportDelivery, OneReportPerFailedCall) {
  ReportListener listener(ReportListener::Mode::answer);
  ServerProcess server(STARTUP_TEST_SERVER, {"report-to", listener.endpoint()});
  run_calls(server);
  const ServerProcess::Ending ending = server.finish();
  EXPECT_EQ(ending.exit_code, 0);
  EXPECT_EQ(ending.error_output, "") << "nothing of the answer may be printed";

  // Queued reports are delivered before the server exits.
  const std::vector<kelvo::testing::ReceivedRequest> received = listener.requests(1, 0ms);
  // A zero timeout means no waiting, so the report must already have arrived by the time finish()
  // returned.
  ASSERT_EQ(received.size(), 1u);
  const std::string& head = received[0].head;
  EXPECT_TRUE(head.starts_with("POST /api/7/envelope/ HTTP/1.1\r\n")) << head;
  EXPECT_NE(head.find(fmt::format("sentry_key={}", ReportListener::public_key)), std::string::npos) << head;

  const std::string& body = received[0].body;
  std::vector<std::string> lines;
  // Splits on '\n' and drops any text after the last newline; because the envelope ends with a
  // newline, exactly three lines result.
  for (std::size_t start = 0, end; (end = body.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(body.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 3u) << body;
  const Json header = Json::parse(lines[0]);
  const Json item = Json::parse(lines[1]);
  const Json event = Json::parse(lines[2]);
  EXPECT_EQ(header["dsn"], listener.endpoint());
  EXPECT_EQ(header["event_id"], event["event_id"]);
  // The item length must equal the byte size of the event line as sent.
  EXPECT_EQ(item, (Json{{"type", "event"}, {"length", lines[2].size()}}));

  std::vector<std::string> keys;
  // Json is ordered_json, which keeps insertion order, so this list is the field order of the
  // received text.
  for (const auto& [name, value] : event.items()) keys.push_back(name);
  EXPECT_EQ(keys, (std::vector<std::string>{"event_id", "timestamp", "platform", "level", "message", "tags", "extra"}))
      << "an event carries nothing about the machine or the user";
  const std::string error = "Unknown Excel session id 'session-9' (0x80004005)";
  EXPECT_EQ(event["level"], "error");
  EXPECT_EQ(event["message"], (Json{{"formatted", error}}));
  EXPECT_EQ(event["tags"], (Json{{"mcp.server", "kelvo"}, {"mcp.tool_name", "list_sheets"}}));
  EXPECT_EQ(event["extra"], (Json{{"tool_name", "list_sheets"},
                                  {"tool_params", {{"session_id", "session-9"}, {"workbook_name", "[REDACTED]"}}},
                                  {"tool_error_message", error}}));
  // The clear workbook name from the call must not appear anywhere in the body.
  EXPECT_EQ(body.find("Secret.xlsx"), std::string::npos);
  // The zeroed buffer and the size minus one keep the name NUL-terminated even if it is truncated.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(body.find(fmt::format("\"{}\"", host)), std::string::npos);
}

TEST(ReportDelivery, AnUnansweredReportHoldsShutdownForTwoSeconds) {
  ReportListener listener(ReportListener::Mode::never_answer);
  ServerProcess server(STARTUP_TEST_SERVER, {"report-to", listener.endpoint()});
  run_calls(server);
  // Waits up to five seconds for the report to arrive, so that timing starts only once the client
  // is blocked waiting for an answer.
  ASSERT_EQ(listener.requests(1, 5s).size(), 1u);
  const auto closed = std::chrono::steady_clock::now();
  const ServerProcess::Ending ending = server.finish();
  const auto took = std::chrono::steady_clock::now() - closed;
  EXPECT_EQ(ending.exit_code, 0);
  EXPECT_EQ(ending.error_output, "");
  // The bounds allow scheduling slack around the two-second hold.
  EXPECT_GE(took, 1900ms);
  EXPECT_LE(took, 2600ms);
}

}  // namespace
