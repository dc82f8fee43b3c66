#include "mcp/protocol/server_session.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "mcp/protocol/line_io.hpp"
#include "mcp/protocol/messages.hpp"
#include "mcp/protocol/request_handling.hpp"

namespace kelvo::mcp {

void ToolRegistry::add(ToolRoute route) {
  std::string name = route.name;
  routes_.insert_or_assign(std::move(name), std::move(route));
}

const ToolRoute* ToolRegistry::find(std::string_view name) const {
  const auto found = routes_.find(name);
  return found == routes_.end() ? nullptr : &found->second;
}

Json ToolRegistry::tool_list() const {
  Json records = Json::array();
  // The map keeps its names in byte order already.
  for (const auto& [name, route] : routes_) {
    records.push_back(Json{{"name", name}, {"description", route.description}, {"inputSchema", *route.input_schema}});
  }
  return Json{{"tools", std::move(records)}};
}

Outcome<StdioTransport> claim_standard_streams() {
  std::signal(SIGPIPE, SIG_IGN);
  const int output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (output < 0) {
    return Failure(fmt::format("Failed to duplicate standard output: {}", std::generic_category().message(errno)));
  }
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    return Failure(
        fmt::format("Failed to point standard output at standard error: {}", std::generic_category().message(errno)));
  }
  return StdioTransport{STDIN_FILENO, output};
}

namespace {

// Runs accepted tool calls one after another, in the order they arrived, on a thread of its
// own with a stack large enough for the script engine.
class ToolExecutor {
 public:
  explicit ToolExecutor(LineWriter& writer) : writer_(writer) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_size);
    started_ = pthread_create(&thread_, &attributes, &ToolExecutor::thread_main, this) == 0;
    pthread_attr_destroy(&attributes);
  }

  // Calls that have not started are dropped; the running one ends first.
  ~ToolExecutor() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
      queue_.clear();
    }
    ready_.notify_one();
    if (started_) pthread_join(thread_, nullptr);
  }

  ToolExecutor(const ToolExecutor&) = delete;
  ToolExecutor& operator=(const ToolExecutor&) = delete;

  // Without its own thread (it could not be started) the call runs here and now.
  void submit(AcceptedToolCall call) {
    if (!started_) return answer(call);
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(call));
    }
    ready_.notify_one();
  }

 private:
  static constexpr std::size_t stack_size = 8 * 1024 * 1024;

  static void* thread_main(void* self) {
    static_cast<ToolExecutor*>(self)->run();
    return nullptr;
  }

  void run() {
    for (;;) {
      AcceptedToolCall call;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return ending_ || !queue_.empty(); });
        if (queue_.empty()) return;
        call = std::move(queue_.front());
        queue_.pop_front();
      }
      answer(call);
    }
  }

  void answer(AcceptedToolCall& call) {
    const ToolOutcome outcome = run_body(call.body);
    // After the end of the session the writer drops the answer.
    (void)writer_.write_line(render_message(tool_result_message(call.id, outcome)));
  }

  ToolOutcome run_body(ToolBody& body) {
    // A throwing body is a fault of that tool; it must not take the server down.
    try {
      return body();
    } catch (const std::exception& error) {
      return Failure(fmt::format("Tool failed unexpectedly: {}", error.what()));
    }
  }

  LineWriter& writer_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<AcceptedToolCall> queue_;
  bool ending_ = false;
  pthread_t thread_{};
  bool started_ = false;
};

// The next message, past skipped lines; nothing once the input has ended.
std::optional<Message> next_message(LineReader& reader) {
  while (const auto line = reader.next_line()) {
    LineReading reading = read_line_message(*line);
    if (auto* message = std::get_if<Message>(&reading)) return std::move(*message);
    if (std::holds_alternative<EndOfInput>(reading)) return std::nullopt;
  }
  return std::nullopt;
}

Outcome<void> run_handshake(LineReader& reader, LineWriter& writer) {
  std::optional<Message> first = next_message(reader);
  if (!first) return Failure("connection closed: initialized request");
  if (!is_initialize_request(*first)) {
    return Failure(fmt::format("unexpected first message: {}", render_message(first->body)));
  }
  Json result = initialize_result(
      negotiate_protocol_version((*first->params())["protocolVersion"].get_ref<const std::string&>()));
  if (auto written = writer.write_line(render_message(result_message(first->id(), std::move(result)))); !written) {
    return Failure(fmt::format("transport error: {} (sending initialize response)", written.error()));
  }
  std::optional<Message> second = next_message(reader);
  if (!second) return Failure("connection closed: initialize notification");
  if (second->shape != Message::Shape::notification || second->method() != "notifications/initialized") {
    return Failure(fmt::format("unexpected second message: {}", render_message(second->body)));
  }
  return {};
}

void serve_requests(const ToolRegistry& tools, LineReader& reader, LineWriter& writer) {
  ToolExecutor executor(writer);
  while (std::optional<Message> message = next_message(reader)) {
    // Notifications (cancellation included), responses and errors change nothing.
    if (message->shape != Message::Shape::request) continue;
    RequestHandling handling = answer_request(tools, *message);
    if (auto* call = std::get_if<AcceptedToolCall>(&handling)) {
      executor.submit(std::move(*call));
    } else if (!writer.write_line(render_message(std::get<Json>(handling)))) {
      break;
    }
  }
  // Answers that become ready after the input has ended are dropped.
  writer.close();
}

}  // namespace

Outcome<void> serve_session(const ToolRegistry& tools, StdioTransport transport) {
  LineWriter writer(transport.output_fd);
  LineReader reader(transport.input_fd, writer.closed_signal_fd());
  if (auto handshake = run_handshake(reader, writer); !handshake) return handshake;
  serve_requests(tools, reader, writer);
  return {};
}

}  // namespace kelvo::mcp
