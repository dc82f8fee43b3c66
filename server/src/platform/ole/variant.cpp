// BSTR, VARIANT and SAFEARRAY of the stand-in runtime, with the live counters.

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/ole/standin.hpp"

namespace kelvo::ole_standin {

namespace {

// Every live BSTR and SAFEARRAY is tracked so that a double free is counted, not obeyed.
struct Registry {
  std::mutex mutex;
  std::unordered_set<const void*> bstrs;
  std::unordered_set<const void*> safearrays;
  std::atomic<long> live_objects{0};
  std::atomic<long> invalid_frees{0};
};

// A function-local static is built on first use, so counting works even for objects made during
// static initialization.
Registry& registry() {
  static Registry instance;
  return instance;
}

bool track(std::unordered_set<const void*>& set, const void* p) {
  std::lock_guard lock(registry().mutex);
  return set.insert(p).second;
}

// Only a live pointer is erased and reported freeable. Anything else adds one to invalid_frees and
// the caller must release nothing: a second SysFreeString of one BSTR counts one and frees
// nothing.
bool untrack(std::unordered_set<const void*>& set, const void* p) {
  std::lock_guard lock(registry().mutex);
  if (set.erase(p) == 1) return true;
  ++registry().invalid_frees;
  return false;
}

}  // namespace

Counters counters() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return {r.live_objects.load(), static_cast<long>(r.bstrs.size()),
          static_cast<long>(r.safearrays.size()), r.invalid_frees.load()};
}

void note_object_created() { ++registry().live_objects; }
void note_object_destroyed() { --registry().live_objects; }

}  // namespace kelvo::ole_standin

using kelvo::ole_standin::registry;

