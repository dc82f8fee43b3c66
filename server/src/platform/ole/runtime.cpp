// The stand-in COM runtime: interface ids, thread error information, apartments, the class
// registry, the running object table and the system message table.

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>

#include "lib/text/utf16.hpp"
#include "platform/excel/excel.hpp"
#include "platform/ole/standin.hpp"

// Identity is all these ids carry inside one process; the values are our own.
const IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// Values exist only to be told apart with operator==; nothing inside this process reads their
// bytes.
const IID IID_IUnknown = {0x6b656c76, 0x0001, 0x4f4c, {0x45, 0, 0, 0, 0, 0, 0, 0x01}};
const IID IID_IDispatch = {0x6b656c76, 0x0002, 0x4f4c, {0x45, 0, 0, 0, 0, 0, 0, 0x02}};
const IID IID_IErrorInfo = {0x6b656c76, 0x0003, 0x4f4c, {0x45, 0, 0, 0, 0, 0, 0, 0x03}};
const IID IID_IRestrictedErrorInfo = {0x6b656c76, 0x0004, 0x4f4c, {0x45, 0, 0, 0, 0, 0, 0, 0x04}};

namespace kelvo::ole_standin {

namespace {

// The id CLSIDFromProgID hands out for the one listed class, and the id CoCreateInstance and
// GetActiveObject match against.
const CLSID kExcelApplicationClsid = {0x6b656c76, 0x0100, 0x4f4c, {0x45, 0, 0, 0, 0, 0, 1, 0}};

// Converts UTF-8 to UTF-16 first and passes the unit count explicitly, so the BSTR's length is the
// converted length, not the byte length.
BSTR to_bstr(std::string_view text) {
  const auto units = text::utf8_to_utf16<OLECHAR>(text);
  return SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
}

// One object answers IErrorInfo and, only when a restricted description was given,
// IRestrictedErrorInfo; the forwarding overrides make both bases' IUnknown methods reach the
// single Object implementation, so both interface pointers share one reference count.
class ErrorInfo final : public Object<IErrorInfo, IID_IErrorInfo>, public IRestrictedErrorInfo {
 public:
  ErrorInfo(std::string description, std::string source, std::optional<std::string> restricted)
      : description_(std::move(description)),
        source_(std::move(source)),
        restricted_(std::move(restricted)) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    return Object::QueryInterface(riid, object);
  }
  ULONG AddRef() override { return Object::AddRef(); }
  ULONG Release() override { return Object::Release(); }

  HRESULT GetGUID(GUID* guid) override {
    if (guid == nullptr) return E_POINTER;
    *guid = IID_NULL;
    return S_OK;
  }
  HRESULT GetSource(BSTR* source) override { return give(source, source_); }
  HRESULT GetDescription(BSTR* description) override { return give(description, description_); }
  HRESULT GetHelpFile(BSTR* help_file) override { return give(help_file, {}); }
  HRESULT GetHelpContext(DWORD* context) override {
    if (context == nullptr) return E_POINTER;
    *context = 0;
    return S_OK;
  }

  // All four out-pointers are required. The error is always reported as E_FAIL, and unlike give()
  // the description is converted even when empty.
  HRESULT GetErrorDetails(BSTR* description, HRESULT* error, BSTR* restricted,
                          BSTR* capability_sid) override {
    if (description == nullptr || error == nullptr || restricted == nullptr ||
        capability_sid == nullptr) {
      return E_POINTER;
    }
    *error = E_FAIL;
    *description = to_bstr(description_);
    *restricted = to_bstr(restricted_.value_or(""));
    *capability_sid = nullptr;
    return S_OK;
  }
  HRESULT GetReference(BSTR* reference) override { return give(reference, {}); }

 private:
  // IRestrictedErrorInfo resolves to this object only when restricted_ holds text, and to nullptr
  // otherwise; every other id goes to Object::query.
  void* query(REFIID riid) override {
    if (riid == IID_IRestrictedErrorInfo) {
      return restricted_ ? static_cast<IRestrictedErrorInfo*>(this) : nullptr;
    }
    return Object::query(riid);
  }

  // Empty text yields a null BSTR rather than an empty one, which is what GetHelpFile and
  // GetReference always return.
  static HRESULT give(BSTR* out, std::string_view text) {
    if (out == nullptr) return E_POINTER;
    *out = text.empty() ? nullptr : to_bstr(text);
    return S_OK;
  }

