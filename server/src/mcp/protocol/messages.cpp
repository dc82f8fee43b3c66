/*
 * Turns one input line into a JSON-RPC message, a line to skip, or end of input, and builds the
 * server's replies. Each line is checked for a byte-order mark and for nesting depth before it is
 * parsed without exceptions. It is then classified as request, notification, response or error. A
 * line that fits no shape but names a method nobody answers is skipped; anything else ends the
 * input. The remaining helpers validate an initialize request and build the initialize result and
 * reply envelopes.
 */
#include "mcp/protocol/messages.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "lib/json/compact_writer.hpp"

namespace kelvo::mcp {

namespace {

// Methods the transport knows; they decide which stray lines may be skipped.
constexpr std::array<std::string_view, 15> request_methods = {
    "ping",
    "initialize",
    "tools/call",
    "tools/list",
    "roots/list",
    "prompts/get",
    "prompts/list",
    "resources/list",
    "resources/read",
    "resources/subscribe",
    "resources/unsubscribe",
    "resources/templates/list",
    "logging/setLevel",
    "completion/complete",
    "sampling/createMessage",
};
// Known notifications; a method outside this list and request_methods marks a stray line as
// skippable.
constexpr std::array<std::string_view, 9> notification_methods = {
    "notifications/initialized",
    "notifications/cancelled",
    "notifications/progress",
    "notifications/message",
    "notifications/resources/updated",
    "notifications/resources/list_changed",
    "notifications/prompts/list_changed",
    "notifications/tools/list_changed",
    "notifications/roots/list_changed",
};

// Plain linear search, enough for these short fixed lists.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// Deeper nesting is refused before parsing: real messages nest a few levels, and nothing
// that walks a parsed value afterwards can then run out of stack.
constexpr int max_nesting = 128;

// Counts brackets outside string literals, treating a backslash as escaping the next character. So
// {"a":"[[["} has depth 1 and {"a":"\"["} also stays at depth 1. The parser still decides whether
// the line is valid JSON.
bool nesting_within_limit(std::string_view line) {
  int depth = 0;
  bool in_text = false;
  bool escaped = false;
  for (const char c : line) {
    if (in_text) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_text = false;
      }
    } else if (c == '"') {
      in_text = true;
    } else if (c == '{' || c == '[') {
      if (++depth > max_nesting) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

const Json* member(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

bool is_text(const Json* value) { return value != nullptr && value->is_string(); }

// Only integer or string ids are accepted; a null or fractional id makes the line no message.
bool valid_id(const Json* id) {
  return id != nullptr && (id->is_number_integer() || id->is_string());
}

// A string method decides between request and notification, and an id that is present must be
// valid. Otherwise a valid id plus any result, even null, is a response. An error needs an object
// with a string message and an integer code.
std::optional<Message::Shape> message_shape(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* version = member(value, "jsonrpc");
  if (!is_text(version) || *version != "2.0") return std::nullopt;
  const Json* id = member(value, "id");
  if (is_text(member(value, "method"))) {
    if (id == nullptr) return Message::Shape::notification;
    return valid_id(id) ? std::optional(Message::Shape::request) : std::nullopt;
  }
  if (!valid_id(id)) return std::nullopt;
  if (member(value, "result") != nullptr) return Message::Shape::response;
  const Json* error = member(value, "error");
  if (error != nullptr && error->is_object() && is_text(member(*error, "message"))) {
    const Json* code = member(*error, "code");
    if (code != nullptr && code->is_number_integer()) return Message::Shape::error;
  }
  return std::nullopt;
}

// A line that is no message but names a method no one would answer is passed over.
bool skippable(const Json& value) {
  // Without an id, only names unknown to both lists are skipped: {"method":"foo/bar"} is passed
  // over, but {"method":"ping"} without jsonrpc ends input. With an id, only unknown
  // "notifications/" names are skipped.
  if (!value.is_object()) return false;
  const Json* method_value = member(value, "method");
  if (!is_text(method_value)) return false;
  const std::string& method = method_value->get_ref<const std::string&>();
  if (member(value, "id") == nullptr) {
    return !listed(request_methods, method) && !listed(notification_methods, method);
  }
  return method.starts_with("notifications/") && !listed(notification_methods, method);
}

// A null member counts as absent, so {"title": null} passes.
bool optional_member_is(const Json& object, std::string_view key, bool (Json::*is_kind)() const noexcept) {
  const Json* value = member(object, key);
  return value == nullptr || value->is_null() || (value->*is_kind)();
}

}  // namespace

std::string render_message(const Json& message) { return json::to_compact(message); }

// Meaningful only for request and notification shapes, whose method message_shape has confirmed to
// be a string.
std::string_view Message::method() const { return body["method"].get_ref<const std::string&>(); }

// Meaningful only for shapes that carry an id.
const Json& Message::id() const { return body["id"]; }

const Json* Message::params() const { return member(body, "params"); }

// Any line that is neither a message nor skippable ends the input rather than being answered.
LineReading read_line_message(std::string_view line) {
  // A byte-order mark is no part of JSON text (the parser would pass over it).
  if (line.starts_with("\xEF\xBB\xBF") || !nesting_within_limit(line)) return EndOfInput{};
  // allow_exceptions is false, so bad JSON yields a discarded value instead of throwing.
  Json value = Json::parse(line, nullptr, false);
  if (value.is_discarded()) return EndOfInput{};
  if (const auto shape = message_shape(value)) return Message{*shape, std::move(value)};
  if (skippable(value)) return SkippedLine{};
  return EndOfInput{};
}

std::string negotiate_protocol_version(std::string_view client_version) {
  // Versions are compared as plain strings and the smaller one is chosen, so a client older than
  // the server gets its own version back.
  return std::string(client_version < server_protocol_version ? client_version : server_protocol_version);
}

// Requires a string protocolVersion, object capabilities and a clientInfo with string name and
// version. The optional members may be absent or null, but if present they must have the listed
// kinds.
bool is_initialize_request(const Message& request) {
  if (request.shape != Message::Shape::request || request.method() != "initialize") return false;
  const Json* params = request.params();
  if (params == nullptr || !params->is_object()) return false;
  const Json* capabilities = member(*params, "capabilities");
  const Json* client = member(*params, "clientInfo");
  if (!is_text(member(*params, "protocolVersion")) || capabilities == nullptr ||
      !capabilities->is_object() || client == nullptr || !client->is_object()) {
    return false;
  }
  return is_text(member(*client, "name")) && is_text(member(*client, "version")) &&
         optional_member_is(*client, "title", &Json::is_string) &&
         optional_member_is(*client, "description", &Json::is_string) &&
         optional_member_is(*client, "websiteUrl", &Json::is_string) &&
         optional_member_is(*client, "icons", &Json::is_array) &&
         optional_member_is(*params, "_meta", &Json::is_object);
}

Json initialize_result(std::string_view protocol_version) {
  // A fixed description of this server; the only capability offered is tools.
  return Json{
      {"protocolVersion", protocol_version},
      {"capabilities", {{"tools", Json::object()}}},
      {"serverInfo",
       {{"name", "kelvo"},
        {"title", "Kelvo Excel MCP Server"},
        {"version", "0.1.0"},
        {"description", "MCP tools for controlling Excel sessions and workbooks."}}},
      {"instructions",
       "Provides Excel automation tools: list sessions, create sessions/workbooks, open files, and edit "
       "workbooks."},
  };
}

Json result_message(const Json& id, Json result) {
  // The id is echoed exactly as the request sent it, string or integer.
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

Json error_message(const Json& id, int code, std::string_view text) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}};
}

}  // namespace kelvo::mcp
