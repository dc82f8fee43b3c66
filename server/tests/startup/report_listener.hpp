#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::testing {

// One HTTP request as the listener received it.
struct ReceivedRequest {
  std::string head;  // request line and header lines, as sent
  std::string body;
};

// An HTTP listener on 127.0.0.1 that stands in for the crash-report service. It answers
// every request with 200, or never answers (the connection stays open until the listener
// is destroyed).
class ReportListener {
 public:
  enum class Mode { answer, never_answer };
  explicit ReportListener(Mode mode);
  ~ReportListener();
  ReportListener(const ReportListener&) = delete;
  ReportListener& operator=(const ReportListener&) = delete;

  // An endpoint text that points the report client here, project 7.
  std::string endpoint() const;
  static constexpr const char* public_key = "0123456789abcdef0123456789abcdef";

  // The requests received so far, after waiting up to `timeout` for `count` of them.
  std::vector<ReceivedRequest> requests(std::size_t count, std::chrono::milliseconds timeout);

 private:
  void serve();
  bool wait_readable(int fd);

  Mode mode_;
  int listening_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::vector<int> held_;  // connections never answered
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<ReceivedRequest> requests_;
  std::thread thread_;
};

}  // namespace kelvo::testing
