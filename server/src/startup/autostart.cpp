/*
 * Looks for the desktop program one folder above the folder that holds the running server
 * executable and, when it is a regular file, spawns it with "--background" and does not wait for
 * it. autostart_systray_process resolves the executable through /proc/self/exe, derives the path
 * with desktop_program_path and hands it to start_desktop_program. A program that is absent is not
 * an error.
 */
#include "startup/autostart.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "lib/executable_suffix.hpp"

extern char** environ;

namespace kelvo::startup {

namespace fs = std::filesystem;

namespace {

std::string error_text(int error) { return std::generic_category().message(error); }

// Standard streams on /dev/null, every other descriptor closed, and SIGPIPE back at its
// default (the server ignores it, and ignored signals would be inherited).
Outcome<pid_t> spawn_detached(const fs::path& program) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Closes every descriptor from 3 upward in the child, so nothing else the server has open is
  // inherited.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // The default-signal set takes effect only with this flag, so SIGPIPE reaches the child at its
  // default.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::string path = program.string();
  char background[] = "--background";
  // argv[0] is the program path; posix_spawn wants mutable strings, hence the local buffers.
  char* argv[] = {path.data(), background, nullptr};
  pid_t pid = -1;
  // posix_spawn returns an error number instead of setting errno; attributes and file actions are
  // destroyed on both outcomes.
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return Failure(error_text(spawned));
  return pid;
}

}  // namespace

Outcome<std::optional<fs::path>> desktop_program_path(const fs::path& executable) {
  if (!executable.has_parent_path()) {
    return Failure(fmt::format("Executable path has no parent: '{}'", executable.string()));
  }
  const fs::path folder = executable.parent_path();
  // The parent of a root folder is that folder itself.
  if (!folder.has_relative_path()) return std::optional<fs::path>();
  return std::optional<fs::path>(folder.parent_path() / fmt::format("kelvo{}", executable_suffix));
}

Outcome<void> start_desktop_program(const fs::path& program) {
  std::error_code ignored;
  // Any error from the check counts as "not there" and is a success, not a failure.
  if (!fs::is_regular_file(program, ignored)) return {};
  Outcome<pid_t> pid = spawn_detached(program);
  if (!pid) return Failure(fmt::format("Failed to start '{}': {}", program.string(), pid.error()));
  // waitpid is retried after signal interruptions so the ended child does not stay a zombie;
  // detaching keeps the server from waiting on it.
  std::thread([child = *pid] {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

Outcome<void> autostart_systray_process() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return Failure(fmt::format("Failed to resolve current executable path: {}", error.message()));
  Outcome<std::optional<fs::path>> program = desktop_program_path(executable);
  if (!program) return Failure(std::move(program.error()));
  if (!*program) return {};
  return start_desktop_program(**program);
}

}  // namespace kelvo::startup
