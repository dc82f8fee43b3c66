#pragma once

namespace kelvo::script {

// Initialises V8 and its platform once per process; later calls do nothing.
// Safe to call from any thread.
void ensure_v8_platform();

}  // namespace kelvo::script
