/*
 * Supplies the real WaitClock: steady_clock readings and a sleep that blocks the calling thread.
 */
#include "lib/excel_windows/wait_clock.hpp"

#include <thread>

namespace kelvo::excel_windows {

WaitClock system_wait_clock() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

}  // namespace kelvo::excel_windows
