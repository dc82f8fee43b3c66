#pragma once

// Late-bound calls into Excel's object model: one general call by member name, short forms for
// the recurring kinds of call, VARIANT conversions and ComError, the error value of the COM
// backend. Runs on the Excel worker thread only.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/tool_schema/cell_value.hpp"
#include "platform/ole/ole.hpp"

namespace kelvo::excel_windows {

// An HRESULT with its description; leaves the backend only as `text()`.
struct ComError {
  HRESULT code = E_FAIL;
  std::string description;

  // "description (0x80004005)", or "0x80004005" alone when there is no description.
  std::string text() const;
};

template <typename T>
using ComResult = std::expected<T, ComError>;

// The error of a failed COM call; the description is taken from the thread's error
// information, else from the system's message table.
ComError com_error_from_hresult(HRESULT code);
// The program's own failure: E_FAIL with `description`.
ComError com_error(std::string description);

struct Releaser {
  void operator()(IUnknown* object) const { object->Release(); }
};
// One owned reference.
using DispatchPtr = std::unique_ptr<IDispatch, Releaser>;

// An owned VARIANT, cleared when destroyed.
class Variant {
 public:
  Variant() { VariantInit(&value_); }
  explicit Variant(VARIANT adopted) : value_(adopted) {}
  Variant(Variant&& other) noexcept : value_(other.value_) { VariantInit(&other.value_); }
  Variant& operator=(Variant&& other) noexcept;
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&value_); }

  const VARIANT& get() const { return value_; }
  VARIANT* out() { return &value_; }
  // Clears now and reports how that went.
  HRESULT clear() { return VariantClear(&value_); }

 private:
  VARIANT value_;
};

// Argument VARIANTs; each owns what it holds until handed to a call.
VARIANT variant_i4(std::int32_t value);
VARIANT variant_r8(double value);
VARIANT variant_bool(bool value);
VARIANT variant_text(std::string_view text);
// Takes a new reference to `object`.
VARIANT variant_dispatch(IDispatch* object);

// UTF-16 forms; an unpaired surrogate read from a BSTR becomes U+FFFD.
std::basic_string<OLECHAR> to_ole_string(std::string_view text);
// The empty text becomes a null BSTR.
BSTR text_to_bstr(std::string_view text);
std::string bstr_to_text(BSTR text);

// Excel's kinds of call.
inline constexpr WORD kGet = DISPATCH_PROPERTYGET;
inline constexpr WORD kCall = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// The one general call. `arguments` are in the member's own order and belong to the call.
ComResult<Variant> dispatch_invoke(IDispatch* object, std::string_view member, WORD kind,
                                   std::vector<VARIANT> arguments, bool property_put = false);
// A call whose answer is not used.
ComResult<void> call_method(IDispatch* object, std::string_view member,
                            std::vector<VARIANT> arguments = {});
ComResult<void> put_property(IDispatch* object, std::string_view property, VARIANT value);
ComResult<DispatchPtr> get_dispatch_property(IDispatch* object, std::string_view property);
ComResult<DispatchPtr> call_dispatch_method(IDispatch* object, std::string_view member,
                                            std::vector<VARIANT> arguments);
ComResult<bool> get_bool_property(IDispatch* object, std::string_view property);
// Excel counts and numbers: VT_I4 or VT_R8, else "Expected numeric variant, got vt={}";
// converted saturating, NaN giving 0. Each read clears its VARIANT and checks the clearing.
ComResult<std::int32_t> read_i32(IDispatch* object, std::string_view property);
ComResult<std::uint32_t> read_u32(IDispatch* object, std::string_view property);
ComResult<std::string> read_text(IDispatch* object, std::string_view property);
// Rows.Count and Columns.Count of a range, both read before either is converted.
ComResult<std::pair<std::int32_t, std::int32_t>> range_size(IDispatch* range);
ComResult<DispatchPtr> get_workbook(IDispatch* application, std::string_view workbook_name);
ComResult<DispatchPtr> get_worksheet(IDispatch* workbook, std::string_view sheet_name);

// Excel counts from 1 and takes a 32-bit signed number: the successor of a place counted from
// 0, refused as "{what} is out of range" when it does not fit.
ComResult<std::int32_t> excel_ordinal(std::int64_t zero_based, std::string_view what);

ComResult<double> variant_to_f64(const VARIANT& value);
// Truncated toward zero and clamped to the 32-bit range, NaN giving 0.
std::int32_t saturate_i32(double number);
ComResult<std::string> variant_to_string(const VARIANT& value);
// Numbers in the shortest fixed notation that reads back the same; no text for kinds that
// have no display form.
std::optional<std::string> variant_to_display_text(const VARIANT& value);
VARIANT cell_value_to_variant(CellValue value);

}  // namespace kelvo::excel_windows