  std::string description_;
  std::string source_;
  std::optional<std::string> restricted_;
};

// Each thread's error slot and apartment.
struct ThreadState {
  // An owned reference; the destructor releases it when the thread ends.
  IErrorInfo* error_info = nullptr;
  // Counts CoInitializeEx calls not yet matched by CoUninitialize; 0 means the thread has no
  // apartment.
  int initialized = 0;
  // Read only while initialized is above 0.
  DWORD mode = COINIT_APARTMENTTHREADED;
  ~ThreadState() {
    if (error_info != nullptr) error_info->Release();
  }
};
// thread_local, so each thread has its own error slot and apartment count, as COM keeps them per
// thread.
thread_local ThreadState thread_state;

// `create` returns a new object carrying one reference that the caller owns; CoCreateInstance
// releases it after QueryInterface.
struct ClassEntry {
  std::u16string_view prog_id;
  const CLSID* clsid;
  IUnknown* (*create)();
};

IUnknown* create_excel() { return excel_standin::create_application(); }

// The classes "installed" on this machine.
const std::array kClasses = {
    ClassEntry{u"Excel.Application", &kExcelApplicationClsid, &create_excel},
};

// next_registration starts at 1, so registration 0 is never handed out.
struct RunningObject {
  DWORD registration = 0;
  CLSID clsid{};
  IUnknown* object = nullptr;
};

struct SharedState {
  std::mutex mutex;
  RunningObject running;  // one slot: the desktop instance
  DWORD next_registration = 1;
  // Per call: the HRESULT to return and how many more calls should still fail.
  std::map<RuntimeCall, std::pair<HRESULT, int>> failures;
};

// Function-local static, built on first use, so it exists before any runtime call reaches it.
SharedState& shared() {
  static SharedState state;
  return state;
}

// The injected failure for this call, if one is pending.
std::optional<HRESULT> take_failure(RuntimeCall call) {
  auto& s = shared();
  std::lock_guard lock(s.mutex);
  auto it = s.failures.find(call);
  // An entry whose count has run down stays in the map but no longer fires. With
  // fail_next_calls(co_create_instance, E_FAIL, 2), the next two CoCreateInstance calls return
  // E_FAIL and the third proceeds normally.
  if (it == s.failures.end() || it->second.second <= 0) return std::nullopt;
  --it->second.second;
  return it->second.first;
}

// Folds only 'A' to 'Z' (adding 32), so "excel.APPLICATION" matches "Excel.Application" while
// non-ASCII letters must match exactly.
bool equal_ignoring_ascii_case(std::u16string_view a, std::u16string_view b) {
  const auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
  return std::ranges::equal(a, b, {}, fold, fold);
}

}  // namespace

// Whether restricted_description has a value decides whether the new object also answers
// IRestrictedErrorInfo.
IErrorInfo* create_error_info(std::string_view description, std::string_view source,
                              std::optional<std::string> restricted_description) {
  return new ErrorInfo(std::string(description), std::string(source),
                       std::move(restricted_description));
}

// Replaces any pending entry for the same call; a count of 0 or less makes take_failure ignore it.
void fail_next_calls(RuntimeCall call, HRESULT code, int count) {
  auto& s = shared();
  std::lock_guard lock(s.mutex);
  s.failures[call] = {code, count};
}

// The table's reference is taken under the lock but released after it is dropped, so code run by
// Release that calls back into the runtime cannot relock the non-recursive mutex this thread
// holds.
void reset_runtime() {
  IUnknown* revoked = nullptr;
  {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    s.failures.clear();
    revoked = std::exchange(s.running, {}).object;
  }
  if (revoked != nullptr) revoked->Release();
}

bool running_object_registered() {
  auto& s = shared();
  std::lock_guard lock(s.mutex);
  return s.running.object != nullptr;
}

}  // namespace kelvo::ole_standin

using kelvo::ole_standin::shared;
using kelvo::ole_standin::thread_state;

// AddRef comes before Release, so setting the object already in the slot cannot drop its count to
// zero midway.
HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
  if (info != nullptr) info->AddRef();
  if (thread_state.error_info != nullptr) thread_state.error_info->Release();
  thread_state.error_info = info;
  return S_OK;
}

