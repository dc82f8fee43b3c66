/*
 * Runs one user script in a fresh V8 isolate under heap and time limits. run_script_program wraps
 * the script into a program, creates an Engine with a budget allocator and a near-heap-limit
 * callback, and enters the isolate. It then starts a Watchdog thread and binds every host
 * operation to the run's state and watchdog. run_in_context installs those bindings as a frozen
 * global table, compiles and runs the program, and turns either its string value or the uncaught
 * exception's report into the outcome. The watchdog and bindings are destroyed before the engine
 * disposes the isolate. A reached heap limit or time limit then replaces whatever the script
 * produced.
 */
#include "mcp/process_files_with_script/script_engine.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <v8.h>

#include "mcp/process_files_with_script/budget_allocator.hpp"
#include "mcp/process_files_with_script/host_operations.hpp"
#include "mcp/process_files_with_script/script_values.hpp"
#include "mcp/process_files_with_script/v8_platform.hpp"

namespace kelvo::mcp::process_files_with_script {

namespace {

using Clock = std::chrono::steady_clock;

// How far the heap may grow past its limit while a terminated script unwinds.
constexpr std::size_t kHeapCeilingFactor = 4;

// Terminates the script once it has run `budget` of JavaScript time. Host operations stop
// the clock while they work outside the script.
class Watchdog final : public ScriptClock {
 public:
  // The clock starts running at construction; the thread starts only after every member is
  // initialised.
  Watchdog(v8::Isolate* isolate, Clock::duration budget)
      : isolate_(isolate), remaining_(budget), running_since_(Clock::now()) {
    thread_ = std::thread([this] { watch(); });
  }

  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // stopped_ is set under the lock so watch() cannot miss the notification. The thread is joined
  // before any member it reads is destroyed.
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_one();
    thread_.join();
  }

  // Pauses nest.
  void pause() override {
    std::lock_guard lock(mutex_);
    // Only the outermost pause charges the time spent running. For example, a 120 s budget that
    // has run for 10 s keeps 110 s while paused.
    if (pauses_++ == 0) {
      remaining_ -= Clock::now() - *running_since_;
      running_since_.reset();
    }
  }

  void resume() override {
    {
      std::lock_guard lock(mutex_);
      // The clock restarts only when the last nested pause ends. The notify makes watch() compute
      // a new deadline.
      if (--pauses_ == 0) running_since_ = Clock::now();
    }
    changed_.notify_one();
  }

  bool fired() {
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    // The loop ends once the watchdog is stopped or has fired, so termination is requested at most
    // once.
    while (!stopped_ && !fired_) {
      if (!running_since_) {
        // While paused, no deadline exists, so the thread waits until resume or the destructor
        // notifies it.
        changed_.wait(lock);
      } else if (const auto deadline = *running_since_ + remaining_; Clock::now() >= deadline) {
        fired_ = true;
        // TerminateExecution may be called from this thread while the script runs on another.
        isolate_->TerminateExecution();
      } else {
        // A notify or an early wake goes back round the loop, which rereads running_since_ and
        // remaining_.
        changed_.wait_until(lock, deadline);
      }
    }
  }

