/*
 * Late-bound IDispatch calls rest on one routine, dispatch_invoke: it looks up the member name,
 * reverses the arguments into DISPPARAMS order, invokes, and clears the arguments on every path. A
 * failed HRESULT becomes a ComError through com_error_from_hresult, which uses the thread's error
 * information, else the system message table. The short forms put properties, call methods, and
 * through take_dispatch return an object as a DispatchPtr owning one reference; read_property
 * converts a value and checks its clearing. The remaining functions convert between UTF-8, BSTR,
 * VARIANT and CellValue, relying on Variant to own and clear a VARIANT.
 */
#include "lib/excel_windows/com_helpers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ranges>

#include <fmt/format.h>

#include "lib/text/number_text.hpp"
#include "lib/text/utf16.hpp"

namespace kelvo::excel_windows {

namespace {

// Passed to both GetIDsOfNames and Invoke, so name lookup and the call use one fixed locale.
constexpr LCID kEnglishUnitedStates = 0x0409;
constexpr DWORD kNtStatusBit = 0x10000000;

std::string trim_trailing_breaks(std::string text) {
  // Only trailing whitespace is removed. Text that is empty or all whitespace becomes empty,
  // because npos erases from index 0.
  const auto end = text.find_last_not_of(" \t\n\v\f\r");
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

// Takes a BSTR handed out by a COM call.
std::string take_bstr(BSTR& text) {
  // A null BSTR gives empty text. The caller's pointer is nulled after freeing so the same BSTR
  // cannot be freed twice through it.
  std::string result = bstr_to_text(text);
  SysFreeString(text);
  text = nullptr;
  return result;
}

std::string error_info_description(IErrorInfo* info) {
  std::string description;
  IRestrictedErrorInfo* restricted = nullptr;
  // The restricted text is preferred, then the plain GetErrorDetails text, then
  // IErrorInfo::GetDescription. The capability string is only freed.
  if (SUCCEEDED(info->QueryInterface(IID_IRestrictedErrorInfo,
                                     reinterpret_cast<void**>(&restricted))) &&
      restricted != nullptr) {
    BSTR plain = nullptr;
    BSTR restricted_text = nullptr;
    BSTR capability = nullptr;
    HRESULT code = S_OK;
    if (SUCCEEDED(restricted->GetErrorDetails(&plain, &code, &restricted_text, &capability))) {
      std::string restricted_description = take_bstr(restricted_text);
      std::string plain_description = take_bstr(plain);
      take_bstr(capability);
      description = restricted_description.empty() ? std::move(plain_description)
                                                   : std::move(restricted_description);
    }
    // Released whether or not GetErrorDetails succeeded.
    restricted->Release();
  }
  if (description.empty()) {
    BSTR text = nullptr;
    if (SUCCEEDED(info->GetDescription(&text))) description = take_bstr(text);
  }
  return description;
}

std::string system_message(HRESULT code) {
  DWORD id = static_cast<DWORD>(code);
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER, FormatMessageW allocates the text and stores its pointer
  // in `buffer`; hence the cast of &buffer and the LocalFree below.
  LPCVOID module = nullptr;
  // Status codes wrapped as HRESULTs live in the message table of ntdll.dll.
  if ((id & kNtStatusBit) != 0) {
    id &= ~kNtStatusBit;
    module = GetModuleHandleW(OLESTR("ntdll.dll"));
    flags |= FORMAT_MESSAGE_FROM_HMODULE;
  }
  LPWSTR buffer = nullptr;
  const DWORD length =
      FormatMessageW(flags, module, id, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  // A code with no message gives length 0 and empty text, so ComError::text then shows the code
  // alone.
  std::string text = length == 0 ? std::string() : text::utf16_to_utf8(buffer, length);
  if (buffer != nullptr) LocalFree(buffer);
  return text;
}

void clear_all(std::vector<VARIANT>& arguments) {
  // Releases any BSTRs and object references the arguments hold.
  for (auto& argument : arguments) VariantClear(&argument);
}

// AddRef comes before clear, which releases the VARIANT's own reference, so exactly one reference
// ends up in the DispatchPtr. If the clear fails, the DispatchPtr releases that reference on
// return and the error is reported.
ComResult<DispatchPtr> take_dispatch(ComResult<Variant> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  const VARIANT& value = result->get();
  if (value.vt != VT_DISPATCH) return std::unexpected(com_error("Expected VT_DISPATCH variant"));
  if (value.pdispVal == nullptr) return std::unexpected(com_error("Dispatch pointer is null"));
  value.pdispVal->AddRef();
  DispatchPtr object(value.pdispVal);
  if (HRESULT hr = result->clear(); FAILED(hr)) return std::unexpected(com_error_from_hresult(hr));
  return object;
}

// Reads `property` and converts its answer; the answer is cleared and the clearing checked.
template <typename Convert>
auto read_property(IDispatch* object, std::string_view property, Convert convert)
    -> decltype(convert(std::declval<const VARIANT&>())) {
  auto answer = dispatch_invoke(object, property, kGet, {});
  if (!answer) return std::unexpected(std::move(answer.error()));
  // The conversion runs before the clear. A failed clear replaces even a successful conversion,
  // and a conversion error is returned only when clearing succeeded.
  auto converted = convert(answer->get());
  if (HRESULT hr = answer->clear(); FAILED(hr)) return std::unexpected(com_error_from_hresult(hr));
  return converted;
}

template <typename T>
T saturate(double number) {
  // NaN gives 0, values beyond the limits clamp, and values inside truncate toward zero. For
  // int32, 3e10 gives 2147483647 and -2.9 gives -2; for uint32, -1.5 gives 0 through the low
  // bound.
  if (std::isnan(number)) return T{0};
  constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double high = static_cast<double>(std::numeric_limits<T>::max());
  if (number <= low) return std::numeric_limits<T>::min();
  if (number >= high) return std::numeric_limits<T>::max();
  return static_cast<T>(number);
}

template <typename T>
ComResult<T> saturating(ComResult<double> number) {
  if (!number) return std::unexpected(std::move(number.error()));
  return saturate<T>(*number);
}

ComResult<DispatchPtr> item_of_collection(IDispatch* parent, std::string_view collection,
                                          std::string_view name) {
  // Calls Item with `name` on the named collection of `parent`, for example Workbooks.Item(name).
  // A failed collection read is returned as is.
  auto items = get_dispatch_property(parent, collection);
  if (!items) return items;
  std::vector<VARIANT> arguments{variant_text(name)};
  return call_dispatch_method(items->get(), "Item", std::move(arguments));
}

}  // namespace

std::string ComError::text() const {
  // The code is reinterpreted as unsigned and printed as eight upper-case hex digits, so negative
  // HRESULTs show their full bit pattern.
  const auto code_text = fmt::format("0x{:08X}", static_cast<std::uint32_t>(code));
  return description.empty() ? code_text : fmt::format("{} ({})", description, code_text);
}

ComError com_error_from_hresult(HRESULT code) {
  IErrorInfo* info = nullptr;
  // GetErrorInfo returns S_FALSE when the thread has no error information. When it does, its
  // description is used even if empty, with no fallback to the system message.
  if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
    std::string description = error_info_description(info);
    info->Release();
    return {code, trim_trailing_breaks(std::move(description))};
  }
  return {code, trim_trailing_breaks(system_message(code))};
}

ComError com_error(std::string description) { return {E_FAIL, std::move(description)}; }

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    // The old value is cleared before the bitwise copy, and `other` is reset to empty so its
    // destructor frees nothing a second time.
    VariantClear(&value_);
    value_ = other.value_;
    VariantInit(&other.value_);
  }
  return *this;
}

