#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::testing {

using namespace std::chrono_literals;

// A server program running as a child process, its three standard streams on pipes.
// Every wait has a deadline, so a server that hangs fails the test instead of blocking it.
class ServerProcess {
 public:
  // Runs `executable` with `arguments` (after its own name), in the current folder.
  explicit ServerProcess(const std::string& executable, const std::vector<std::string>& arguments = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  void send(std::string_view bytes);
  void send_line(std::string_view line) { send(std::string(line) + "\n"); }
  void close_input();
  // Stops reading standard output: the server's next write fails.
  void close_output();

  // The exit status if the process ends within `timeout` (the input stays open).
  std::optional<int> exit_code_within(std::chrono::milliseconds timeout);

  // The next line of standard output without its line feed; nothing if none comes in time.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = 5s);

  // Whether any byte of standard output arrives within `wait`.
  bool output_arrives(std::chrono::milliseconds wait);

  struct Ending {
    std::vector<std::string> lines;  // the rest of standard output, line by line
    int exit_code = -1;              // -1 when the process had to be killed
    std::string error_output;        // all of standard error
  };
  // Closes the input, reads both outputs to their end and waits for the exit.
  Ending finish(std::chrono::milliseconds timeout = 10s);

 private:
  // Reads what is available into `into`; false at end of file or on timeout.
  bool read_some(int fd, std::string& into, std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  std::string output_buffer_;
  std::string error_buffer_;
};

}  // namespace kelvo::testing