  v8::Isolate* isolate_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Clock::duration remaining_;
  std::optional<Clock::time_point> running_since_;
  int pauses_ = 0;
  bool stopped_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// What the host operations of one run share: the run's state and the watchdog to pause.
struct OperationBinding {
  // Points into run_script_program's frame, which outlives the context that calls through it.
  const HostOperation* operation;
  const ScriptRuntimeState* state;
  Watchdog* watchdog;
};

void call_host_operation(const v8::FunctionCallbackInfo<v8::Value>& call) {
  // The External holds the address of one element of the bindings vector, so that vector must not
  // be resized while the context exists.
  const auto& binding =
      *static_cast<const OperationBinding*>(call.Data().As<v8::External>()->Value());
  try {
    // The operation gets the watchdog so that it can pause the clock while it works outside the
    // script.
    binding.operation->body(call, *binding.state, *binding.watchdog);
  } catch (const std::exception& error) {
    // Nothing may unwind through the engine's frames.
    throw_error(call.GetIsolate(),
                fmt::format("{} failed: {}", binding.operation->name, error.what()));
  }
}

struct HeapWatch {
  // Set in the Engine constructor before the callback is registered.
  v8::Isolate* isolate = nullptr;
  // The highest heap limit the callback will grant.
  std::size_t ceiling = 0;
  // Read after the run to report a memory error instead of the script's own outcome.
  bool reached = false;
};

// Ends the script instead of letting the engine abort the process; the raised limit leaves
// room to unwind. An engine builtin that never checks for termination can still exhaust the
// raised limit, up to a ceiling, after which the engine's own out-of-memory handling applies.
std::size_t on_near_heap_limit(void* data, std::size_t current_limit, std::size_t) {
  auto* watch = static_cast<HeapWatch*>(data);
  watch->reached = true;
  watch->isolate->TerminateExecution();
  // Example: with 512 MiB current and a 2048 MiB ceiling, the callback grants 1024 MiB, then 2048,
  // then keeps 2048. A current limit already above the ceiling is returned unchanged.
  return std::max(current_limit, std::min(current_limit * 2, watch->ceiling));
}

// Installs the frozen operation table as a read-only global.
bool install_operations(v8::Isolate* isolate, v8::Local<v8::Context> context,
                        std::vector<OperationBinding>& bindings) {
  auto table = v8::Object::New(isolate);
  for (auto& binding : bindings) {
    v8::Local<v8::Function> function;
    // Each function carries its own binding's address as its data. bindings is fully built before
    // this runs and is not changed afterwards.
    if (!v8::Function::New(context, &call_host_operation, v8::External::New(isolate, &binding))
             .ToLocal(&function) ||
        !table
             ->CreateDataProperty(context, script_literal(isolate, binding.operation->name),
                                  function)
             .FromMaybe(false)) {
      return false;
    }
  }
  // Freezing stops the script from replacing or adding operations. The global is made read-only,
  // non-enumerable and non-deletable.
  return table->SetIntegrityLevel(context, v8::IntegrityLevel::kFrozen).FromMaybe(false) &&
         context->Global()
             ->DefineOwnProperty(context, script_literal(isolate, kOperationTableName), table,
                                 static_cast<v8::PropertyAttribute>(
                                     v8::ReadOnly | v8::DontEnum | v8::DontDelete))
             .FromMaybe(false);
}

// The stack text when it spans several lines; otherwise the engine's one-line message and,
// where known, the position of the throw.
std::string exception_report(v8::Isolate* isolate, v8::Local<v8::Context> context,
                             const v8::TryCatch& caught) {
  v8::HandleScope scope(isolate);
  // Also absorbs anything thrown while the stack text is converted.
  v8::TryCatch inner(isolate);  // a throwing stack getter must not escape
  const auto exception = caught.Exception();
  if (!exception.IsEmpty() && exception->IsObject()) {
    v8::Local<v8::Value> stack;
    if (exception.As<v8::Object>()
            ->Get(context, script_literal(isolate, "stack"))
            .ToLocal(&stack) &&
        stack->IsString()) {
      auto text = script_string_to_utf8(isolate, stack.As<v8::String>());
      // A one-line stack adds nothing beyond the message, so it falls through to the message path.
      if (text.find('\n') != std::string::npos) return text;
    }
  }
  const auto message = caught.Message();
  // The fallback text when the engine attached no message.
  if (message.IsEmpty()) return "Uncaught exception";
  auto report = script_string_to_utf8(isolate, message->Get());
  const int line = message->GetLineNumber(context).FromMaybe(0);
  const int column = message->GetStartColumn(context).FromMaybe(-1);
  const auto resource = message->GetScriptResourceName();
  if (line > 0 && column >= 0 && resource->IsString()) {
    report += fmt::format("\n    at {}:{}:{}",
                          script_string_to_utf8(isolate, resource.As<v8::String>()), line,
                          column + 1);
  }
  return report;
}

// The program's value as text: a string or a String object.
std::expected<std::string, ScriptError> result_text(v8::Isolate* isolate,
                                                    v8::Local<v8::Value> value) {
  // A String object is unwrapped to its primitive before the check.
  if (value->IsStringObject()) value = value.As<v8::StringObject>()->ValueOf();
  if (!value->IsString()) {
    return std::unexpected(ScriptError{
        ScriptErrorKind::SerializationError,
        fmt::format("failed to deserialize script result: {}",
                    conversion_mismatch_text("string", value))});
  }
  return script_string_to_utf8(isolate, value.As<v8::String>());
}

std::expected<std::string, ScriptError> run_in_context(v8::Isolate* isolate,
                                                       const std::string& program,
                                                       std::vector<OperationBinding>& bindings) {
  // The handle scope and the context last only for this call, and the result leaves it as a C++
  // string.
  v8::HandleScope handle_scope(isolate);
  auto context = v8::Context::New(isolate);
  v8::Context::Scope context_scope(context);
  // Declared before the operations are installed, so every exception from compiling or running the
  // program is caught here.
  v8::TryCatch caught(isolate);
  if (!install_operations(isolate, context, bindings)) {
    return std::unexpected(
        ScriptError{ScriptErrorKind::ScriptError, "failed to install the host operations"});
  }
  v8::Local<v8::String> source;
  if (!make_script_string(isolate, program).ToLocal(&source)) {
    return std::unexpected(
        ScriptError{ScriptErrorKind::ScriptError, "script exceeds the maximum source length"});
  }
  v8::ScriptOrigin origin(isolate, script_literal(isolate, kProgramResourceName));
  v8::Local<v8::Script> script;
  v8::Local<v8::Value> value;
  if (!v8::Script::Compile(context, source, &origin).ToLocal(&script) ||
      !script->Run(context).ToLocal(&value)) {
    // This also covers termination by the watchdog or the heap callback. The caller replaces the
    // result with a limit error when either one fired.
    return std::unexpected(classify_exception_report(exception_report(isolate, context, caught)));
  }
  // Converted while the context is still entered.
  return result_text(isolate, value);
}

// One isolate per run, disposed with the run; the watchdog's thread ends first.
class Engine {
 public:
  // allocator_ is declared first, so it exists before the isolate is created and is destroyed only
  // after the destructor body has disposed of the isolate.
  explicit Engine(const ScriptLimits& limits)
      : allocator_(make_budget_allocator(limits.heap_bytes)) {
    kelvo::script::ensure_v8_platform();
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = allocator_.get();
    // The initial heap size is 0 and the maximum heap is heap_bytes.
    params.constraints.ConfigureDefaultsFromHeapSize(0, limits.heap_bytes);
    isolate_ = v8::Isolate::New(params);
    heap_watch_.isolate = isolate_;
    // With the default 512 MiB, the ceiling is 2048 MiB.
    heap_watch_.ceiling = limits.heap_bytes * kHeapCeilingFactor;
    // heap_watch_ is a member, so the pointer passed to the callback stays valid for the whole
    // life of the isolate.
    isolate_->AddNearHeapLimitCallback(&on_near_heap_limit, &heap_watch_);
    // Nothing the script queues is ever run: the run ends when the program's value is known.
    isolate_->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
  }

  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine() { isolate_->Dispose(); }

