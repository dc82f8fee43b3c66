/*
 * Answers each request that arrives after the handshake, either with a finished JSON-RPC message
 * or with an AcceptedToolCall for the executor. answer_request dispatches on the method name.
 * tools/call goes through answer_tools_call, which checks params, name, arguments and task before
 * asking the tool's extract for a body. tools/list and initialize build their results from the
 * registry and the message helpers. A fixed table answers five methods with constant results, and
 * any other method gets method_not_found. tool_result_message later wraps a body's outcome as a
 * single text content item.
 */
#include "mcp/protocol/request_handling.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

namespace kelvo::mcp {

namespace {

// JSON-RPC 2.0 codes; an unknown method is answered with the method name itself as the error text.
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;
constexpr int internal_error = -32603;

// Methods whose answer never depends on the request.
struct FixedAnswer {
  std::string_view method;
  std::string_view result;
};
// Each result text is parsed again on every matching request, so it must stay valid JSON, because
// Json::parse throws on anything else.
constexpr std::array<FixedAnswer, 5> fixed_answers = {{
    {"ping", "{}"},
    {"completion/complete", R"({"completion":{"values":[]}})"},
    {"prompts/list", R"({"prompts":[]})"},
    {"resources/list", R"({"resources":[]})"},
    {"resources/templates/list", R"({"resourceTemplates":[]})"},
}};

// A member that may be absent or null counts as absent; any other value must be an object.
const Json* optional_object(const Json& params, std::string_view key, bool& readable) {
  const auto found = params.find(key);
  if (found == params.end() || found->is_null()) return nullptr;
  // The flag is only ever set to false, so several checks can share it and be tested once; a
  // non-object member is still returned.
  if (!found->is_object()) readable = false;
  return &*found;
}

RequestHandling answer_tools_call(const ToolRegistry& tools, const Message& request) {
  const Json& id = request.id();
  const Json* params = request.params();
  // Unreadable params make the request one of an unsupported method.
  const Json unreadable = error_message(id, method_not_found, "tools/call");
  if (params == nullptr || !params->is_object()) return unreadable;
  const auto name = params->find("name");
  // A missing or non-string name marks the call unreadable, but arguments and task are still
  // examined; every failure gives the same answer.
  bool readable = name != params->end() && name->is_string();
  const Json* arguments = optional_object(*params, "arguments", readable);
  const Json* task = optional_object(*params, "task", readable);
  if (!readable) return unreadable;

  // Reached only when `readable` holds, so name is known to be a string here.
  const ToolRoute* route = tools.find(name->get_ref<const std::string&>());
  // A task outranks an unknown name: {"name":"x","task":{}} with x unregistered gives
  // internal_error, and with x registered gives invalid_params.
  if (task != nullptr) {
    return route != nullptr
               ? error_message(id, invalid_params, "Tool does not support task-based invocation")
               : error_message(id, internal_error, "Task processing not implemented");
  }
  if (route == nullptr) return error_message(id, invalid_params, "tool not found");
  // Absent or null arguments reach extract as an empty object.
  Outcome<ToolBody> body = route->extract(arguments != nullptr ? *arguments : Json::object());
  if (!body) {
    return error_message(id, invalid_params, fmt::format("failed to deserialize parameters: {}", body.error()));
  }
  // The body has not run yet; it runs only when the executor takes it.
  return AcceptedToolCall{id, std::move(*body)};
}

}  // namespace

RequestHandling answer_request(const ToolRegistry& tools, const Message& request) {
  const std::string_view method = request.method();
  const Json& id = request.id();
  // tools/call is tested first; an "initialize" that fails is_initialize_request falls through to
  // method_not_found.
  if (method == "tools/call") return answer_tools_call(tools, request);
  if (method == "tools/list") return result_message(id, tools.tool_list());
  if (method == "initialize" && is_initialize_request(request)) {
    // The server's own version is answered here, without negotiation.
    return result_message(id, initialize_result(server_protocol_version));
  }
  for (const FixedAnswer& fixed : fixed_answers) {
    if (method == fixed.method) return result_message(id, Json::parse(fixed.result));
  }
  return error_message(id, method_not_found, method);
}

Json tool_result_message(const Json& id, const ToolOutcome& outcome) {
  // A failure's text becomes the content with isError true: Failure("boom") gives
  // {"content":[{"type":"text","text":"boom"}],"isError":true}.
  const std::string& text = outcome ? *outcome : outcome.error();
  return result_message(id, Json{{"content", Json::array({Json{{"type", "text"}, {"text", text}}})},
                                 {"isError", !outcome.has_value()}});
}

}  // namespace kelvo::mcp
