/*
 * Supplies the COM/OLE Automation vocabulary (integer and string types, HRESULT codes, GUIDs, the
 * IUnknown, IDispatch and error-info interfaces, VARIANT and SAFEARRAY, BSTR helpers, apartments,
 * class creation, the running object table and message formatting). On Windows it includes the
 * system headers; otherwise it declares look-alike types and functions, so code written against
 * these names compiles the same way on both. The runtime source defines these functions with
 * per-thread state (error slot, apartment count) and a mutex-guarded shared state (class lookup,
 * one running-object slot, injected failures). A thread must call CoInitializeEx before
 * CoCreateInstance or GetActiveObject, or those calls return CO_E_NOTINITIALIZED.
 */
#pragma once

// The COM/OLE Automation API that the COM backend calls. On Windows this header only pulls in
// the system headers; elsewhere it declares our own in-process stand-in with the same names,
// types and shapes, so that the backend's source is the same on both. The stand-in serves one
// process: its "registry" knows the classes built into this program, and its running object
// table has one slot.

#if defined(_WIN32)

#include <objbase.h>
#include <oleauto.h>
#include <restrictederrorinfo.h>
#include <windows.h>

#else

#include <cstdarg>
#include <cstdint>

// ---- Basic types (Windows widths: LONG and ULONG are 32-bit on every Windows target) ----
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using LCID = std::uint32_t;
using DOUBLE = double;
using DATE = double;
using SHORT = std::int16_t;
using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using WCHAR = char16_t;
using OLECHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DISPID = LONG;
using HLOCAL = void*;
// HRESULT-free handle type: HMODULE points at a struct completed in the runtime source, so a
// module handle is only ever compared by address against the one module that source defines.
struct StandinModule;
using HMODULE = StandinModule*;

// Wide literals: OLESTR("x") is a UTF-16 literal on both platforms.
#define OLESTR(str) u##str

