#pragma once

// The member-table machinery of the stand-in Excel's objects: each class lists its members once
// (name, get-or-call handler, put handler, argument count), and one Invoke serves them all: name
// lookup, call kind, named-argument and argument-count checks, journal, injected faults and
// Excel's error reporting.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/excel/excel.hpp"
#include "platform/ole/standin.hpp"

namespace kelvo::excel_standin {

// A refusal. With a description it is Excel's own (DISP_E_EXCEPTION with error information
// and EXCEPINFO, `code` as scode); without one, `code` is Invoke's result as it stands.
struct Fault {
  HRESULT code = E_FAIL;
  std::string description;
};
inline constexpr HRESULT kExcelError = hresult_of(0x800A03EC);
Fault excel_fault(std::string description);

using Reply = std::expected<VARIANT, Fault>;  // the VARIANT is owned by the reply
using PutReply = std::expected<void, Fault>;

struct Call {
  WORD flags = 0;
  std::vector<const VARIANT*> args;  // in the member's own order
  const VARIANT* value = nullptr;    // the value of a property put
};

// Argument readers; an argument of the wrong kind is Excel's refusal.
std::expected<std::string, Fault> text_arg(const VARIANT& value);
std::expected<std::int32_t, Fault> int_arg(const VARIANT& value);
std::expected<bool, Fault> bool_arg(const VARIANT& value);
// An index (number) or a name (text), as collections' Item takes it.
std::expected<std::variant<std::int32_t, std::string>, Fault> key_arg(const VARIANT& value);

// The answer of a method that gives nothing back: VT_EMPTY.
Reply nothing();
// The answer of a property read over cells whose values differ: VT_NULL.
Reply mixed();

class ExcelObject;
Reply object_reply(ExcelObject* created);  // hands the creation reference to the reply

class ExcelObject : public ole_standin::Object<IDispatch, IID_IDispatch> {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argument_error) override;

  const std::shared_ptr<Instance>& instance() const { return instance_; }
  // How the journal names this object.
  virtual std::string describe() const = 0;

 protected:
  explicit ExcelObject(std::shared_ptr<Instance> instance) : instance_(std::move(instance)) {}

 private:
  virtual std::size_t member_count() const = 0;
  virtual std::string_view member_name(std::size_t index) const = 0;
  virtual Reply call_member(std::size_t index, const Call& call) = 0;

  std::shared_ptr<Instance> instance_;
};

// How many positional arguments a get or call takes.
struct Arity {
  std::size_t min = 0;
  std::size_t max = 0;
};

template <typename Self>
struct Member {
  std::string_view name;
  Reply (*get)(Self&, const Call&);     // property get or method call; null: none
  PutReply (*put)(Self&, const Call&);  // null: read-only; a put takes no positional argument
  Arity arguments{};                    // of the get or call
};

// Binds a class to its member table `Self::members()`.
template <typename Self>
class ExcelClass : public ExcelObject {
 protected:
  using ExcelObject::ExcelObject;

 private:
  std::size_t member_count() const override { return Self::members().size(); }
  std::string_view member_name(std::size_t index) const override {
    return Self::members()[index].name;
  }
  Reply call_member(std::size_t index, const Call& call) override {
    const Member<Self>& member = Self::members()[index];
    Self& self = static_cast<Self&>(*this);
    const auto count = call.args.size();
    if (call.value != nullptr) {
      if (member.put == nullptr) return std::unexpected(Fault{DISP_E_MEMBERNOTFOUND, {}});
      if (count != 0) return std::unexpected(Fault{DISP_E_BADPARAMCOUNT, {}});
      if (auto done = member.put(self, call); !done) return std::unexpected(done.error());
      return nothing();
    }
    if (member.get == nullptr) return std::unexpected(Fault{DISP_E_MEMBERNOTFOUND, {}});
    if (count < member.arguments.min || count > member.arguments.max) {
      return std::unexpected(Fault{DISP_E_BADPARAMCOUNT, {}});
    }
    return member.get(self, call);
  }
};

// How a journal entry shows one argument.
std::string describe_variant(const VARIANT& value);

}  // namespace kelvo::excel_standin
