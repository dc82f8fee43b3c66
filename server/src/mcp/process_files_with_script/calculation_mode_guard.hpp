#pragma once

#include <memory>
#include <string>

#include "excel_worker.hpp"

namespace kelvo::mcp::process_files_with_script {

// Excel's manual calculation mode, which a script run holds.
inline constexpr CalculationMode kCalculationManual = -4135;

// Puts a session's saved calculation mode back when destroyed; the outcome of that is
// discarded, so it never changes a run's outcome.
class CalculationModeGuard {
 public:
  CalculationModeGuard(std::string session_id, std::shared_ptr<const ExcelWorkerHandle> worker,
                       CalculationMode saved_mode)
      : session_id_(std::move(session_id)), worker_(std::move(worker)), saved_mode_(saved_mode) {}

  CalculationModeGuard(const CalculationModeGuard&) = delete;
  CalculationModeGuard& operator=(const CalculationModeGuard&) = delete;

  ~CalculationModeGuard() { (void)worker_->set_calculation(session_id_, saved_mode_); }

 private:
  std::string session_id_;
  std::shared_ptr<const ExcelWorkerHandle> worker_;
  CalculationMode saved_mode_;
};

}  // namespace kelvo::mcp::process_files_with_script