// Success is decided by sign alone, so S_FALSE (1) counts as success; hresult_of(0x80004005)
// becomes a negative int32, so FAILED(E_FAIL) is true.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// ---- HRESULTs the system meets ----
constexpr HRESULT hresult_of(std::uint32_t bits) { return static_cast<HRESULT>(bits); }
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
// Each code is written as its unsigned 32-bit pattern and cast by hresult_of, so every error
// constant here has the high bit set and is negative.
inline constexpr HRESULT E_NOTIMPL = hresult_of(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hresult_of(0x80004002);
inline constexpr HRESULT E_POINTER = hresult_of(0x80004003);
inline constexpr HRESULT E_FAIL = hresult_of(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = hresult_of(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = hresult_of(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = hresult_of(0x80070057);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hresult_of(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = hresult_of(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = hresult_of(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hresult_of(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = hresult_of(0x80020006);
inline constexpr HRESULT DISP_E_BADVARTYPE = hresult_of(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = hresult_of(0x80020009);
inline constexpr HRESULT DISP_E_BADINDEX = hresult_of(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = hresult_of(0x8002000E);
inline constexpr HRESULT RPC_E_CALL_REJECTED = hresult_of(0x80010001);
inline constexpr HRESULT RPC_E_SERVERCALL_RETRYLATER = hresult_of(0x8001010A);
inline constexpr HRESULT RPC_E_CHANGED_MODE = hresult_of(0x80010106);
inline constexpr HRESULT RPC_E_DISCONNECTED = hresult_of(0x80010108);
inline constexpr HRESULT CO_E_NOTINITIALIZED = hresult_of(0x800401F0);
inline constexpr HRESULT CO_E_CLASSSTRING = hresult_of(0x800401F3);
inline constexpr HRESULT MK_E_UNAVAILABLE = hresult_of(0x800401E3);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hresult_of(0x80040154);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = hresult_of(0x80040110);

// ---- GUIDs ----
struct GUID {
  // Sixteen bytes in all; identity is decided by comparing every field, never by interpreting the
  // values.
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPCLSID = CLSID*;

// Compares field by field and all eight Data4 bytes; operator== below lets CLSIDs and IIDs be
// compared with == as the runtime does.
inline bool IsEqualGUID(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}
inline bool operator==(const GUID& a, const GUID& b) { return IsEqualGUID(a, b); }

// Defined in the runtime source; within this process only their identity matters.
extern const IID IID_NULL;
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IErrorInfo;
extern const IID IID_IRestrictedErrorInfo;

// ---- Interfaces ----
struct ITypeInfo;
// The destructor is protected and non-virtual, so an object cannot be deleted through an interface
// pointer; lifetime goes only through AddRef and Release.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

// ---- VARIANT ----
enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  // These are flag bits combined with a base type: VT_ARRAY | VT_VARIANT is 0x2000 | 12 = 0x200C,
  // an array of VARIANTs.
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
};
// True is all bits set (-1), not 1, so a boolVal of 1 equals neither constant; testing against
// VARIANT_FALSE is the dependable check.
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

// The stand-in keeps at most two dimensions, which is all a worksheet range needs.
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  PVOID pvData;
  // Room for two bounds only; cDims says how many of them are in use.
  SAFEARRAYBOUND rgsabound[2];
};
using LPSAFEARRAY = SAFEARRAY*;

struct IDispatch;
struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  // Only the member that vt names holds a meaningful value; the others reinterpret the same bytes.
  union {
    LONG lVal;
    SHORT iVal;
    float fltVal;
    DOUBLE dblVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    SCODE scode;
    VARIANT_BOOL boolVal;
    VARIANT* pvarVal;
    std::int64_t llVal;
  };
};
using VARIANTARG = VARIANT;

// By the IDispatch convention rgvarg holds arguments last-to-first, and the cNamedArgs ids in
// rgdispidNamedArgs name the leading entries; a property put names its value DISPID_PROPERTYPUT.
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

// Filled by Invoke when it returns DISP_E_EXCEPTION; the error is carried either in wCode or in
// scode.
struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

// Flags are bits and may be combined; callers commonly send DISPATCH_METHOD | DISPATCH_PROPERTYGET
// (3) for a read.
inline constexpr WORD DISPATCH_METHOD = 1;
inline constexpr WORD DISPATCH_PROPERTYGET = 2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 8;
inline constexpr DISPID DISPID_UNKNOWN = -1;
// The named-argument id that marks the new value of a property put.
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                DISPID* ids) = 0;
  // Dispatches member `id` according to `flags`; on failure excep_info and arg_error can carry
  // details back to the caller.
  virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excep_info, UINT* arg_error) = 0;

 protected:
  ~IDispatch() = default;
};

struct IErrorInfo : IUnknown {
  virtual HRESULT GetGUID(GUID* guid) = 0;
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* help_file) = 0;
  virtual HRESULT GetHelpContext(DWORD* help_context) = 0;

 protected:
  ~IErrorInfo() = default;
};

// Reached by QueryInterface on an IErrorInfo object, and only when that object carries a
// restricted description.
struct IRestrictedErrorInfo : IUnknown {
  virtual HRESULT GetErrorDetails(BSTR* description, HRESULT* error,
                                  BSTR* restricted_description, BSTR* capability_sid) = 0;
  virtual HRESULT GetReference(BSTR* reference) = 0;

 protected:
  ~IRestrictedErrorInfo() = default;
};

// ---- BSTR ----
BSTR SysAllocString(const OLECHAR* text);
// Takes an explicit unit count, so the text need not end in a zero and may contain zeros.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
UINT SysStringLen(BSTR text);
void SysFreeString(BSTR text);

// ---- VARIANT ----
void VariantInit(VARIANTARG* variant);
HRESULT VariantClear(VARIANTARG* variant);
HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source);

// ---- SAFEARRAY (element type VT_VARIANT only) ----
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value);
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value);
UINT SafeArrayGetDim(SAFEARRAY* array);
// Dimensions are numbered from 1, as in the system API.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);

// ---- Error information of the calling thread ----
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// S_FALSE and a null pointer when the thread holds none; the thread's slot is emptied.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);

// ---- Apartments ----
inline constexpr DWORD COINIT_MULTITHREADED = 0;
// The runtime accepts only these two modes; any other value gets E_INVALIDARG.
inline constexpr DWORD COINIT_APARTMENTTHREADED = 2;
HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit);
void CoUninitialize();

// ---- Classes and running objects ----
inline constexpr DWORD CLSCTX_INPROC_SERVER = 1;
// The runtime ignores the context argument, so either value creates the same in-process object.
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 4;
inline constexpr DWORD ACTIVEOBJECT_STRONG = 0;
HRESULT CLSIDFromProgID(LPCOLESTR prog_id, LPCLSID clsid);
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid,
                         LPVOID* object);
// The running object table holds one object; a second registration fails until the first is
// revoked.
HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD flags, DWORD* registration);
HRESULT RevokeActiveObject(DWORD registration, void* reserved);
HRESULT GetActiveObject(REFCLSID clsid, void* reserved, IUnknown** object);

// ---- System messages ----
inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
// Flag bits; FormatMessageW needs FORMAT_MESSAGE_ALLOCATE_BUFFER and searches a module table
// before the system table.
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
// The stand-in knows one module with a message table: "ntdll.dll" (status codes).
HMODULE GetModuleHandleW(LPCWSTR module_name);
// Only the allocating form is offered: `buffer` receives a LocalFree-able text.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id,
                     LPWSTR buffer, DWORD size, va_list* arguments);
// Frees a text handed out by FormatMessageW and returns nullptr, which means success.
HLOCAL LocalFree(HLOCAL memory);

#endif
