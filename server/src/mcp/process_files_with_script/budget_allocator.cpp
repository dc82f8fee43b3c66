// Built without RTTI: the engine's library carries no type information for its allocator
// base class.
#include "mcp/process_files_with_script/budget_allocator.hpp"

#include <atomic>
#include <cstdlib>

namespace kelvo::mcp::process_files_with_script {

namespace {

// Tracks the bytes currently held in an atomic counter that every Allocate and Free updates, so
// allocations from several threads share one budget.
class BudgetAllocator final : public v8::ArrayBuffer::Allocator {
 public:
  explicit BudgetAllocator(std::size_t budget) : budget_(budget) {}

  void* Allocate(std::size_t length) override { return take(length, true); }
  void* AllocateUninitialized(std::size_t length) override { return take(length, false); }
  void Free(void* data, std::size_t length) override {
    std::free(data);
    used_.fetch_sub(length);
  }

 private:
  void* take(std::size_t length, bool zeroed) {
    // The bytes are reserved first and the reservation undone on overshoot, so concurrent callers
    // cannot both pass. With budget 100 and 80 in use, a request for 30 sees 110 > 100, is
    // refused, and the counter returns to 80.
    if (used_.fetch_add(length) + length > budget_) {
      used_.fetch_sub(length);
      return nullptr;
    }
    // A zero-length request still gets one byte, so null only ever means refusal or failure.
    void* data = zeroed ? std::calloc(length == 0 ? 1 : length, 1)
                        : std::malloc(length == 0 ? 1 : length);
    // A failed malloc or calloc gives its reservation back.
    if (data == nullptr) used_.fetch_sub(length);
    return data;
  }

  const std::size_t budget_;
  std::atomic<std::size_t> used_{0};
};

}  // namespace

std::unique_ptr<v8::ArrayBuffer::Allocator> make_budget_allocator(std::size_t budget) {
  return std::make_unique<BudgetAllocator>(budget);
}

}  // namespace kelvo::mcp::process_files_with_script