// Hands the slot's reference to the caller, who must Release it; the slot is now empty, so an
// immediate second call returns S_FALSE.
HRESULT GetErrorInfo(ULONG, IErrorInfo** info) {
  if (info == nullptr) return E_INVALIDARG;
  *info = std::exchange(thread_state.error_info, nullptr);
  return *info == nullptr ? S_FALSE : S_OK;
}

// The first call returns S_OK and sets the mode. A repeat with the same mode returns S_FALSE and
// raises the count; a repeat with the other mode returns RPC_E_CHANGED_MODE and does not count.
// Each successful call needs one CoUninitialize.
HRESULT CoInitializeEx(LPVOID, DWORD coinit) {
  if (coinit != COINIT_APARTMENTTHREADED && coinit != COINIT_MULTITHREADED) return E_INVALIDARG;
  auto& state = thread_state;
  if (state.initialized > 0) {
    if (state.mode != coinit) return RPC_E_CHANGED_MODE;
    ++state.initialized;
    return S_FALSE;
  }
  state.initialized = 1;
  state.mode = coinit;
  return S_OK;
}

// Extra calls at a count of 0 are ignored rather than going negative.
void CoUninitialize() {
  if (thread_state.initialized > 0) --thread_state.initialized;
}

HRESULT CLSIDFromProgID(LPCOLESTR prog_id, LPCLSID clsid) {
  if (prog_id == nullptr || clsid == nullptr) return E_INVALIDARG;
  const std::u16string_view wanted(prog_id);
  for (const auto& entry : kelvo::ole_standin::kClasses) {
    if (kelvo::ole_standin::equal_ignoring_ascii_case(entry.prog_id, wanted)) {
      *clsid = *entry.clsid;
      return S_OK;
    }
  }
  return CO_E_CLASSSTRING;
}

// The out-pointer is nulled first, so every failure path leaves it null. Injected failures are
// checked before the apartment check, so they fire even on a thread that never initialized.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD, REFIID riid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (auto failure = kelvo::ole_standin::take_failure(
          kelvo::ole_standin::RuntimeCall::co_create_instance)) {
    return *failure;
  }
  if (thread_state.initialized == 0) return CO_E_NOTINITIALIZED;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  for (const auto& entry : kelvo::ole_standin::kClasses) {
    if (*entry.clsid == clsid) {
      // create() returns one reference; QueryInterface adds the caller's, and the Release drops
      // the creator's, leaving the caller holding the only reference on success.
      IUnknown* created = entry.create();
      const HRESULT hr = created->QueryInterface(riid, object);
      created->Release();
      return hr;
    }
  }
  return REGDB_E_CLASSNOTREG;
}

// The table takes its own reference through AddRef, released by RevokeActiveObject or
// reset_runtime.
HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD, DWORD* registration) {
  if (object == nullptr || registration == nullptr) return E_INVALIDARG;
  auto& s = shared();
  std::lock_guard lock(s.mutex);
  // The table has a single slot: the one instance running on the desktop.
  if (s.running.object != nullptr) return E_FAIL;
  object->AddRef();
  s.running = {s.next_registration++, clsid, object};
  *registration = s.running.registration;
  return S_OK;
}

// Only the registration number issued for the current slot revokes it; the Release happens outside
// the lock for the same reason as in reset_runtime.
HRESULT RevokeActiveObject(DWORD registration, void*) {
  IUnknown* revoked = nullptr;
  {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    if (s.running.object == nullptr || s.running.registration != registration) {
      return E_INVALIDARG;
    }
    revoked = std::exchange(s.running, {}).object;
  }
  revoked->Release();
  return S_OK;
}

// The AddRef happens while the lock is held, so a concurrent revoke cannot release the object
// between the lookup and the caller receiving its reference.
HRESULT GetActiveObject(REFCLSID clsid, void*, IUnknown** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (auto failure = kelvo::ole_standin::take_failure(
          kelvo::ole_standin::RuntimeCall::get_active_object)) {
    return *failure;
  }
  if (thread_state.initialized == 0) return CO_E_NOTINITIALIZED;
  auto& s = shared();
  std::lock_guard lock(s.mutex);
  // An empty slot and a slot holding another class both give MK_E_UNAVAILABLE.
  if (s.running.object == nullptr || !(s.running.clsid == clsid)) return MK_E_UNAVAILABLE;
  s.running.object->AddRef();
  *object = s.running.object;
  return S_OK;
}

