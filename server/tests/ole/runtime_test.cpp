/*
 * Tests the OLE runtime behind the COM tests, with its counters from ole_standin. It covers BSTR
 * layout, VARIANT and SAFEARRAY ownership, per-thread apartment state, the class registry, the
 * single-slot running object table, per-thread error info and message lookup. Most tests use
 * LeakCheckedTest, so every allocation must be freed by the end. The double-free test runs outside
 * the fixture. fail_next_calls makes the next N calls of one runtime function return a chosen
 * HRESULT, which drives failure paths without real errors.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "ole/leak_check.hpp"
#include "platform/excel/excel.hpp"

namespace {

using kelvo::ole_standin::counters;

class OleRuntime : public kelvo::testing::LeakCheckedTest {};

// The four bytes before the pointer hold the length in bytes: 3 characters × 2 = 6. The embedded
// NUL is kept, and one more terminator follows the text. A null BSTR has length 0 and can be
// freed.
TEST_F(OleRuntime, BstrIsLengthPrefixedAndNulTerminated) {
  const OLECHAR text[] = {u'a', 0, u'b'};
  BSTR b = SysAllocStringLen(text, 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[3], 0);
  std::uint32_t prefix = 0;
  std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
  EXPECT_EQ(prefix, 6u);  // bytes, as on Windows
  EXPECT_EQ(counters().bstrs, 1);
  SysFreeString(b);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  BSTR c = SysAllocString(OLESTR("hello"));
  EXPECT_EQ(SysStringLen(c), 5u);
  SysFreeString(c);
}

// Outside the fixture: it frees twice on purpose.
TEST(OleRuntimeCounters, DoubleFreesAreCountedNotObeyed) {
  const auto before = counters();
  BSTR b = SysAllocString(OLESTR("x"));
  SysFreeString(b);
  SysFreeString(b);
  // One element with lower bound 0.
  SAFEARRAYBOUND bound{1, 0};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  EXPECT_EQ(SafeArrayDestroy(array), E_INVALIDARG);
  const auto after = counters();
  EXPECT_EQ(after.invalid_frees, before.invalid_frees + 2);
  EXPECT_EQ(after.bstrs, before.bstrs);
  EXPECT_EQ(after.safearrays, before.safearrays);
}

// VariantClear frees a BSTR, releases a dispatch pointer (returning live_objects to its earlier
// value) and resets vt to VT_EMPTY. An unknown vt gives DISP_E_BADVARTYPE.
TEST_F(OleRuntime, VariantClearReleasesWhatItHolds) {
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(OLESTR("abc"));
  EXPECT_EQ(VariantClear(&text), S_OK);
  EXPECT_EQ(text.vt, VT_EMPTY);

  const long live = counters().live_objects;
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  object.pdispVal = kelvo::excel_standin::create_application();
  EXPECT_EQ(counters().live_objects, live + 1);
  EXPECT_EQ(VariantClear(&object), S_OK);
  EXPECT_EQ(counters().live_objects, live);

  VARIANT odd;
  VariantInit(&odd);
  odd.vt = 0x7F;
  EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
}

TEST_F(OleRuntime, SafeArrayTwoDimensionsWithBoundsAndCopies) {
  // Each bound is {count, lower bound}, so the dimensions run 1..2 and 1..3, and dimension 2 has
  // upper bound 1 + 3 − 1 = 3. Indices pair with bounds in the same order: {2, 3} fits, while {3,
  // 1} puts 3 past the first range.
  SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 1}};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(SafeArrayGetDim(array), 2u);
  LONG low = 0, high = 0;
  EXPECT_EQ(SafeArrayGetLBound(array, 2, &low), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 2, &high), S_OK);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 3);
  EXPECT_EQ(SafeArrayGetUBound(array, 3, &high), DISP_E_BADINDEX);

  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(OLESTR("cell"));
  LONG at[2] = {2, 3};
  EXPECT_EQ(SafeArrayPutElement(array, at, &v), S_OK);  // copies
  // The array holds its own copy, so clearing `v` leaves the element intact.
  VariantClear(&v);
  LONG outside[2] = {3, 1};
  EXPECT_EQ(SafeArrayPutElement(array, outside, &v), DISP_E_BADINDEX);

  VARIANT out;
  // GetElement hands out a copy, which must be cleared separately.
  EXPECT_EQ(SafeArrayGetElement(array, at, &out), S_OK);
  ASSERT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(std::u16string_view(out.bstrVal), u"cell");
  VariantClear(&out);
  EXPECT_EQ(counters().safearrays, 1);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);  // frees the element's BSTR too

  // This runtime accepts only VARIANT elements.
  EXPECT_EQ(SafeArrayCreate(VT_I4, 2, bounds), nullptr);  // VARIANT elements only
}

TEST_F(OleRuntime, ApartmentStatePerThread) {
  // The fixture initialised this thread for the single-threaded apartment.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  // The S_FALSE init still needs its own matching CoUninitialize. The fixture's initialisation
  // stays in force.
  CoUninitialize();
  // A refused change of mode counts as no init and needs no CoUninitialize.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);

  // A new thread starts uninitialised. After uninitialising, it may pick either model again.
  std::thread([] {
    IUnknown* object = nullptr;
    EXPECT_EQ(GetActiveObject(IID_NULL, nullptr, &object), CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
  }).join();
}

// ProgID lookup ignores case, and only the Excel application is registered. An unregistered class
// gives REGDB_E_CLASSNOTREG. An injected failure sets the out pointer to null.
TEST_F(OleRuntime, ClassRegistryAndCreation) {
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(OLESTR("excel.APPLICATION"), &clsid), S_OK);
  CLSID unknown{};
  EXPECT_EQ(CLSIDFromProgID(OLESTR("Word.Application"), &unknown), CO_E_CLASSSTRING);

  IDispatch* app = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&app)),
            S_OK);
  EXPECT_NE(kelvo::excel_standin::instance_of(app), nullptr);
  app->Release();

  EXPECT_EQ(CoCreateInstance(IID_NULL, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&app)),
            REGDB_E_CLASSNOTREG);
  kelvo::ole_standin::fail_next_calls(kelvo::ole_standin::RuntimeCall::co_create_instance,
                                      E_OUTOFMEMORY, 1);
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&app)),
            E_OUTOFMEMORY);
  EXPECT_EQ(app, nullptr);
}

// The table has one slot: a second registration fails with E_FAIL while desktop Excel holds it.
// Two injected rejections are followed by a success. vanish empties the slot.
TEST_F(OleRuntime, RunningObjectTableHasOneSlot) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(OLESTR("Excel.Application"), &clsid), S_OK);
  IUnknown* found = nullptr;
  EXPECT_EQ(GetActiveObject(clsid, nullptr, &found), MK_E_UNAVAILABLE);

  auto desktop = kelvo::excel_standin::start_desktop_excel();
  ASSERT_TRUE(kelvo::ole_standin::running_object_registered());
  ASSERT_EQ(GetActiveObject(clsid, nullptr, &found), S_OK);
  IDispatch* app = nullptr;
  ASSERT_EQ(found->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&app)), S_OK);
  EXPECT_EQ(kelvo::excel_standin::instance_of(app), desktop);
  app->Release();

  IDispatch* second = kelvo::excel_standin::create_application();
  DWORD registration = 0;
  EXPECT_EQ(RegisterActiveObject(second, clsid, ACTIVEOBJECT_STRONG, &registration), E_FAIL);
  second->Release();

  kelvo::ole_standin::fail_next_calls(kelvo::ole_standin::RuntimeCall::get_active_object,
                                      RPC_E_CALL_REJECTED, 2);
  // Released before the calls below overwrite `found`.
  found->Release();
  EXPECT_EQ(GetActiveObject(clsid, nullptr, &found), RPC_E_CALL_REJECTED);
  EXPECT_EQ(GetActiveObject(clsid, nullptr, &found), RPC_E_CALL_REJECTED);
  ASSERT_EQ(GetActiveObject(clsid, nullptr, &found), S_OK);
  found->Release();

  desktop->vanish();  // leaves the table
  EXPECT_EQ(GetActiveObject(clsid, nullptr, &found), MK_E_UNAVAILABLE);
}

// Error info belongs to the thread that set it. GetErrorInfo hands it over and clears it, so a
// second call gives S_FALSE. Info made without restricted text has no IRestrictedErrorInfo.
TEST_F(OleRuntime, ErrorInfoIsPerThreadAndTakenOnce) {
  IErrorInfo* info = kelvo::ole_standin::create_error_info("broken");
  SetErrorInfo(0, info);
  info->Release();
  std::thread([] {
    IErrorInfo* other = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &other), S_FALSE);
    EXPECT_EQ(other, nullptr);
  }).join();
  IErrorInfo* taken = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
  BSTR description = nullptr;
  ASSERT_EQ(taken->GetDescription(&description), S_OK);
  EXPECT_EQ(std::u16string_view(description), u"broken");
  SysFreeString(description);
  IRestrictedErrorInfo* restricted = nullptr;
  EXPECT_EQ(taken->QueryInterface(IID_IRestrictedErrorInfo, reinterpret_cast<void**>(&restricted)),
            E_NOINTERFACE);
  taken->Release();
  EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);
}

// The system table gives text with a trailing CRLF, and an unknown id gives 0 characters. The
// 0xC000000D code is found only through ntdll's module handle, and the module name matches
// regardless of case.
TEST_F(OleRuntime, MessageTableWithNtdll) {
  const auto message = [](DWORD flags, LPCVOID module, DWORD id) {
    LPWSTR buffer = nullptr;
    const DWORD n = FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, module, id, 0,
                                   reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // `n` counts the characters without the terminator. The buffer was allocated by FormatMessageW
    // and is freed with LocalFree.
    std::u16string text = n == 0 ? u"" : std::u16string(buffer, n);
    if (buffer != nullptr) LocalFree(buffer);
    return text;
  };
  EXPECT_EQ(message(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80004005), u"Unspecified error\r\n");
  EXPECT_EQ(message(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x12345678), u"");
  HMODULE ntdll = GetModuleHandleW(OLESTR("NTDLL.DLL"));
  ASSERT_NE(ntdll, nullptr);
  EXPECT_EQ(message(FORMAT_MESSAGE_FROM_HMODULE, ntdll, 0xC000000D),
            u"An invalid parameter was passed to a service or function.\r\n");
  EXPECT_EQ(message(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0xC000000D), u"");
}

}  // namespace
