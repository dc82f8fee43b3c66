#include "mcp/process_files_with_script/v8_platform.hpp"

#include <memory>
#include <mutex>

#include <libplatform/libplatform.h>
#include <v8.h>

namespace kelvo::script {

void ensure_v8_platform() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The platform lives as long as the process: V8 cannot be initialised twice.
    static std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform.get());
    v8::V8::Initialize();
  });
}

}  // namespace kelvo::script
