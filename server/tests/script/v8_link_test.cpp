#include <gtest/gtest.h>
#include <v8.h>

#include "mcp/process_files_with_script/v8_platform.hpp"

namespace {

// Proves the engine links and runs: one isolate, one context, one script.
TEST(V8Link, RunsAScriptInAFreshIsolate) {
  kelvo::script::ensure_v8_platform();
  kelvo::script::ensure_v8_platform();  // a second call must be harmless

  v8::Isolate::CreateParams params;
  std::unique_ptr<v8::ArrayBuffer::Allocator> allocator(
      v8::ArrayBuffer::Allocator::NewDefaultAllocator());
  params.array_buffer_allocator = allocator.get();
  v8::Isolate* isolate = v8::Isolate::New(params);
  ASSERT_NE(isolate, nullptr);
  {
    v8::Isolate::Scope isolate_scope(isolate);
    v8::HandleScope handle_scope(isolate);
    v8::Local<v8::Context> context = v8::Context::New(isolate);
    v8::Context::Scope context_scope(context);

    auto source = v8::String::NewFromUtf8Literal(
        isolate, "const parts = ['kel', 'vo']; parts.join('') + ':' + (6 * 7)");
    auto script = v8::Script::Compile(context, source).ToLocalChecked();
    v8::Local<v8::Value> result = script->Run(context).ToLocalChecked();
    v8::String::Utf8Value text(isolate, result);
    EXPECT_STREQ(*text, "kelvo:42");

    // Intl comes from ICU inside the engine; a broken ICU link shows up here.
    auto intl = v8::Script::Compile(
        context, v8::String::NewFromUtf8Literal(isolate, "typeof Intl"))
                    .ToLocalChecked()
                    ->Run(context)
                    .ToLocalChecked();
    EXPECT_STREQ(*v8::String::Utf8Value(isolate, intl), "object");
  }
  isolate->Dispose();
}

}  // namespace