// ---- Messages ----

struct StandinModule {
  std::u16string_view name;
};

namespace {

struct Message {
  DWORD id;
  std::string_view text;
};

// System messages end with a line break, as the real ones do; callers trim them.
constexpr Message kSystemMessages[] = {
    {0x80004001, "Not implemented\r\n"},
    {0x80004002, "No such interface supported\r\n"},
    {0x80004003, "Invalid pointer\r\n"},
    {0x80004005, "Unspecified error\r\n"},
    {0x8000FFFF, "Catastrophic failure\r\n"},
    {0x8007000E, "Not enough memory resources are available to complete this operation.\r\n"},
    {0x80070057, "The parameter is incorrect.\r\n"},
    {0x80020003, "Member not found.\r\n"},
    {0x80020004, "Parameter not found.\r\n"},
    {0x80020005, "Type mismatch.\r\n"},
    {0x80020006, "Unknown name.\r\n"},
    {0x80020008, "Bad variable type.\r\n"},
    {0x80020009, "Exception occurred.\r\n"},
    {0x8002000B, "Invalid index.\r\n"},
    {0x8002000E, "Invalid number of parameters.\r\n"},
    {0x80010001, "Call was rejected by callee.\r\n"},
    {0x8001010A, "The message filter indicated that the application is busy.\r\n"},
    {0x80010106, "Cannot change thread mode after it is set.\r\n"},
    {0x80010108, "The object invoked has disconnected from its clients.\r\n"},
    {0x800401F0, "CoInitialize has not been called.\r\n"},
    {0x800401F3, "Invalid class string\r\n"},
    {0x800401E3, "Operation unavailable\r\n"},
    {0x80040154, "Class not registered\r\n"},
    {0x80040110, "Class does not support aggregation (or class object is remote)\r\n"},
};

// Status codes, looked up in "ntdll.dll".
constexpr Message kNtdllMessages[] = {
    {0xC0000022, "{Access Denied}\r\nA process has requested access to an object, but has not "
                 "been granted those access rights.\r\n"},
    {0xC000000D, "An invalid parameter was passed to a service or function.\r\n"},
};

// GetModuleHandleW returns this object's address, and FormatMessageW recognizes the module by
// comparing `source` with that address.
StandinModule ntdll{u"ntdll.dll"};

// Linear search by id; returns nullptr when the table has no entry.
const Message* find_message(std::span<const Message> table, DWORD id) {
  const auto it = std::ranges::find(table, id, &Message::id);
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

// Name match ignores ASCII case; any other name, or a null name, gives a null handle.
HMODULE GetModuleHandleW(LPCWSTR module_name) {
  if (module_name == nullptr) return nullptr;
  return kelvo::ole_standin::equal_ignoring_ascii_case(module_name, ntdll.name) ? &ntdll : nullptr;
}

// Only the allocating form with language 0 is served. The module table is searched first, then the
// system table if FROM_SYSTEM is set. The result counts units without the terminator: "Invalid
// index.\r\n" returns 16.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id,
                     LPWSTR buffer, DWORD, va_list*) {
  if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) == 0 || buffer == nullptr || language_id != 0) {
    return 0;
  }
  const Message* message = nullptr;
  if ((flags & FORMAT_MESSAGE_FROM_HMODULE) != 0 && source == &ntdll) {
    message = find_message(kNtdllMessages, message_id);
  }
  if (message == nullptr && (flags & FORMAT_MESSAGE_FROM_SYSTEM) != 0) {
    message = find_message(kSystemMessages, message_id);
  }
  // With the allocate flag, `buffer` actually points to an LPWSTR that receives the text; it is
  // nulled first, so a lookup miss leaves null and returns 0.
  auto** out = reinterpret_cast<LPWSTR*>(buffer);
  *out = nullptr;
  if (message == nullptr) return 0;
  const auto units = kelvo::text::utf8_to_utf16<WCHAR>(message->text);
  // Allocated with new[] because LocalFree releases it with delete[].
  auto* text = new WCHAR[units.size() + 1];
  std::memcpy(text, units.data(), units.size() * sizeof(WCHAR));
  text[units.size()] = 0;
  *out = text;
  return static_cast<DWORD>(units.size());
}

HLOCAL LocalFree(HLOCAL memory) {
  delete[] static_cast<WCHAR*>(memory);
  return nullptr;
}