namespace {

// `Field` is a pointer to the VARIANT member to fill, such as &VARIANT::lVal for VT_I4. Each
// caller pairs it with the matching `vt`.
template <auto Field, typename T>
VARIANT scalar_variant(VARTYPE vt, T value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  v.*Field = value;
  return v;
}

}  // namespace

VARIANT variant_i4(std::int32_t value) { return scalar_variant<&VARIANT::lVal>(VT_I4, value); }

VARIANT variant_r8(double value) { return scalar_variant<&VARIANT::dblVal>(VT_R8, value); }

VARIANT variant_bool(bool value) {
  // VARIANT_TRUE has all bits set rather than being 1, as COM booleans require.
  return scalar_variant<&VARIANT::boolVal>(VT_BOOL, value ? VARIANT_TRUE : VARIANT_FALSE);
}

VARIANT variant_text(std::string_view text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // An empty text stores a null BSTR, which COM treats as an empty string. The BSTR is freed when
  // the VARIANT is cleared.
  v.bstrVal = text_to_bstr(text);
  return v;
}

VARIANT variant_dispatch(IDispatch* object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
  // The extra reference is the one VariantClear later releases, so the caller keeps its own.
  if (object != nullptr) object->AddRef();
  return v;
}

std::basic_string<OLECHAR> to_ole_string(std::string_view text) {
  return text::utf8_to_utf16<OLECHAR>(text);
}

