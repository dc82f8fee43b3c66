#pragma once

#include <gtest/gtest.h>

#include "platform/ole/ole.hpp"
#include "platform/ole/standin.hpp"

namespace kelvo::testing {

// Every test runs in an initialised apartment and must give back every object, BSTR and
// SAFEARRAY it caused to be made, without a single invalid free.
class LeakCheckedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ole_standin::reset_runtime();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    before_ = ole_standin::counters();
  }
  void TearDown() override {
    ole_standin::reset_runtime();
    IErrorInfo* stale = nullptr;
    if (GetErrorInfo(0, &stale) == S_OK) stale->Release();
    CoUninitialize();
    EXPECT_EQ(ole_standin::counters(), before_) << "objects, BSTRs or SAFEARRAYs leaked";
  }

 private:
  ole_standin::Counters before_;
};

}  // namespace kelvo::testing
