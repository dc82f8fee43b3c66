// The desktop program beside the server: where it is looked up, how it is started, and what
// the server prints when it cannot be. The process cases copy a real server program into a
// temporary folder tree, with a recording script as the desktop program two folders up.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/server_process.hpp"
#include "protocol/session_lines.hpp"
#include "startup/autostart.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using kelvo::testing::ServerProcess;
using namespace kelvo::testing::session_lines;
using namespace std::chrono_literals;

// The desktop program is "kelvo" in the parent of the executable's folder, whatever the executable
// is called: /opt/tools/bin/kelvo_mcp gives /opt/tools/kelvo. An executable directly in / yields
// no path, and a bare name with no folder is a failure.
TEST(DesktopProgramPath, GrandparentFolder) {
  struct Case {
    std::string executable;
    kelvo::Outcome<std::optional<fs::path>> expected;
  };
  const std::vector<Case> cases = {
      {"/opt/tools/bin/kelvo_mcp", std::optional<fs::path>("/opt/tools/kelvo")},
      {"/opt/tools/bin/any-name", std::optional<fs::path>("/opt/tools/kelvo")},
      {"/bin/kelvo_mcp", std::optional<fs::path>("/kelvo")},
      {"/kelvo_mcp", std::optional<fs::path>()},
      {"kelvo_mcp", kelvo::Failure("Executable path has no parent: 'kelvo_mcp'")},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(kelvo::startup::desktop_program_path(each.executable), each.expected) << each.executable;
  }
}

// What the recording script saw when it was started.
struct Launch {
  // Stays -1 unless read from the launch log.
  pid_t pid = -1;
  std::string input, output, errors, folder;
  std::vector<std::string> arguments;
};

// The script writes its pid, the targets of its standard input, output and error, its working
// folder, and then one line per argument. It writes to launch.tmp and renames the file to launch,
// so the polling reader never sees a half-written log. The log goes beside $0, so a link in root
// still logs to root.
constexpr std::string_view recording_script = R"(#!/bin/sh
in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)
log="$(dirname "$0")/launch"
{ echo "$$"; echo "$in"; echo "$out"; echo "$err"; pwd; for a in "$@"; do echo "$a"; done; } > "$log.tmp"
mv "$log.tmp" "$log"
)";

// root/bin/<program copy>; the desktop program, if any, is root/kelvo.
class ProgramTree {
 public:
  // The copy sits in root/bin so the desktop program is looked up in root; owner_all keeps the
  // copy runnable.
  explicit ProgramTree(const fs::path& program) {
    fs::create_directories(folder_.path() / "bin");
    server_ = folder_.path() / "bin" / program.filename();
    fs::copy_file(program, server_);
    fs::permissions(server_, fs::perms::owner_all);
  }

  const fs::path& root() const { return folder_.path(); }
  std::string server() const { return server_.string(); }
  fs::path desktop() const { return folder_.path() / "kelvo"; }

  // Creates missing parent folders first; permissions are set after writing so a read-only mode
  // cannot block the write.
  void write(const fs::path& file, std::string_view text, fs::perms perms) const {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
    fs::permissions(file, perms);
  }

  // Polls every 10 ms until the log appears, returning nullopt once the deadline passes. It then
  // reads the lines in the order the script wrote them, and every remaining line is an argument.
  std::optional<Launch> launch(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!fs::exists(folder_.path() / "launch")) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
    std::ifstream log(folder_.path() / "launch");
    Launch seen;
    std::string pid;
    std::getline(log, pid);
    seen.pid = std::stoi(pid);
    std::getline(log, seen.input);
    std::getline(log, seen.output);
    std::getline(log, seen.errors);
    std::getline(log, seen.folder);
    for (std::string argument; std::getline(log, argument);) seen.arguments.push_back(argument);
    return seen;
  }

 private:
  kelvo::test::TempFolder folder_{"kelvo-startup"};
  fs::path server_;
};

