#include "excel_backend.hpp"

#include "lib/excel_mock/mock_excel_backend.hpp"
#include "lib/excel_windows/windows_excel_backend.hpp"

namespace kelvo {

Outcome<std::unique_ptr<ExcelBackend>> create_excel_backend(bool use_com) {
  if (use_com) return excel_windows::WindowsExcelBackend::create();
  return std::make_unique<MockExcelBackend>();
}

}  // namespace kelvo
