/*
 * Tests the COM dispatch helpers against a recording IDispatch under the leak-checked OLE runtime.
 * RecordingDispatch resolves three names and records the flags, locale, argument order and named
 * arguments each Invoke receives. It answers with a configured HRESULT and VARIANT, and can also
 * leave thread error info and EXCEPINFO strings behind. The ComHelpers fixture makes one fake per
 * test and releases it before the base class compares counters, so every helper must free
 * arguments, results and exception strings on success and on each failure path. Other tests pin
 * ComError text, where descriptions come from, VARIANT conversions and UTF-16 handling.
 */
#include "lib/excel_windows/com_helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ole/leak_check.hpp"
#include "platform/excel/dispatch.hpp"
#include "platform/excel/excel.hpp"

namespace {

using namespace kelvo::excel_windows;
using kelvo::CellValue;
using kelvo::excel_standin::describe_variant;

// An IDispatch that records what Invoke received and answers as told.
class RecordingDispatch final : public kelvo::ole_standin::Object<IDispatch, IID_IDispatch> {
 public:
  // The constructor and destructor are private, so the fake can only be made here on the heap.
  // Tests end it with Release, never with delete.
  static RecordingDispatch* make() { return new RecordingDispatch; }

  // What the last Invoke saw; arguments as they lay in rgvarg.
  int invokes = 0;
  WORD flags = 0;
  LCID lcid = 0;
  // True when Invoke got no argument array at all, not an empty one. This lets a call without
  // arguments be told apart.
  bool rgvarg_null = false;
  // Each rgvarg slot is rendered by describe_variant in array order. IDispatch lays arguments out
  // last first, so this is the reverse of call order.
  std::vector<std::string> raw_arguments;
  std::vector<DISPID> named;

  // How to answer.
  HRESULT answer_code = S_OK;
  VARIANT answer{};                // copied into the result
  std::string error_description;   // left as thread error information when failing
  bool fill_exception = false;     // EXCEPINFO strings the caller must free

  // Reports no type information, so callers can only work through GetIDsOfNames and Invoke.
  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Only names[0] is looked up, by exact case-sensitive match against kNames. Its index plus one
  // becomes the DISPID, so Value is 1, Item is 2 and Workbooks is 3. Any other name gets
  // DISP_E_UNKNOWNNAME.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    const std::u16string_view name(names[0]);
    for (DISPID i = 0; i < 3; ++i) {
      if (name == kNames[i]) return ids[0] = i + 1, S_OK;
    }
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID locale, WORD kind, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT*) override {
    ++invokes;
    flags = kind;
    lcid = locale;
    rgvarg_null = params->rgvarg == nullptr;
    // Cleared first so each record shows only the latest call.
    raw_arguments.clear();
    for (UINT i = 0; i < params->cArgs; ++i) {
      raw_arguments.push_back(describe_variant(params->rgvarg[i]));
    }
    named.assign(params->rgdispidNamedArgs, params->rgdispidNamedArgs + params->cNamedArgs);
    VariantCopy(result, &answer);  // also on failure: the caller must clear it
    if (FAILED(answer_code)) {
      // SetErrorInfo keeps its own reference to the error object, so the local reference is
      // dropped straight away. With an empty description no error info is set.
      if (!error_description.empty()) {
        IErrorInfo* info = kelvo::ole_standin::create_error_info(error_description);
        SetErrorInfo(0, info);
        info->Release();
      }
      // These strings are written only on failure. The helper under test must free all three, or
      // the BSTR counter catches it at TearDown.
      if (fill_exception) {
        exception->bstrSource = SysAllocString(OLESTR("Source"));
        exception->bstrDescription = SysAllocString(OLESTR("Description"));
        exception->bstrHelpFile = SysAllocString(OLESTR("help.chm"));
      }
    }
    return answer_code;
  }

 private:
  // Starting `answer` as VT_EMPTY makes the later VariantCopy and VariantClear valid. The
  // destructor frees whatever BSTR or reference a test left there.
  RecordingDispatch() { VariantInit(&answer); }
  ~RecordingDispatch() override { VariantClear(&answer); }
  // The order of this array fixes the DISPIDs that GetIDsOfNames hands out.
  static constexpr std::u16string_view kNames[] = {u"Value", u"Item", u"Workbooks"};
};

class ComHelpers : public kelvo::testing::LeakCheckedTest {
 protected:
  // The base SetUp runs first, so its counter snapshot is taken before the fake exists. In
  // TearDown the fake is released before the base compares, or it would count as a leak.
  void SetUp() override {
    LeakCheckedTest::SetUp();
    fake = RecordingDispatch::make();
  }
  void TearDown() override {
    fake->Release();
    LeakCheckedTest::TearDown();
  }
  RecordingDispatch* fake = nullptr;
};

