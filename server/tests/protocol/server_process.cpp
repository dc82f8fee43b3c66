/*
 * Starts the server under test as a child process with its standard input, output and error on
 * pipes. It gives each test ways to write to it, read lines from it and wait for its exit, each
 * bounded by a deadline. The constructor keeps the parent's pipe ends in `input_`, `output_` and
 * `errors_`. `read_line`, `output_arrives` and `finish` share `output_buffer_`, so bytes read
 * ahead by one call stay available to the next. Reaping the child sets `pid_` to -1 and caches
 * `exit_code_`, which stops the destructor from killing a process that is already gone.
 */
#include "server_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

// Passed to `posix_spawn` so the child gets the test's environment unchanged.
extern char** environ;

namespace kelvo::testing {

namespace {

// Resetting to -1 makes a second close a no-op; every descriptor member is closed through this.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ServerProcess::ServerProcess(const std::string& executable, const std::vector<std::string>& arguments) {
  // Writing to a server that has already exited must fail, not kill the test.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // `O_CLOEXEC` keeps the parent's ends out of the child. Otherwise the child would hold its own
  // stdin write end, and closing the input would never give it end of file. On failure the object
  // keeps `pid_` at -1 and no descriptors.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // `dup2` clears close-on-exec on the target, so the child ends survive as descriptors 0, 1 and
  // 2.
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // The server starts with SIGPIPE at its default, as a client would start it; ignoring it
  // is the server's own business.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  // An ignored disposition survives exec, so without this the child would inherit the `SIG_IGN`
  // set above. The default set only takes effect together with the `POSIX_SPAWN_SETSIGDEF` flag.
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  // `argv[0]` is the path itself. The `const_cast` only fits the `char* const[]` parameter, and
  // the strings outlive the call.
  std::vector<char*> argv{const_cast<char*>(executable.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // `posix_spawn` returns an error number instead of setting `errno`, which is why
  // `strerror(spawned)` is used below. The path is run as given, with no search.
  const int spawned = posix_spawn(&pid_, executable.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The child ends were closed just above, so once the child exits, reads on `output_` and
  // `errors_` reach end of file.
  input_ = in[1];
  output_ = out[0];
  errors_ = err[0];
  // The parent ends are kept even when spawning fails; `pid_` at -1 makes every wait and the
  // destructor skip the process.
  if (spawned != 0) {
    pid_ = -1;
    ADD_FAILURE() << "posix_spawn " << executable << ": " << std::strerror(spawned);
  }
}

// A child that was never reaped is killed and then waited for, so no zombie is left behind.
ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  close_fd(input_);
  close_fd(output_);
  close_fd(errors_);
}

// Loops because `write` may accept only part of the bytes. `EINTR` is retried. Because `SIGPIPE`
// is ignored, writing to an exited server fails with `EPIPE` here.
void ServerProcess::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(input_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "writing to the server: " << std::strerror(errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void ServerProcess::close_input() { close_fd(input_); }

void ServerProcess::close_output() { close_fd(output_); }

// Polls with `WNOHANG` every 5 ms until the deadline and returns nothing on timeout. A death by
// signal maps to 128 plus the signal number, so `SIGKILL` (9) gives 137. Once reaped, the loop is
// skipped and the cached code returns at once.
std::optional<int> ServerProcess::exit_code_within(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pid_ > 0) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      break;
    } else {
      std::this_thread::sleep_for(5ms);
    }
  }
  return exit_code_;
}

// Makes one `poll` and at most one `read` of up to 4096 bytes. A deadline already past is clamped
// to a zero wait. Timeout, poll error, end of file and read error all give false.
bool ServerProcess::read_some(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
  if (fd < 0) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  pollfd watched{fd, POLLIN, 0};
  if (::poll(&watched, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0) return false;
  char chunk[4096];
  const ssize_t got = ::read(fd, chunk, sizeof chunk);
  if (got <= 0) return false;
  into.append(chunk, static_cast<std::size_t>(got));
  return true;
}

// Serves a buffered line first. A chunk may hold several lines, and the rest stays in
// `output_buffer_` for later calls.
std::optional<std::string> ServerProcess::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (const auto end = output_buffer_.find('\n'); end != std::string::npos) {
      std::string line = output_buffer_.substr(0, end);
      output_buffer_.erase(0, end + 1);
      return line;
    }
    if (!read_some(output_, output_buffer_, deadline)) return std::nullopt;
  }
}

bool ServerProcess::output_arrives(std::chrono::milliseconds wait) {
  // Bytes already buffered count as arrived, even if they were read by an earlier call.
  return !output_buffer_.empty() || read_some(output_, output_buffer_, std::chrono::steady_clock::now() + wait);
}

ServerProcess::Ending ServerProcess::finish(std::chrono::milliseconds timeout) {
  close_input();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Ending ending;
  // Both outputs are drained together so that neither pipe can fill up and stall the server.
  bool output_open = output_ >= 0;
  bool errors_open = errors_ >= 0;
  while ((output_open || errors_open) && std::chrono::steady_clock::now() < deadline) {
    pollfd watched[2] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
    // The 50 ms wait lets the loop recheck the deadline. `revents` also flags hang-up, in which
    // case `read_some` reads end of file and marks that stream done.
    if (::poll(watched, 2, 50) < 0) break;
    if (watched[0].revents != 0) output_open = read_some(output_, output_buffer_, deadline);
    if (watched[1].revents != 0) errors_open = read_some(errors_, error_buffer_, deadline);
    if (!output_open) close_fd(output_);
    if (!errors_open) close_fd(errors_);
  }
  while (auto line = read_line(0ms)) ending.lines.push_back(std::move(*line));
  // Trailing bytes without a line feed become the last entry.
  if (!output_buffer_.empty()) ending.lines.push_back(std::exchange(output_buffer_, {}));
  ending.error_output = error_buffer_;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // On timeout `exit_code` stays -1, and the destructor kills the process.
  if (const std::optional<int> code = exit_code_within(std::max(left, 0ms))) {
    ending.exit_code = *code;
  } else {
    ADD_FAILURE() << "the server did not end in time";
  }
  return ending;
}

}  // namespace kelvo::testing
