#pragma once

// What only the Linux stand-in of the COM runtime offers: the base of the COM objects it hands
// out, error objects, counters that let tests prove nothing leaked, and fault injection for the
// runtime calls. Never included by code that must also build on Windows.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ole/ole.hpp"

namespace kelvo::ole_standin {

// Live resources of the whole process. `invalid_frees` counts frees of pointers that are not
// live (double frees, foreign pointers); it never goes down.
struct Counters {
  long live_objects = 0;
  long bstrs = 0;
  long safearrays = 0;
  long invalid_frees = 0;
  friend bool operator==(const Counters&, const Counters&) = default;
};
Counters counters();

void note_object_created();
void note_object_destroyed();

// A reference-counted COM object implementing `Interface` (and IUnknown); it counts as live
// from construction to the last Release. Derived classes answer further interfaces by
// overriding `query`.
template <typename Interface, const IID& InterfaceId>
class Object : public Interface {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = query(riid);
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  Object() { note_object_created(); }
  virtual ~Object() { note_object_destroyed(); }

  virtual void* query(REFIID riid) {
    if (riid == IID_IUnknown || riid == InterfaceId) return static_cast<Interface*>(this);
    return nullptr;
  }

 private:
  std::atomic<ULONG> references_{1};
};

// A new error object (one reference owned by the caller). With a restricted description it
// also answers IRestrictedErrorInfo.
IErrorInfo* create_error_info(std::string_view description, std::string_view source = {},
                              std::optional<std::string> restricted_description = std::nullopt);

// Runtime calls whose next `count` invocations fail with `code` (before anything else is done).
enum class RuntimeCall { co_create_instance, get_active_object };
void fail_next_calls(RuntimeCall call, HRESULT code, int count);

// Forgets injected failures and revokes the running object, if any (for test fixtures).
void reset_runtime();
bool running_object_registered();

}  // namespace kelvo::ole_standin