// The VARIANTs are copied bit for bit. Any BSTR or interface pointer they hold therefore belongs
// to the helper that receives the vector, and the leak check relies on that helper clearing them.
std::vector<VARIANT> args(std::initializer_list<VARIANT> list) { return list; }

// With no arguments, the call must pass a null rgvarg and no named DISPIDs. It must also use the
// fixed locale id checked below.
TEST_F(ComHelpers, GetSendsNoArgumentsAndNoNamedArgument) {
  fake->answer = variant_i4(42);
  auto result = dispatch_invoke(fake, "Value", DISPATCH_PROPERTYGET, {});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->get().lVal, 42);
  EXPECT_EQ(fake->flags, DISPATCH_PROPERTYGET);
  EXPECT_EQ(fake->lcid, 0x0409u);
  EXPECT_TRUE(fake->rgvarg_null);
  EXPECT_TRUE(fake->named.empty());
}

// Arguments given as 3, 7, "x" must arrive in rgvarg as "x", 7, 3.
TEST_F(ComHelpers, ArgumentsArriveLastFirst) {
  auto result = dispatch_invoke(fake, "Item", DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                args({variant_i4(3), variant_i4(7), variant_text("x")}));
  ASSERT_TRUE(result);
  EXPECT_EQ(fake->flags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  EXPECT_EQ(fake->raw_arguments, (std::vector<std::string>{"BSTR:x", "I4:7", "I4:3"}));
  EXPECT_TRUE(fake->named.empty());
}

// A property put must name its single argument DISPID_PROPERTYPUT, as IDispatch requires.
TEST_F(ComHelpers, PutNamesItsOneArgumentPropertyPut) {
  ASSERT_TRUE(put_property(fake, "Value", variant_text("new")));
  EXPECT_EQ(fake->flags, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(fake->raw_arguments, (std::vector<std::string>{"BSTR:new"}));
  EXPECT_EQ(fake->named, (std::vector<DISPID>{DISPID_PROPERTYPUT}));
}

// The name lookup fails before Invoke, yet the helper still has to free the BSTR and the dispatch
// reference it was handed. The message combines the system text for the code with the code in hex.
TEST_F(ComHelpers, UnknownNameClearsArgumentsAndNeverInvokes) {
  auto result = dispatch_invoke(fake, "Nope", DISPATCH_METHOD,
                                args({variant_text("held"), variant_dispatch(fake)}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, DISP_E_UNKNOWNNAME);
  EXPECT_EQ(result.error().text(), "Unknown name. (0x80020006)");
  EXPECT_EQ(fake->invokes, 0);
  // The BSTR and the reference handed over are gone: the fixture checks the counters.
}

// Invoke fails but still writes a result BSTR and three EXCEPINFO strings, and the helper must
// free all of them. The description taken from the error info loses its trailing CR, LF, tab and
// space.
TEST_F(ComHelpers, FailedInvokeClearsResultAndExceptionStrings) {
  fake->answer_code = DISP_E_EXCEPTION;
  fake->answer = variant_text("half-made result");
  fake->error_description = "Excel refused\r\n\t ";
  fake->fill_exception = true;
  auto result = dispatch_invoke(fake, "Value", DISPATCH_PROPERTYGET, args({variant_text("a")}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "Excel refused (0x80020009)");
}

// A null object is rejected with E_FAIL, and the argument BSTR must still be freed.
TEST_F(ComHelpers, NullObjectFailsAndStillClearsArguments) {
  auto result = dispatch_invoke(nullptr, "Value", DISPATCH_PROPERTYGET, args({variant_text("a")}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "Dispatch pointer is null (0x80004005)");
}

// The text is "description (0xCODE)" with eight uppercase hex digits, or just the code when the
// description is empty. com_error uses E_FAIL, as its output shows.
TEST_F(ComHelpers, ComErrorTextForms) {
  EXPECT_EQ((ComError{E_FAIL, "Dispatch pointer is null"}).text(),
            "Dispatch pointer is null (0x80004005)");
  EXPECT_EQ((ComError{DISP_E_UNKNOWNNAME, ""}).text(), "0x80020006");
  EXPECT_EQ((ComError{0x1234ABCD, "x"}).text(), "x (0x1234ABCD)");
  EXPECT_EQ(com_error("own text").text(), "own text (0x80004005)");
}

// Descriptions are tried in this order: a non-empty restricted description, then the error info's
// description, then the system message table, then ntdll's table, then the code alone. An error
// info whose description is empty stops the search: E_FAIL then shows only its code, not the
// system text. Every call must also take the thread's error info.
TEST_F(ComHelpers, DescriptionsComeFromErrorInfoThenMessageTable) {
  struct Case {
    const char* label;
    std::optional<std::string> description;  // thread error info, if any
    std::optional<std::string> restricted;
    HRESULT code;
    std::string expected;
  };
  const Case cases[] = {
      {"no error info: system text, trimmed", std::nullopt, std::nullopt, RPC_E_CALL_REJECTED,
       "Call was rejected by callee. (0x80010001)"},
      {"error info wins over the table", "From Excel \t\r\n", std::nullopt, E_FAIL,
       "From Excel (0x80004005)"},
      {"empty error info: no description", "", std::nullopt, E_FAIL, "0x80004005"},
      {"restricted description first", "plain", "restricted", E_FAIL, "restricted (0x80004005)"},
      {"empty restricted falls back", "plain", "", E_FAIL, "plain (0x80004005)"},
      {"status code from ntdll", std::nullopt, std::nullopt, static_cast<HRESULT>(0xD000000D),
       "An invalid parameter was passed to a service or function. (0xD000000D)"},
      {"unknown code: code alone", std::nullopt, std::nullopt, static_cast<HRESULT>(0x8123ABCD), "0x8123ABCD"},
  };
  for (const auto& c : cases) {
    if (c.description) {
      IErrorInfo* info = kelvo::ole_standin::create_error_info(*c.description, {}, c.restricted);
      SetErrorInfo(0, info);
      info->Release();
    }
    EXPECT_EQ(com_error_from_hresult(c.code).text(), c.expected) << c.label;
    IErrorInfo* left = nullptr;
    // S_FALSE shows the helper consumed the error info, so it can't leak into the next case or
    // into TearDown.
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE) << c.label << ": error info not taken";
  }
}

// An answer that is not VT_DISPATCH is rejected, and so is VT_DISPATCH with a null pointer.
// call_dispatch_method sends METHOD | PROPERTYGET.
TEST_F(ComHelpers, DispatchResultsAreCheckedAndOwned) {
  EXPECT_EQ(get_dispatch_property(fake, "Value").error().text(),
            "Expected VT_DISPATCH variant (0x80004005)");
  fake->answer.vt = VT_DISPATCH;
  fake->answer.pdispVal = nullptr;
  EXPECT_EQ(call_dispatch_method(fake, "Item", args({variant_i4(1)})).error().text(),
            "Dispatch pointer is null (0x80004005)");
  EXPECT_EQ(fake->flags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);

  fake->answer = variant_dispatch(fake);
  auto object = get_dispatch_property(fake, "Value");
  ASSERT_TRUE(object);
  EXPECT_EQ(object->get(), fake);
  EXPECT_EQ(fake->flags, DISPATCH_PROPERTYGET);
  // Drops the answer's reference, so the count below shows only the fixture's reference and the
  // one owned by `object`.
  VariantClear(&fake->answer);
  // One reference from `fake` itself, one owned by `object`.
  EXPECT_EQ(fake->AddRef(), 3u);
  // Undoes the AddRef used to read the count.
  fake->Release();
}

// VT_BOOL and nonzero or zero VT_I4 convert to a flag. The text "True" is rejected, and the
// message names the property.
TEST_F(ComHelpers, BoolPropertyTable) {
  struct Case {
    VARIANT answer;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {variant_bool(true), true}, {variant_bool(false), false}, {variant_i4(2), true},
      {variant_i4(0), false},     {variant_text("True"), std::nullopt},
  };
  for (const auto& c : cases) {
    // VariantCopy clears the destination first, so the previous answer is freed before the new one
    // is copied in.
    VariantCopy(&fake->answer, &c.answer);
    auto flag = get_bool_property(fake, "Value");
    if (c.expected) {
      ASSERT_TRUE(flag) << describe_variant(c.answer);
      EXPECT_EQ(*flag, *c.expected) << describe_variant(c.answer);
    } else {
      ASSERT_FALSE(flag);
      EXPECT_EQ(flag.error().text(), "Excel Application.Value is not a boolean value (0x80004005)");
    }
    // The table is const, so a bitwise copy is cleared instead. This frees the BSTR held by the
    // text case.
    VARIANT copy = c.answer;
    VariantClear(&copy);
  }
}

// Only numeric types convert: I4 and R8 pass, while BSTR, EMPTY and BOOL fail with their vt
// number. `.description` is the message without the code suffix that text() adds.
TEST_F(ComHelpers, NumberAndTextConversions) {
  VARIANT empty;
  VariantInit(&empty);
  VARIANT text = variant_text("héllo");
  EXPECT_EQ(variant_to_f64(variant_i4(-5)).value(), -5.0);
  EXPECT_EQ(variant_to_f64(variant_r8(2.5)).value(), 2.5);
  EXPECT_EQ(variant_to_f64(text).error().text(), "Expected numeric variant, got vt=8 (0x80004005)");
  EXPECT_EQ(variant_to_f64(empty).error().description, "Expected numeric variant, got vt=0");
  EXPECT_EQ(variant_to_f64(variant_bool(true)).error().description,
            "Expected numeric variant, got vt=11");
  EXPECT_EQ(variant_to_string(text).value(), "héllo");
  EXPECT_EQ(variant_to_string(variant_i4(1)).error().text(),
            "Expected string variant, got vt=3 (0x80004005)");
  VariantClear(&text);
}

// Doubles print in shortest form without an exponent: 1e21 is written out in full and 1e-7 becomes
// 0.0000001. -0 keeps its sign. NaN and infinities are spelled out. Empty, date and error variants
// have no display text.
TEST_F(ComHelpers, DisplayTextTable) {
  const double inf = std::numeric_limits<double>::infinity();
  VARIANT date;
  VariantInit(&date);
  date.vt = VT_DATE;
  date.date = 45000;
  VARIANT error;
  VariantInit(&error);
  error.vt = VT_ERROR;
  VARIANT empty;
  VariantInit(&empty);
  // These variants hold no owned data, so the bitwise copies in the table need no clearing.
  const std::pair<VARIANT, std::optional<std::string>> cases[] = {
      {variant_i4(-12), "-12"},
      {variant_r8(1.0), "1"},
      {variant_r8(0.25), "0.25"},
      {variant_r8(0.1), "0.1"},
      {variant_r8(1e21), "1000000000000000000000"},
      {variant_r8(1e-7), "0.0000001"},
      {variant_r8(123456789.125), "123456789.125"},
      {variant_r8(-0.0), "-0"},
      {variant_r8(std::nan("")), "NaN"},
      {variant_r8(inf), "inf"},
      {variant_r8(-inf), "-inf"},
      {variant_bool(true), "true"},
      {variant_bool(false), "false"},
      {empty, std::nullopt},
      {date, std::nullopt},
      {error, std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(variant_to_display_text(value), expected) << describe_variant(value);
  }
  // Kept out of the table so its BSTR can be freed afterwards.
  VARIANT text = variant_text("as is");
  EXPECT_EQ(variant_to_display_text(text), "as is");
  VariantClear(&text);
}

// Numbers and booleans own nothing, so only the text variant is cleared.
TEST_F(ComHelpers, CellValueToVariant) {
  VARIANT text = cell_value_to_variant(CellValue::text("abc"));
  EXPECT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(variant_to_string(text).value(), "abc");
  VariantClear(&text);
  VARIANT number = cell_value_to_variant(CellValue::number(1.5));
  EXPECT_EQ(number.vt, VT_R8);
  EXPECT_EQ(number.dblVal, 1.5);
  VARIANT yes = cell_value_to_variant(CellValue::boolean(true));
  VARIANT no = cell_value_to_variant(CellValue::boolean(false));
  EXPECT_EQ(yes.vt, VT_BOOL);
  EXPECT_EQ(yes.boolVal, VARIANT_TRUE);
  EXPECT_EQ(no.boolVal, VARIANT_FALSE);
  // A null cell becomes VT_BSTR with a null pointer, which variant_to_string reads as empty text.
  VARIANT null = cell_value_to_variant(CellValue::null());
  EXPECT_EQ(null.vt, VT_BSTR);
  EXPECT_EQ(null.bstrVal, nullptr);
  EXPECT_EQ(variant_to_string(null).value(), "");
}

// Encoding to UTF-16 uses a surrogate pair above U+FFFF and turns an invalid byte into U+FFFD. An
// empty string gives a null BSTR. When decoding, each unpaired or reversed surrogate becomes its
// own U+FFFD.
TEST_F(ComHelpers, Utf16Conversions) {
  EXPECT_EQ(to_ole_string("a\u20ac\U0001F600"), (std::u16string{u'a', 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(to_ole_string("x\xffy"), (std::u16string{u'x', 0xFFFD, u'y'}));
  EXPECT_EQ(text_to_bstr(""), nullptr);
  const std::pair<std::u16string, std::string> decoded[] = {
      {{u'a', 0xD800, u'b'}, "a\uFFFDb"},
      {{u'a', 0xDC00}, "a\uFFFD"},
      {{0xD83D}, "\uFFFD"},
      {{0xDE00, 0xD83D}, "\uFFFD\uFFFD"},
      {{0xD83D, 0xDE00}, "\U0001F600"},
  };
  for (const auto& [units, expected] : decoded) {
    BSTR b = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
    EXPECT_EQ(bstr_to_text(b), expected);
    SysFreeString(b);
  }
}

}  // namespace
