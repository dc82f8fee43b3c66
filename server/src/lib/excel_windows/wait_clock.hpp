#pragma once

// The clock and sleeper behind the COM backend's waits for a busy or not yet interactive
// Excel; tests put a manual clock in its place so that a two-minute wait takes no time.

#include <chrono>
#include <functional>

namespace kelvo::excel_windows {

struct WaitClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The monotonic clock and a real sleep.
WaitClock system_wait_clock();

}  // namespace kelvo::excel_windows
