// The stand-in Excel's test hooks (journal, injected faults, clock) and the behaviour that
// crosses members: Excel's error reporting, block values through SAFEARRAYs, workbook files.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/excel_windows/com_helpers.hpp"
#include "ole/leak_check.hpp"
#include "platform/excel/excel.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace kelvo::excel_windows;
using kelvo::excel_standin::Instance;
using kelvo::excel_standin::JournalEntry;

class StandinHooks : public kelvo::testing::LeakCheckedTest {
 protected:
  void SetUp() override {
    LeakCheckedTest::SetUp();
    app = DispatchPtr(kelvo::excel_standin::create_application());
    instance = kelvo::excel_standin::instance_of(app.get());
    auto books = get_dispatch_property(app.get(), "Workbooks").value();
    // Workbooks.Add with no arguments makes "Book1" holding "Sheet1", the names that sheet() looks
    // up.
    call_dispatch_method(books.get(), "Add", {}).value();
  }
  // The application and the Instance are both released before the base TearDown runs, so the leak
  // check sees everything already given back.
  void TearDown() override {
    app.reset();
    instance.reset();
    LeakCheckedTest::TearDown();
  }

  // Looks the sheet up anew on each call, so each call adds Workbooks, Item, Worksheets and Item
  // entries to the journal; tests clear the journal after using it.
  DispatchPtr sheet() {
    auto book = get_workbook(app.get(), "Book1").value();
    return get_worksheet(book.get(), "Sheet1").value();
  }
  // Calls Range on the given object, or on a fresh Sheet1 when none is given. The temporary sheet
  // pointer lives to the end of the full expression, so it is still held while Range runs.
  DispatchPtr range(std::string_view text, IDispatch* on = nullptr) {
    return call_dispatch_method(on != nullptr ? on : sheet().get(), "Range", {variant_text(text)})
        .value();
  }

  DispatchPtr app;
  std::shared_ptr<Instance> instance;
};

// "Object.Member" of each journal entry, in order, for comparing call sequences without their
// arguments.
std::vector<std::string> members_of(const std::vector<JournalEntry>& journal) {
  std::vector<std::string> out;
  for (const auto& entry : journal) out.push_back(entry.object + "." + entry.member);
  return out;
}

