#include "platform/excel/dispatch.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "lib/excel_windows/com_helpers.hpp"
#include "lib/text/utf16.hpp"

namespace kelvo::excel_standin {

using excel_windows::bstr_to_text;

// Pairs the description with kExcelError, so Invoke reports it through error information and
// EXCEPINFO rather than as a bare code.
Fault excel_fault(std::string description) { return {kExcelError, std::move(description)}; }

std::expected<std::string, Fault> text_arg(const VARIANT& value) {
  // Only a BSTR counts as text; a number is not converted, so 5 passed where text is expected is
  // refused with DISP_E_TYPEMISMATCH.
  if (value.vt == VT_BSTR) return bstr_to_text(value.bstrVal);
  return std::unexpected(Fault{DISP_E_TYPEMISMATCH, {}});
}

std::expected<std::int32_t, Fault> int_arg(const VARIANT& value) {
  if (value.vt == VT_I4) return value.lVal;
  if (value.vt == VT_I2) return value.iVal;
  // A double is accepted when finite and within the int32 magnitude and is rounded half away from
  // zero: 2.5 gives 3, -2.5 gives -3. Because the check uses the absolute value against the
  // positive maximum, -2147483648.0 is refused.
  if (value.vt == VT_R8 && std::isfinite(value.dblVal) &&
      std::abs(value.dblVal) <= std::numeric_limits<std::int32_t>::max()) {
    return static_cast<std::int32_t>(std::lround(value.dblVal));
  }
  return std::unexpected(Fault{DISP_E_TYPEMISMATCH, {}});
}

std::expected<bool, Fault> bool_arg(const VARIANT& value) {
  // Any nonzero VT_BOOL counts as true, covering VARIANT_TRUE (-1) as well as 1; a VT_I4 is also
  // read as a flag.
  if (value.vt == VT_BOOL) return value.boolVal != 0;
  if (value.vt == VT_I4) return value.lVal != 0;
  return std::unexpected(Fault{DISP_E_TYPEMISMATCH, {}});
}

std::expected<std::variant<std::int32_t, std::string>, Fault> key_arg(const VARIANT& value) {
  // Text is tried first; anything else goes through int_arg, so a wrong kind yields int_arg's
  // type-mismatch fault.
  if (value.vt == VT_BSTR) return bstr_to_text(value.bstrVal);
  auto index = int_arg(value);
  if (!index) return std::unexpected(index.error());
  return *index;
}

Reply nothing() {
  VARIANT empty;
  // VariantInit leaves vt as VT_EMPTY, the value a method with no result returns.
  VariantInit(&empty);
  return empty;
}

Reply mixed() {
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  return null;
}

Reply object_reply(ExcelObject* created) {
  VARIANT value;
  VariantInit(&value);
  // No AddRef here: the reply takes over the reference the creator already holds, and whoever
  // receives the VARIANT owns it.
  value.vt = VT_DISPATCH;
  value.pdispVal = created;
  return value;
}

std::string describe_variant(const VARIANT& value) {
  switch (value.vt) {
    case VT_EMPTY:
      return "EMPTY";
    case VT_I4:
      return fmt::format("I4:{}", value.lVal);
    case VT_R8:
      return fmt::format("R8:{}", value.dblVal);
    case VT_BSTR:
      return fmt::format("BSTR:{}", bstr_to_text(value.bstrVal));
    case VT_BOOL:
      return value.boolVal != 0 ? "BOOL:true" : "BOOL:false";
    case VT_ERROR:
      // The code is shown as eight hex digits, e.g. ERROR:0x80020004.
      return fmt::format("ERROR:0x{:08X}", static_cast<std::uint32_t>(value.scode));
    case VT_DISPATCH: {
      const auto* object = dynamic_cast<const ExcelObject*>(value.pdispVal);
      return fmt::format("DISPATCH:{}", object != nullptr ? object->describe() : "?");
    }
    case VT_ARRAY | VT_VARIANT: {
      LONG rows = 0;
      LONG columns = 1;
      // Upper bounds are reported as the sizes, so a 1-based 2x3 array reads ARRAY:2x3; a
      // one-dimensional array keeps columns at 1.
      SafeArrayGetUBound(value.parray, 1, &rows);
      if (SafeArrayGetDim(value.parray) == 2) SafeArrayGetUBound(value.parray, 2, &columns);
      return fmt::format("ARRAY:{}x{}", rows, columns);
    }
    default:
      return fmt::format("VT:{}", value.vt);
  }
}

HRESULT ExcelObject::GetTypeInfoCount(UINT* count) {
  // Reporting zero type infos tells callers to use GetIDsOfNames and Invoke only, consistent with
  // GetTypeInfo's E_NOTIMPL.
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT ExcelObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
  if (instance_->vanished()) return RPC_E_DISCONNECTED;
  // Every slot starts unknown, so names beyond the first, which are never matched, read
  // DISPID_UNKNOWN.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  // Member names are matched ignoring case; named parameters are not offered.
  const std::string wanted = text::utf16_to_utf8(names[0], std::u16string_view(names[0]).size());
  for (std::size_t index = 0; index < member_count(); ++index) {
    if (equal_ignoring_case(member_name(index), wanted)) {
      // DISPIDs start at 1, keeping 0 (DISPID_VALUE) free; Invoke subtracts 1 to get the table
      // index back.
      ids[0] = static_cast<DISPID>(index + 1);
      // Any extra names are named-parameter lookups, so the member id is still written but the
      // call reports DISP_E_UNKNOWNNAME.
      return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT ExcelObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                            VARIANT* result, EXCEPINFO* exception, UINT*) {
  // A call starts with no error information; only a refusal below leaves some.
  SetErrorInfo(0, nullptr);
  // Checked before the vanished test, so malformed parameters fail with E_INVALIDARG even after
  // the instance is gone, and no journal entry is made.
  if (params == nullptr || (params->cArgs > 0 && params->rgvarg == nullptr)) return E_INVALIDARG;
  if (instance_->vanished()) return RPC_E_DISCONNECTED;

  // Ids outside 1..member_count are still journalled, with member "?", before being refused.
  const bool known = id >= 1 && static_cast<std::size_t>(id) <= member_count();
  JournalEntry entry{describe(), known ? std::string(member_name(id - 1)) : "?", flags, {}, S_OK};
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  Call call{flags, {}, nullptr};
  UINT positional = params->cArgs;
  if (put) {
    if (params->cNamedArgs != 1 || params->rgdispidNamedArgs == nullptr ||
        params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT || params->cArgs == 0) {
      entry.result = DISP_E_PARAMNOTFOUND;
    } else {
      call.value = &params->rgvarg[0];
      // The put value sits in rgvarg[0] because rgvarg is reversed; the remaining positions are
      // the positional arguments.
      positional = params->cArgs - 1;
    }
  } else if (params->cNamedArgs != 0) {
    entry.result = DISP_E_PARAMNOTFOUND;
  }
  // rgvarg lists the last argument first.
  for (UINT i = 0; i < positional; ++i) {
    // With cArgs 3 and no put, arguments are taken as rgvarg[2], rgvarg[1], rgvarg[0]. With a put
    // and cArgs 3, the value is rgvarg[0] and the positional ones are rgvarg[2], rgvarg[1].
    call.args.push_back(&params->rgvarg[params->cArgs - 1 - i]);
    entry.arguments.push_back(describe_variant(*call.args.back()));
  }
  if (call.value != nullptr) entry.arguments.push_back(describe_variant(*call.value));

  // Every path below ends through finish, so each call after the early parameter checks leaves
  // exactly one journal entry with its final result.
  const auto finish = [&](HRESULT hr) {
    entry.result = hr;
    instance_->journal.push_back(std::move(entry));
    return hr;
  };
  // A pending busy refusal comes first, so it is consumed even by calls to unknown members.
  if (auto rejection = instance_->take_rejection()) return finish(*rejection);
  if (!known) return finish(DISP_E_MEMBERNOTFOUND);
  for (const auto& [member, code] : instance_->failing_members) {
    if (equal_ignoring_case(member, entry.member)) return finish(code);
  }
  if (FAILED(entry.result)) return finish(entry.result);
  // A call with no method, get or put flag reaches no handler.
  if (!put && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) {
    return finish(DISP_E_MEMBERNOTFOUND);
  }

  Reply reply = call_member(static_cast<std::size_t>(id - 1), call);
  if (!reply) {
    const Fault& fault = reply.error();
    // A Fault without description returns its code as Invoke's own result, with no error
    // information set.
    if (fault.description.empty()) return finish(fault.code);
    IErrorInfo* info = ole_standin::create_error_info(fault.description, "Excel");
    SetErrorInfo(0, info);
    // SetErrorInfo keeps its own reference, so the one from create_error_info is released here.
    info->Release();
    if (exception != nullptr) {
      exception->bstrSource = excel_windows::text_to_bstr("Excel");
      exception->bstrDescription = excel_windows::text_to_bstr(fault.description);
      // EXCEPINFO is filled only when the caller supplied one; the error information is set either
      // way.
      exception->scode = fault.code;
    }
    return finish(DISP_E_EXCEPTION);
  }
  if (result != nullptr) {
    *result = *reply;
  } else {
    // With no result slot the reply is cleared, so a returned object or BSTR is released rather
    // than leaked.
    VariantClear(&*reply);
  }
  return finish(S_OK);
}

}  // namespace kelvo::excel_standin
