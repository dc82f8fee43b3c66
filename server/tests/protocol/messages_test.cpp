/*
 * Tests the one-line message reader, protocol version negotiation and message rendering.
 * `read_line_message` returns one of three alternatives: a `Message` carrying a shape,
 * `SkippedLine`, or `EndOfInput`. `reading_of` folds all three into one `Reading` value, so each
 * table row is a single `EXPECT_EQ`. The tables fix the exact boundary between lines that are
 * passed over and lines that end the input.
 */
#include "mcp/protocol/messages.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using kelvo::mcp::EndOfInput;
using kelvo::mcp::Message;
using kelvo::mcp::SkippedLine;

enum class Reading { request, notification, response, error, skipped, ends };

// The two non-message alternatives are tested first, so `std::get<Message>` only runs when the
// variant holds a `Message`; on any other alternative it would throw `std::bad_variant_access`.
Reading reading_of(std::string_view line) {
  const kelvo::mcp::LineReading reading = kelvo::mcp::read_line_message(line);
  if (std::holds_alternative<SkippedLine>(reading)) return Reading::skipped;
  if (std::holds_alternative<EndOfInput>(reading)) return Reading::ends;
  switch (std::get<Message>(reading).shape) {
    case Message::Shape::request: return Reading::request;
    case Message::Shape::notification: return Reading::notification;
    case Message::Shape::response: return Reading::response;
    case Message::Shape::error: return Reading::error;
  }
  // Reached only if `shape` holds a value outside the four listed enumerators. Returning `ends`
  // makes any row that expects a message fail.
  return Reading::ends;
}

TEST(ReadLineMessage, ShapesSkipsAndEnds) {
  // An id turns a `notifications/...` method into a request. A line that is no message is skipped
  // or ends the input depending on its whole content. For example, `{"method":"unknown/thing"}` is
  // skipped, but adding `"id":1` or naming `tools/list` instead makes it end the input.
  const std::pair<std::string_view, Reading> cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", Reading::request},
      {R"({"jsonrpc":"2.0","id":"a","method":"anything","params":[1]})", Reading::request},
      {R"({"jsonrpc":"2.0","id":1,"method":"notifications/unknown"})", Reading::request},
      {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})", Reading::notification},
      {R"({"jsonrpc":"2.0","method":"unknown/thing"})", Reading::notification},
      {R"({"jsonrpc":"2.0","id":7,"result":{}})", Reading::response},
      {R"({"jsonrpc":"2.0","id":7,"error":{"code":-1,"message":"m"}})", Reading::error},
      // Lines that are no message but name a method nobody answers are passed over.
      {R"({"method":"unknown/thing"})", Reading::skipped},
      {R"({"jsonrpc":"1.0","method":"unknown/thing"})", Reading::skipped},
      {R"({"id":null,"method":"notifications/unknown"})", Reading::skipped},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"notifications/unknown"})", Reading::skipped},
      // Every other line that is no message ends the input.
      {R"({"method":"tools/list"})", Reading::ends},
      {R"({"method":"notifications/initialized"})", Reading::ends},
      {R"({"id":1,"method":"unknown/thing"})", Reading::ends},
      {R"({"id":1,"method":"notifications/cancelled"})", Reading::ends},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", Reading::ends},
      {R"({"jsonrpc":"2.0","id":true,"result":{}})", Reading::ends},
      {R"({"jsonrpc":"2.0","id":1})", Reading::ends},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":"x","message":"m"}})", Reading::ends},
      {R"({"jsonrpc":"2.0","method":5})", Reading::ends},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", Reading::ends},
      {"", Reading::ends},
      {"not json", Reading::ends},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"} {})", Reading::ends},
      {"\xEF\xBB\xBF{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}", Reading::ends},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"p\xC3\"}", Reading::ends},  // not UTF-8
  };
  // Streaming `line` into the failure message shows which row failed, since the loop alone would
  // not say.
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(reading_of(line), expected) << line;
  }
}

TEST(ReadLineMessage, NestingBeyondTheLimitEndsTheInputWithoutParsing) {
  const auto nested = [](int depth) {
    return R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
  };
  // The object holding the message is one level and the 127 arrays add the rest, making 128, which
  // is accepted. With 128 arrays the line has 129 levels and ends the input.
  EXPECT_EQ(reading_of(nested(127)), Reading::request);  // 128 levels with the message itself
  EXPECT_EQ(reading_of(nested(128)), Reading::ends);
  // A million levels still ends the input. The depth is counted before parsing, so such a line
  // never reaches the parser.
  EXPECT_EQ(reading_of(nested(1'000'000)), Reading::ends);
  // Brackets inside texts, escaped quotes included, do not count.
  const std::string in_text = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"t":"\")" +
                              std::string(500, '[') + R"("}})";
  // After `{"t":"` the text holds an escaped quote and then 500 `[`. If the escaped quote were
  // taken as the end of the text, those brackets would count and exceed 128.
  EXPECT_EQ(reading_of(in_text), Reading::request);
}

// Versions appear to be compared as text against `2025-03-26`. Those that sort at or below it are
// echoed, and those above it are capped. `2025-03-2` and `1.0` sort below, while `2025-03-26x` and
// `9` sort above, and an empty version is echoed.
TEST(NegotiateProtocolVersion, EarlierVersionsAreEchoedLaterOnesCapped) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"2024-11-05", "2024-11-05"}, {"2025-03-26", "2025-03-26"}, {"2025-06-18", "2025-03-26"},
      {"", ""},                     {"2025-03-2", "2025-03-2"},   {"2025-03-26x", "2025-03-26"},
      {"9", "2025-03-26"},          {"1.0", "1.0"},
  };
  for (const auto& [asked, answered] : cases) {
    EXPECT_EQ(kelvo::mcp::negotiate_protocol_version(asked), answered) << asked;
  }
}

TEST(RenderMessage, CompactWithInvalidUtf8Replaced) {
  // The literal is split after `\xFF` because a hex escape takes every following hex digit, and
  // `b` is one. The expected output is compact, has no spaces, keeps `id` 0 as a number, and turns
  // the single invalid byte into a three-byte replacement sequence.
  const kelvo::mcp::Json message = kelvo::mcp::result_message(0, {{"text", "a\xFF" "b"}, {"n", {1, 2}}});
  EXPECT_EQ(kelvo::mcp::render_message(message),
            "{\"jsonrpc\":\"2.0\",\"id\":0,\"result\":{\"text\":\"a\xEF\xBF\xBD" "b\",\"n\":[1,2]}}");
}

}  // namespace