TEST_F(StandinHooks, JournalRecordsObjectMemberKindAndArgumentsInMemberOrder) {
  auto target = range("B2:C3");
  // Cleared after range() so that only the three calls below are counted.
  instance->journal.clear();
  ASSERT_TRUE(call_dispatch_method(target.get(), "Item", {variant_i4(2), variant_i4(1)}));
  ASSERT_TRUE(put_property(target.get(), "Value2", variant_r8(1.5)));
  // A text argument where Item takes numbers fails with a type mismatch, yet the failed call still
  // gets the third journal entry.
  EXPECT_FALSE(dispatch_invoke(target.get(), "Item", DISPATCH_METHOD, {variant_text("x")}));
  ASSERT_EQ(instance->journal.size(), 3u);
  const auto& item = instance->journal[0];
  EXPECT_EQ(item.object, "Range(Sheet1!$B$2:$C$3)");
  EXPECT_EQ(item.member, "Item");
  // call_dispatch_method invokes with METHOD and PROPERTYGET together, and the journal keeps the
  // flags exactly as given.
  EXPECT_EQ(item.kind, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  // Arguments are recorded as "TYPE:value" text in the order the member takes them, e.g. "I4:2"
  // for the row.
  EXPECT_EQ(item.arguments, (std::vector<std::string>{"I4:2", "I4:1"}));
  EXPECT_EQ(item.result, S_OK);
  EXPECT_EQ(instance->journal[1].kind, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(instance->journal[1].arguments, (std::vector<std::string>{"R8:1.5"}));
  EXPECT_EQ(instance->journal[2].result, DISP_E_TYPEMISMATCH);
}

TEST_F(StandinHooks, HelpersReachWorkbookAndSheetThroughItem) {
  instance->journal.clear();
  // The helpers go Application.Workbooks, then Item by name, then Worksheets, then Item by name,
  // as the journal below shows.
  ASSERT_TRUE(get_worksheet(get_workbook(app.get(), "Book1").value().get(), "Sheet1"));
  EXPECT_EQ(members_of(instance->journal),
            (std::vector<std::string>{"Application.Workbooks", "Workbooks.Item",
                                      "Workbook(Book1).Worksheets", "Worksheets(Book1).Item"}));
  EXPECT_EQ(instance->journal[1].arguments, (std::vector<std::string>{"BSTR:Book1"}));
  // An unknown workbook name reaches Excel's Item and comes back as a bad-index error, with its
  // text taken from the message table.
  EXPECT_EQ(get_workbook(app.get(), "Book9").error().text(), "Invalid index. (0x8002000B)");
}

TEST_F(StandinHooks, ExcelRefusalsComeWithErrorInfoAndExceptionInfo) {
  auto target = sheet();
  auto units = to_ole_string("Range");
  LPOLESTR names[] = {units.data()};
  DISPID id = 0;
  // Goes below the helpers to the raw IDispatch so the EXCEPINFO that Excel fills can be checked.
  ASSERT_EQ(target->GetIDsOfNames(IID_NULL, names, 1, 0x0409, &id), S_OK);
  VARIANT argument = variant_text("A0");
  DISPPARAMS params{&argument, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO exception{};
  UINT argument_error = 0;
  EXPECT_EQ(target->Invoke(id, IID_NULL, 0x0409, DISPATCH_METHOD, &params, &result, &exception,
                           &argument_error),
            DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, static_cast<SCODE>(0x800A03EC));
  EXPECT_EQ(bstr_to_text(exception.bstrDescription), "'A0' is not a valid reference");
  // The caller owns the strings Invoke put into EXCEPINFO. Freeing them, and clearing the
  // argument's BSTR, keeps the leak check passing.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  VariantClear(&argument);
  // The refusal also left error info on the thread, and com_error_from_hresult uses it for the
  // text instead of the generic message for DISP_E_EXCEPTION.
  EXPECT_EQ(com_error_from_hresult(DISP_E_EXCEPTION).text(),
            "'A0' is not a valid reference (0x80020009)");
  // A later call starts clean: a plain failure reads from the message table.
  EXPECT_EQ(dispatch_invoke(target.get(), "Range", DISPATCH_METHOD, {}).error().text(),
            "Invalid number of parameters. (0x8002000E)");
}

TEST_F(StandinHooks, BusyAnswersForTheNextCalls) {
  instance->journal.clear();
  // The next two calls to any member answer this code; the third call goes through as normal.
  instance->reject_next_calls(RPC_E_CALL_REJECTED, 2);
  EXPECT_EQ(get_bool_property(app.get(), "Interactive").error().text(),
            "Call was rejected by callee. (0x80010001)");
  EXPECT_EQ(get_bool_property(app.get(), "Ready").error().code, RPC_E_CALL_REJECTED);
  // Third call after the hook: rejections are used up, so Ready answers normally.
  EXPECT_TRUE(get_bool_property(app.get(), "Ready").value());
  instance->reject_next_calls(RPC_E_SERVERCALL_RETRYLATER, 1);
  EXPECT_EQ(get_bool_property(app.get(), "Ready").error().text(),
            "The message filter indicated that the application is busy. (0x8001010A)");
  // Refused calls are journaled too.
  ASSERT_EQ(instance->journal.size(), 4u);
  EXPECT_EQ(instance->journal[0].result, RPC_E_CALL_REJECTED);
  EXPECT_EQ(instance->journal[2].result, S_OK);
}

TEST_F(StandinHooks, FailingMembersAnswerTheirCodeEveryTime) {
  instance->journal.clear();
  // Unlike reject_next_calls, a failing member answers its code on every call until it is removed.
  // The key is written in lower case and still matches the call to "Ready".
  instance->failing_members = {{"ready", E_NOTIMPL}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(get_bool_property(app.get(), "Ready").error().code, E_NOTIMPL);
  }
  // Members not in the map are untouched.
  EXPECT_TRUE(get_bool_property(app.get(), "Interactive").value());
  // Journal: Ready, Ready, Interactive; both refused calls are recorded with their code.
  ASSERT_EQ(instance->journal.size(), 3u);
  EXPECT_EQ(instance->journal[1].result, E_NOTIMPL);
  instance->failing_members.clear();
  EXPECT_TRUE(get_bool_property(app.get(), "Ready").value());
}

TEST_F(StandinHooks, NotInteractiveAndVanished) {
  // These fields answer the Interactive and Ready properties directly.
  instance->interactive = false;
  instance->ready = false;
  EXPECT_FALSE(get_bool_property(app.get(), "Interactive").value());
  EXPECT_FALSE(get_bool_property(app.get(), "Ready").value());
  auto held = sheet();
  // After vanish, the application and the sheet pointer fetched earlier both answer with the same
  // disconnected error.
  instance->vanish();
  const std::string gone = "The object invoked has disconnected from its clients. (0x80010108)";
  EXPECT_EQ(get_bool_property(app.get(), "Ready").error().text(), gone);
  EXPECT_EQ(dispatch_invoke(held.get(), "Name", DISPATCH_PROPERTYGET, {}).error().text(), gone);
}

TEST_F(StandinHooks, BlockValuesThroughSafeArrays) {
  // SAFEARRAYBOUND is {count, lower bound}: two elements from 1 in each dimension, so a one-based
  // 2x2 array.
  SAFEARRAYBOUND bounds[2] = {{2, 1}, {2, 1}};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
  const std::pair<std::array<LONG, 2>, VARIANT> elements[] = {
      {{1, 1}, variant_r8(1)}, {{1, 2}, variant_text("x")},
      {{2, 1}, variant_bool(true)}, {{2, 2}, variant_text("=A1*2")}};
  for (auto [at, value] : elements) {
    // SafeArrayPutElement copies the VARIANT, so the local one is cleared after each put,
    // including its BSTR.
    SafeArrayPutElement(array, at.data(), &value);
    VariantClear(&value);
  }
  VARIANT block;
  VariantInit(&block);
  block.vt = VT_ARRAY | VT_VARIANT;
  block.parray = array;
  // The target is 3x3 while the array is only 2x2.
  ASSERT_TRUE(put_property(range("B2:D4").get(), "Value2", block));  // the put frees the array

  // find takes (row, column), so B2 is (2,2). As the expectations show, the element at {1,2} lands
  // in C2 and the one at {2,1} in B3.
  const auto& cells = instance->workbooks[0]->sheets[0];
  EXPECT_EQ(cells->find(2, 2)->value, kelvo::excel_standin::Value{1.0});
  EXPECT_EQ(cells->find(2, 3)->value, kelvo::excel_standin::Value{std::string("x")});
  EXPECT_EQ(cells->find(3, 2)->value, kelvo::excel_standin::Value{true});
  // A text starting with "=" is stored as the cell's formula.
  EXPECT_EQ(cells->find(3, 3)->formula, "=A1*2");
  // Cells beyond the array get #N/A, as in Excel.
  EXPECT_EQ(cells->find(4, 4)->value, kelvo::excel_standin::Value{kelvo::excel_standin::kNotAvailable});

  // Reading Value2 of a multi-cell range gives a VARIANT holding a SAFEARRAY of VARIANTs, which
  // read owns and clears.
  auto read = dispatch_invoke(range("B2:C3").get(), "Value2", DISPATCH_PROPERTYGET, {});
  ASSERT_TRUE(read);
  ASSERT_EQ(read->get().vt, VT_ARRAY | VT_VARIANT);
  LONG at[2] = {1, 2};
  VARIANT element;
  // SafeArrayGetElement copies the element out, so it must be cleared afterwards; {1,2} reads back
  // the "x" written to C2.
  ASSERT_EQ(SafeArrayGetElement(read->get().parray, at, &element), S_OK);
  EXPECT_EQ(bstr_to_text(element.bstrVal), "x");
  VariantClear(&element);
}

TEST_F(StandinHooks, WorkbookFileRoundTrip) {
  const kelvo::test::TempFolder folder;
  const auto path = folder.file("round_trip.json");
  {
    // The scope releases the sheet, ranges, book and names before a second application opens the
    // file.
    auto target = sheet();
    // The sheet is renamed "Data" but looked up below as "data", so the reopened lookup must match
    // regardless of case.
    ASSERT_TRUE(put_property(target.get(), "Name", variant_text("Data")));
    ASSERT_TRUE(put_property(range("A1", target.get()).get(), "Value2", variant_r8(2.5)));
    ASSERT_TRUE(put_property(range("B1", target.get()).get(), "Formula", variant_text("=A1*2")));
    ASSERT_TRUE(put_property(range("C1", target.get()).get(), "Value2", variant_text("tëxt")));
    ASSERT_TRUE(put_property(range("A3", target.get()).get(), "RowHeight", variant_r8(30)));
    auto book = get_workbook(app.get(), "Book1").value();
    auto names = get_dispatch_property(book.get(), "Names").value();
    ASSERT_TRUE(call_dispatch_method(names.get(), "Add",
                                     {variant_text("Total"), variant_text("=Data!$A$1")}));
    // SaveCopyAs writes the workbook to path as JSON and leaves Book1 open in this application.
    ASSERT_TRUE(dispatch_invoke(book.get(), "SaveCopyAs", DISPATCH_METHOD, {variant_text(path)}));
  }
  // A separate application opens the file, so the values checked below can only come from the
  // file.
  DispatchPtr other(kelvo::excel_standin::create_application());
  auto books = get_dispatch_property(other.get(), "Workbooks").value();
  auto opened = call_dispatch_method(books.get(), "Open", {variant_text(path)});
  ASSERT_TRUE(opened);
  auto data = get_worksheet(opened->get(), "data").value();
  // Reads one member of a cell on the reopened sheet as display text, or "(none)" when there is
  // none.
  const auto read = [&](std::string_view cell, std::string_view member) {
    auto target = range(cell, data.get());
    auto value = dispatch_invoke(target.get(), member, DISPATCH_PROPERTYGET, {}).value();
    return variant_to_display_text(value.get()).value_or("(none)");
  };
  EXPECT_EQ(read("A1", "Value2"), "2.5");
  EXPECT_EQ(read("B1", "Formula"), "=A1*2");
  EXPECT_EQ(read("C1", "Value2"), "tëxt");
  EXPECT_EQ(read("A3", "RowHeight"), "30");
  // The defined name "Total" resolves through Range and gives back the address it was added with.
  EXPECT_EQ(read("Total", "Address"), "$A$1");
  // The same file again is the open workbook; saving it writes back to its file.
  auto again = call_dispatch_method(books.get(), "Open", {variant_text(path)});
  ASSERT_TRUE(again);
  // Opening the path a second time returns the workbook already open, so the count stays at one.
  EXPECT_EQ(kelvo::excel_standin::instance_of(other.get())->workbooks.size(), 1u);
  EXPECT_TRUE(dispatch_invoke(again->get(), "Save", DISPATCH_METHOD, {}));

  // Overwrites the file with valid JSON that is not a workbook. A third application must refuse
  // it, and the message names the path.
  std::ofstream(path) << "{\"not\": \"a workbook\"}";
  DispatchPtr third(kelvo::excel_standin::create_application());
  auto third_books = get_dispatch_property(third.get(), "Workbooks").value();
  EXPECT_EQ(call_dispatch_method(third_books.get(), "Open", {variant_text(path)}).error().text(),
            fmt::format("Cannot open '{}': not a stand-in workbook file (0x80020009)", path));
}

TEST(ManualClock, SleepingMovesTimeAndLetsTestsChangeExcel) {
  kelvo::excel_standin::ManualClock clock;
  auto wait = clock.wait_clock();
  bool ready = false;
  // No single 250 ms sleep reaches a second, so elapsed must be the total so far; ready turns true
  // only at the fourth sleep.
  clock.on_sleep = [&](auto elapsed) { ready = elapsed >= std::chrono::seconds(1); };
  const auto start = wait.now();
  // sleep returns at once but moves now() forward by the asked time: 4 × 250 ms = 1 s.
  for (int i = 0; i < 4; ++i) wait.sleep(std::chrono::milliseconds(250));
  EXPECT_EQ(wait.now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(ready);
  // Every sleep is recorded.
  EXPECT_EQ(clock.sleeps.size(), 4u);
}

}  // namespace