// True once the process is gone for good: exited and reaped by its parent.
bool reaped_within(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (fs::exists(fs::path("/proc") / std::to_string(pid))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

enum class Desktop { script, link_to_script, missing, folder, not_executable };

TEST(Autostart, DesktopProgramBesideTheServer) {
  struct Case {
    std::string name;
    Desktop desktop;
    std::vector<std::string> server_arguments;
  };
  // Only the script and link layouts start anything. Arguments given to the server never reach the
  // desktop program, which always gets just --background.
  const std::vector<Case> cases = {
      {"a program is started", Desktop::script, {}},
      {"server arguments change nothing", Desktop::script, {"--background", "--no-autostart", "x"}},
      {"a link counts as its target", Desktop::link_to_script, {}},
      {"missing", Desktop::missing, {}},
      {"a folder", Desktop::folder, {}},
      {"not startable", Desktop::not_executable, {"--help"}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const ProgramTree tree(KELVO_MCP);
    switch (each.desktop) {
      case Desktop::script:
        tree.write(tree.desktop(), recording_script, fs::perms::owner_all);
        break;
      case Desktop::link_to_script:
        tree.write(tree.root() / "elsewhere" / "program", recording_script, fs::perms::owner_all);
        fs::create_symlink(tree.root() / "elsewhere" / "program", tree.desktop());
        break;
      case Desktop::missing:
        break;
      case Desktop::folder:
        fs::create_directory(tree.desktop());
        break;
      case Desktop::not_executable:
        tree.write(tree.desktop(), recording_script, fs::perms::owner_read | fs::perms::owner_write);
        break;
    }
    const bool starts = each.desktop == Desktop::script || each.desktop == Desktop::link_to_script;

    // The server is started before the handshake, so any launch checked below happens during
    // startup.
    ServerProcess server(tree.server(), each.server_arguments);
    if (starts) {
      const std::optional<Launch> launch = tree.launch(10s);
      ASSERT_TRUE(launch.has_value());
      EXPECT_EQ(launch->arguments, std::vector<std::string>{"--background"});
      EXPECT_EQ(launch->input, "/dev/null");
      EXPECT_EQ(launch->output, "/dev/null");
      EXPECT_EQ(launch->errors, "/dev/null");
      EXPECT_EQ(launch->folder, fs::current_path().string());
      // The server is still waiting for its handshake: only it can have reaped the child.
      EXPECT_TRUE(reaped_within(launch->pid, 5s)) << "the desktop program is left as a zombie";
      // A zero wait must find the server still running, not exited.
      EXPECT_FALSE(server.exit_code_within(0ms).has_value());
    }
    // The handshake must succeed in every layout; a failed start only writes to standard error.
    server.send(handshake);
    EXPECT_EQ(server.read_line(), handshake_answer);
    const ServerProcess::Ending ending = server.finish();
    EXPECT_EQ(ending.exit_code, 0);
    // Only a desktop file without execute permission is reported; a missing file or a folder is
    // passed over silently.
    EXPECT_EQ(ending.error_output,
              each.desktop == Desktop::not_executable
                  ? "Unable to auto-start Kelvo systray process: Failed to start '" + tree.desktop().string() +
                        "': Permission denied\n"
                  : "");
    if (!starts) {
      // No log shows the script never ran.
      EXPECT_FALSE(fs::exists(tree.root() / "launch"));
    }
  }
}

// The desktop program is still started when the worker then fails to start. The server answers
// nothing, exits with 1 and prints the worker error.
TEST(Autostart, WorkerStartFailureEndsAfterTheDesktopProgramStarted) {
  const ProgramTree tree(STARTUP_TEST_SERVER);
  tree.write(tree.desktop(), recording_script, fs::perms::owner_all);
  ServerProcess server(tree.server(), {"failing-worker"});
  server.send(handshake);
  const ServerProcess::Ending ending = server.finish();
  EXPECT_TRUE(ending.lines.empty()) << "no message may be answered";
  EXPECT_EQ(ending.exit_code, 1);
  EXPECT_EQ(ending.error_output, "Error: Excel could not be started  while testing\n");
  // Checked after the server has ended, so the launch happened before its exit.
  EXPECT_TRUE(tree.launch(5s).has_value());
}

}  // namespace