BSTR text_to_bstr(std::string_view text) {
  if (text.empty()) return nullptr;
  const auto units = to_ole_string(text);
  // The UTF-16 length is passed explicitly, so embedded null characters are kept.
  return SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
}

std::string bstr_to_text(BSTR text) {
  if (text == nullptr) return {};
  return text::utf16_to_utf8(text, SysStringLen(text));
}

ComResult<Variant> dispatch_invoke(IDispatch* object, std::string_view member, WORD kind,
                                   std::vector<VARIANT> arguments, bool property_put) {
  if (object == nullptr) {
    clear_all(arguments);
    return std::unexpected(com_error("Dispatch pointer is null"));
  }
  // The name is converted and resolved to a DISPID on every call; nothing here caches it.
  auto name = to_ole_string(member);
  LPOLESTR names[] = {name.data()};
  DISPID id = DISPID_UNKNOWN;
  if (HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, kEnglishUnitedStates, &id);
      FAILED(hr)) {
    clear_all(arguments);
    return std::unexpected(com_error_from_hresult(hr));
  }

  // DISPPARAMS lists the last argument first.
  std::ranges::reverse(arguments);
  // After the reversal, Add(a, b, c) sits in rgvarg as c, b, a. A property put also names its
  // single argument DISPID_PROPERTYPUT, as Invoke requires for puts.
  DISPID named_put = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.rgvarg = arguments.empty() ? nullptr : arguments.data();
  params.cArgs = static_cast<UINT>(arguments.size());
  if (property_put) {
    params.rgdispidNamedArgs = &named_put;
    params.cNamedArgs = 1;
  }

  // Invoke writes any answer straight into this owned Variant.
  Variant result;
  EXCEPINFO exception{};
  UINT argument_error = 0;
  const HRESULT hr = object->Invoke(id, IID_NULL, kEnglishUnitedStates, kind, &params,
                                    result.out(), &exception, &argument_error);
  // The exception texts are never read, but they are ours to free.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  // Arguments are cleared after Invoke whatever its outcome, because the caller keeps ownership of
  // them.
  clear_all(arguments);
  if (FAILED(hr)) {
    // The error is built before the answer is cleared, while the thread's error information still
    // describes this call.
    ComError error = com_error_from_hresult(hr);
    result.clear();
    return std::unexpected(std::move(error));
  }
  return result;
}

ComResult<void> put_property(IDispatch* object, std::string_view property, VARIANT value) {
  // From here the value belongs to the call, and dispatch_invoke clears it.
  std::vector<VARIANT> arguments{value};
  auto result = dispatch_invoke(object, property, DISPATCH_PROPERTYPUT, std::move(arguments), true);
  if (!result) return std::unexpected(std::move(result.error()));
  return {};
}

ComResult<void> call_method(IDispatch* object, std::string_view member,
                            std::vector<VARIANT> arguments) {
  // Any answer is freed by its Variant when it goes out of scope.
  auto answer = dispatch_invoke(object, member, kCall, std::move(arguments));
  if (!answer) return std::unexpected(std::move(answer.error()));
  return {};
}

ComResult<DispatchPtr> get_dispatch_property(IDispatch* object, std::string_view property) {
  // Both object-returning forms fail unless the answer is a non-null VT_DISPATCH.
  return take_dispatch(dispatch_invoke(object, property, kGet, {}));
}

ComResult<DispatchPtr> call_dispatch_method(IDispatch* object, std::string_view member,
                                            std::vector<VARIANT> arguments) {
  return take_dispatch(dispatch_invoke(object, member, kCall, std::move(arguments)));
}

ComResult<bool> get_bool_property(IDispatch* object, std::string_view property) {
  return read_property(object, property, [&](const VARIANT& value) -> ComResult<bool> {
    // Accepts VT_BOOL or VT_I4, with any non-zero value meaning true.
    if (value.vt == VT_BOOL) return value.boolVal != 0;
    if (value.vt == VT_I4) return value.lVal != 0;
    return std::unexpected(
        com_error(fmt::format("Excel Application.{} is not a boolean value", property)));
  });
}

