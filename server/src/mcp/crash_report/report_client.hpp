#pragma once

// The client that delivers failure reports: events are queued by any thread and posted over
// HTTP(S) by a sending thread of the client's own. Delivery failures stay inside the client.

#include <chrono>
#include <memory>
#include <string_view>

#include "mcp/crash_report/failure_report.hpp"
#include "mcp/crash_report/report_endpoint.hpp"

namespace kelvo::mcp::crash_report {

// How long closing waits for the events still queued.
inline constexpr std::chrono::seconds close_wait{2};

class ReportClient final : public FailureReporter {
 public:
  explicit ReportClient(ReportEndpoint endpoint);
  ~ReportClient() override;
  ReportClient(const ReportClient&) = delete;
  ReportClient& operator=(const ReportClient&) = delete;

  // Queues the event; does nothing once the client is closed.
  void capture(CrashEvent event) override;

  // Waits until the queue is delivered, for at most close_wait; a delivery still running
  // after that is abandoned. Later captures are dropped.
  void close();

  struct Sender;

 private:
  ReportEndpoint endpoint_;
  std::shared_ptr<Sender> sender_;
};

// The client for `endpoint`, or none (no client active) when the endpoint is empty or not an
// endpoint.
std::shared_ptr<ReportClient> start_report_client(std::string_view endpoint);

// Held for as long as reports may be sent; closes the client when released.
class ReportGuard {
 public:
  explicit ReportGuard(std::shared_ptr<ReportClient> client) : client_(std::move(client)) {}
  ~ReportGuard() {
    if (client_) client_->close();
  }
  ReportGuard(const ReportGuard&) = delete;
  ReportGuard& operator=(const ReportGuard&) = delete;

  const std::shared_ptr<ReportClient>& client() const { return client_; }

 private:
  std::shared_ptr<ReportClient> client_;
};

}  // namespace kelvo::mcp::crash_report