namespace {

// A BSTR points just past a 32-bit byte length and is followed by a NUL code unit.
BSTR allocate_bstr(const OLECHAR* text, UINT length) {
  // Room for the 4-byte length plus the units and one NUL unit of 2 bytes each: length 3 takes 4 +
  // 4 * 2 = 12 bytes and stores 6 as the byte length.
  auto* block = static_cast<unsigned char*>(
      std::malloc(sizeof(std::uint32_t) + (static_cast<std::size_t>(length) + 1) * 2));
  if (block == nullptr) return nullptr;
  const std::uint32_t bytes = length * 2;
  std::memcpy(block, &bytes, sizeof bytes);
  auto* units = reinterpret_cast<OLECHAR*>(block + sizeof bytes);
  if (text != nullptr) {
    std::memcpy(units, text, static_cast<std::size_t>(length) * 2);
  } else {
    std::memset(units, 0, static_cast<std::size_t>(length) * 2);
  }
  units[length] = 0;
  // The pointer handed out is the key, since that is what SysFreeString receives.
  kelvo::ole_standin::track(registry().bstrs, units);
  return units;
}

// A 3 by 2 array has 6 elements, and any empty dimension makes the count 0.
std::size_t element_count(const SAFEARRAY* array) {
  std::size_t count = 1;
  for (USHORT d = 0; d < array->cDims; ++d) count *= array->rgsabound[d].cElements;
  return count;
}

// Column-major storage as on Windows: the first index varies fastest.
VARIANT* element_at(SAFEARRAY* array, const LONG* indices) {
  // Example with bounds (lower 1, 3 elements) and (lower 1, 2 elements) and indices (2, 2): the
  // first dimension adds 1 and sets the stride to 3, and the second adds 1 * 3, so the offset is
  // 4.
  std::size_t offset = 0;
  std::size_t stride = 1;
  for (USHORT d = 0; d < array->cDims; ++d) {
    const auto& bound = array->rgsabound[d];
    // In long long, so subtracting a negative lower bound cannot overflow; an index outside any
    // dimension gives nullptr.
    const long long relative = static_cast<long long>(indices[d]) - bound.lLbound;
    if (relative < 0 || relative >= static_cast<long long>(bound.cElements)) return nullptr;
    offset += static_cast<std::size_t>(relative) * stride;
    stride *= bound.cElements;
  }
  return static_cast<VARIANT*>(array->pvData) + offset;
}

SAFEARRAY* copy_array(const SAFEARRAY* source) {
  SAFEARRAYBOUND bounds[2] = {source->rgsabound[0], source->rgsabound[1]};
  SAFEARRAY* copy = SafeArrayCreate(VT_VARIANT, source->cDims, bounds);
  if (copy == nullptr) return nullptr;
  const auto* from = static_cast<const VARIANT*>(source->pvData);
  auto* to = static_cast<VARIANT*>(copy->pvData);
  // VariantCopy reallocates strings, adds interface references and copies nested arrays in turn.
  for (std::size_t i = 0, n = element_count(source); i < n; ++i) VariantCopy(&to[i], &from[i]);
  return copy;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  // An empty text still gives a live, tracked BSTR of length 0.
  if (text == nullptr) return nullptr;
  UINT length = 0;
  while (text[length] != 0) ++length;
  return allocate_bstr(text, length);
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) { return allocate_bstr(text, length); }

UINT SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  std::uint32_t bytes = 0;
  std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof bytes, sizeof bytes);
  return bytes / 2;
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  // An untracked pointer is counted by untrack and never passed to free.
  if (!kelvo::ole_standin::untrack(registry().bstrs, text)) return;
  std::free(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

void VariantInit(VARIANTARG* variant) {
  std::memset(variant, 0, sizeof *variant);
  variant->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* variant) {
  if (variant == nullptr) return E_INVALIDARG;
  switch (variant->vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_ERROR: case VT_BOOL:
      break;
    case VT_BSTR:
      SysFreeString(variant->bstrVal);
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (variant->punkVal != nullptr) variant->punkVal->Release();
      break;
    case VT_ARRAY | VT_VARIANT:
      // A failed destroy, as for an array no longer tracked, returns its error and leaves the
      // variant untouched.
      if (HRESULT hr = SafeArrayDestroy(variant->parray); FAILED(hr)) return hr;
      break;
    default:
      // A by-reference variant owns nothing and is just reset; any other type, including arrays of
      // other element types, is refused unchanged.
      if ((variant->vt & VT_BYREF) == 0) return DISP_E_BADVARTYPE;
  }
  VariantInit(variant);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source) {
  if (destination == nullptr || source == nullptr) return E_INVALIDARG;
  // Must precede the clear, which would free the payload about to be copied.
  if (destination == source) return S_OK;
  // A failed clear leaves the destination unchanged; a later out-of-memory leaves it VT_EMPTY.
  if (HRESULT hr = VariantClear(destination); FAILED(hr)) return hr;
  VARIANT copy = *source;
  switch (source->vt) {
    case VT_BSTR:
      if (source->bstrVal != nullptr) {
        // The stored length, not a NUL scan, so embedded NUL units survive.
        copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
      }
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (source->punkVal != nullptr) source->punkVal->AddRef();
      break;
    case VT_ARRAY | VT_VARIANT:
      if (source->parray != nullptr) {
        copy.parray = copy_array(source->parray);
        if (copy.parray == nullptr) return E_OUTOFMEMORY;
      }
      break;
    default:
      break;
  }
  *destination = copy;
  return S_OK;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
  // Anything other than VARIANT elements in one or two dimensions gives null.
  if (vt != VT_VARIANT || dims < 1 || dims > 2 || bounds == nullptr) return nullptr;
  auto* array = new SAFEARRAY{};
  array->cDims = static_cast<USHORT>(dims);
  array->fFeatures = 0x0800;  // elements are VARIANTs
  array->cbElements = sizeof(VARIANT);
  // Bounds are kept in the order given: rgsabound[0] is the first dimension.
  for (UINT d = 0; d < dims; ++d) array->rgsabound[d] = bounds[d];
  const std::size_t count = element_count(array);
  auto* data = new VARIANT[count];
  for (std::size_t i = 0; i < count; ++i) VariantInit(&data[i]);
  array->pvData = data;
  kelvo::ole_standin::track(registry().safearrays, array);
  return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  // Null counts as destroyed; an untracked array counts as an invalid free and nothing is
  // released.
  if (array == nullptr) return S_OK;
  if (!kelvo::ole_standin::untrack(registry().safearrays, array)) return E_INVALIDARG;
  auto* data = static_cast<VARIANT*>(array->pvData);
  // Clearing the elements first returns the strings, interfaces and nested arrays they hold to the
  // counters.
  for (std::size_t i = 0, n = element_count(array); i < n; ++i) VariantClear(&data[i]);
  delete[] data;
  delete array;
  return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value) {
  if (array == nullptr || indices == nullptr || value == nullptr) return E_INVALIDARG;
  VARIANT* slot = element_at(array, indices);
  if (slot == nullptr) return DISP_E_BADINDEX;
  // The old slot value is released by the copy; the caller keeps ownership of value.
  return VariantCopy(slot, static_cast<const VARIANT*>(value));
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value) {
  if (array == nullptr || indices == nullptr || value == nullptr) return E_INVALIDARG;
  VARIANT* slot = element_at(array, indices);
  if (slot == nullptr) return DISP_E_BADINDEX;
  auto* out = static_cast<VARIANT*>(value);
  // Initialized first, so the copy's clear never acts on what the caller's variant held; the
  // caller owns the result.
  VariantInit(out);
  return VariantCopy(out, slot);
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array == nullptr ? 0 : array->cDims; }

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  *bound = array->rgsabound[dim - 1].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  const auto& b = array->rgsabound[dim - 1];
  *bound = static_cast<LONG>(b.lLbound + static_cast<long long>(b.cElements) - 1);
  return S_OK;
}