ComResult<std::int32_t> read_i32(IDispatch* object, std::string_view property) {
  // Read as a double first, so a VT_R8 answer such as 2.7 becomes 2 and an out-of-range value
  // clamps.
  return saturating<std::int32_t>(read_property(object, property, variant_to_f64));
}

ComResult<std::uint32_t> read_u32(IDispatch* object, std::string_view property) {
  return saturating<std::uint32_t>(read_property(object, property, variant_to_f64));
}

ComResult<std::string> read_text(IDispatch* object, std::string_view property) {
  return read_property(object, property, variant_to_string);
}

ComResult<std::pair<std::int32_t, std::int32_t>> range_size(IDispatch* range) {
  auto rows = get_dispatch_property(range, "Rows");
  if (!rows) return std::unexpected(std::move(rows.error()));
  auto columns = get_dispatch_property(range, "Columns");
  if (!columns) return std::unexpected(std::move(columns.error()));
  auto row_count = dispatch_invoke(rows->get(), "Count", kGet, {});
  if (!row_count) return std::unexpected(std::move(row_count.error()));
  auto column_count = dispatch_invoke(columns->get(), "Count", kGet, {});
  if (!column_count) return std::unexpected(std::move(column_count.error()));
  auto row_number = variant_to_f64(row_count->get());
  // A conversion error returns before the explicit clears below. Both Variants are still cleared
  // when destroyed, just without the result being checked.
  if (!row_number) return std::unexpected(std::move(row_number.error()));
  auto column_number = variant_to_f64(column_count->get());
  if (!column_number) return std::unexpected(std::move(column_number.error()));
  for (Variant* count : {&*row_count, &*column_count}) {
    if (HRESULT hr = count->clear(); FAILED(hr)) return std::unexpected(com_error_from_hresult(hr));
  }
  return std::pair{saturate_i32(*row_number), saturate_i32(*column_number)};
}

ComResult<DispatchPtr> get_workbook(IDispatch* application, std::string_view workbook_name) {
  return item_of_collection(application, "Workbooks", workbook_name);
}

ComResult<DispatchPtr> get_worksheet(IDispatch* workbook, std::string_view sheet_name) {
  return item_of_collection(workbook, "Worksheets", sheet_name);
}

ComResult<std::int32_t> excel_ordinal(std::int64_t zero_based, std::string_view what) {
  // Computed in 64 bits so the successor cannot overflow: 0 gives 1, while 2147483647 gives
  // 2147483648, which is refused.
  const std::int64_t ordinal = zero_based + 1;
  if (ordinal > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected(com_error(fmt::format("{} is out of range", what)));
  }
  return static_cast<std::int32_t>(ordinal);
}

ComResult<double> variant_to_f64(const VARIANT& value) {
  // Only VT_I4 and VT_R8 count as numbers; any other kind fails with its vt in the message.
  if (value.vt == VT_I4) return static_cast<double>(value.lVal);
  if (value.vt == VT_R8) return value.dblVal;
  return std::unexpected(com_error(fmt::format("Expected numeric variant, got vt={}", value.vt)));
}

std::int32_t saturate_i32(double number) { return saturate<std::int32_t>(number); }

ComResult<std::string> variant_to_string(const VARIANT& value) {
  if (value.vt == VT_BSTR) return bstr_to_text(value.bstrVal);
  return std::unexpected(com_error(fmt::format("Expected string variant, got vt={}", value.vt)));
}

std::optional<std::string> variant_to_display_text(const VARIANT& value) {
  switch (value.vt) {
    case VT_I4:
      // Integers print in plain decimal, booleans as lowercase "true" or "false", and a null BSTR
      // as empty text.
      return fmt::format("{}", value.lVal);
    case VT_R8:
      return text::fixed_number_text(value.dblVal);
    case VT_BSTR:
      return bstr_to_text(value.bstrVal);
    case VT_BOOL:
      return value.boolVal != 0 ? "true" : "false";
    default:
      return std::nullopt;
  }
}

VARIANT cell_value_to_variant(CellValue value) {
  if (const auto* text = value.as_text()) return variant_text(*text);
  if (const auto* number = value.as_number()) return variant_r8(*number);
  if (const auto* flag = value.as_boolean()) return variant_bool(*flag);
  // A value that is none of text, number or boolean becomes an empty-text VARIANT holding a null
  // BSTR.
  return variant_text("");
}

}  // namespace kelvo::excel_windows