  v8::Isolate* isolate() const { return isolate_; }
  bool heap_limit_reached() const { return heap_watch_.reached; }

 private:
  std::unique_ptr<v8::ArrayBuffer::Allocator> allocator_;
  HeapWatch heap_watch_;
  v8::Isolate* isolate_ = nullptr;
};

std::string seconds_text(std::chrono::milliseconds time) {
  // {:g} drops trailing zeros: 120000 ms shows as "120" and 1500 ms as "1.5".
  return fmt::format("{:g}", std::chrono::duration<double>(time).count());
}

}  // namespace

std::expected<std::string, ScriptError> run_script_program(ScriptRuntimeState state,
                                                           std::string_view user_script,
                                                           const ScriptLimits& limits) {
  const auto program = build_script_program(user_script);
  Engine engine(limits);
  std::expected<std::string, ScriptError> outcome;
  bool timed_out = false;
  {
    v8::Isolate::Scope isolate_scope(engine.isolate());
    Watchdog watchdog(engine.isolate(), limits.time_limit);
    std::vector<OperationBinding> bindings;
    for (const auto& operation : host_operations()) {
      // state is this function's by-value parameter, so its address stays valid for the whole run.
      bindings.push_back({&operation, &state, &watchdog});
    }
    outcome = run_in_context(engine.isolate(), program, bindings);
    // Read only after the run, when the watchdog can no longer fire mid-script.
    timed_out = watchdog.fired();
  }
  // Checked first, so when both limits are hit the memory error is the one reported.
  if (engine.heap_limit_reached()) {
    return std::unexpected(ScriptError{
        ScriptErrorKind::ScriptError,
        fmt::format("script exceeded the memory limit of {} MiB", limits.heap_bytes >> 20)});
  }
  if (timed_out) {
    return std::unexpected(ScriptError{
        ScriptErrorKind::ScriptError,
        fmt::format("script exceeded the time limit of {} seconds of JavaScript execution",
                    seconds_text(limits.time_limit))});
  }
  return outcome;
}

}  // namespace kelvo::mcp::process_files_with_script
