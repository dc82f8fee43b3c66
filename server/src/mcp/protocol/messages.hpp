#pragma once

#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace kelvo::mcp {

using Json = nlohmann::ordered_json;

// Every outgoing message is rendered here: compact JSON, invalid UTF-8 replaced.
std::string render_message(const Json& message);

// One JSON-RPC 2.0 message as read from the input.
struct Message {
  enum class Shape { request, notification, response, error };
  Shape shape;
  Json body;  // the whole object; "id" is an integer or a text wherever it is present

  std::string_view method() const;  // requests and notifications only
  const Json& id() const;           // requests, responses and errors only
  // The "params" member, or nullptr when it is absent.
  const Json* params() const;
};

// What one input line amounts to.
struct SkippedLine {};
struct EndOfInput {};
using LineReading = std::variant<Message, SkippedLine, EndOfInput>;

// Reads one line (line end already removed). A line that is no message is skipped when it
// looks like a stray notification, and ends the input otherwise.
LineReading read_line_message(std::string_view line);

// The protocol version answered to a client that asks for `client_version`.
std::string negotiate_protocol_version(std::string_view client_version);

// Whether `request` is an initialize request whose params carry what the handshake needs.
bool is_initialize_request(const Message& request);

// The initialize answer with the given "protocolVersion".
Json initialize_result(std::string_view protocol_version);

inline constexpr std::string_view server_protocol_version = "2025-03-26";

Json result_message(const Json& id, Json result);
Json error_message(const Json& id, int code, std::string_view text);

}  // namespace kelvo::mcp
