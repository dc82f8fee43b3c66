#pragma once

// Start of the desktop program beside the server: "kelvo" in the parent of the folder that
// holds the server executable, started with "--background" and not waited for.

#include <filesystem>
#include <optional>

#include "lib/outcome.hpp"

namespace kelvo::startup {

// Where the desktop program would lie for a server at `executable`; nothing when the folder
// of the executable is a root folder.
Outcome<std::optional<std::filesystem::path>> desktop_program_path(const std::filesystem::path& executable);

// Starts `program` with "--background" if it is a regular file (a link counts as its target).
// The child keeps the environment and the current folder; its standard streams are
// /dev/null, so it never holds the client's pipes, and a detached thread reaps it.
Outcome<void> start_desktop_program(const std::filesystem::path& program);

// Both steps for the running executable.
Outcome<void> autostart_systray_process();

}  // namespace kelvo::startup
