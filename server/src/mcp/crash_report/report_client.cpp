/*
 * Delivers failure reports over HTTP without blocking the caller. capture renders an envelope and
 * queues it, and one background thread per client takes the envelopes in order and posts each with
 * libcurl. close lets the queue drain for up to close_wait and then joins the thread. If the queue
 * has not drained by then, close marks the delivery abandoned, which aborts the transfer in
 * progress, and detaches the thread.
 */
#include "mcp/crash_report/report_client.hpp"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "mcp/crash_report/envelope.hpp"

namespace kelvo::mcp::crash_report {

// Shared by the client and its sending thread, which may outlive the client when a delivery
// is abandoned at close.
struct ReportClient::Sender {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> queue;  // rendered envelopes
  // True while a body is off the queue but not yet sent; close waits for this as well as for an
  // empty queue.
  bool posting = false;
  bool closing = false;
  // Atomic because the transfer callback reads it without holding the mutex.
  std::atomic<bool> abandoned = false;
  std::thread thread;
};

namespace {

// A delivery that takes longer than this while serving is given up.
constexpr long post_timeout_ms = 30'000;
constexpr long connect_timeout_ms = 10'000;

// Response bodies are read and dropped; without this callback libcurl would print them.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Returning nonzero from the progress callback makes libcurl stop the transfer, so an abandoned
// post ends soon instead of running to its timeout. The callback runs only because progress is
// switched on below.
int abort_when_abandoned(void* sender, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<ReportClient::Sender*>(sender)->abandoned ? 1 : 0;
}

void send_loop(const std::shared_ptr<ReportClient::Sender>& sender, const ReportEndpoint& endpoint) {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  for (const std::string& header : {
           std::string("Content-Type: application/x-sentry-envelope"),
           fmt::format("X-Sentry-Auth: Sentry sentry_version=7, sentry_key={}, sentry_client=kelvo/0.1.0",
                       endpoint.public_key),
           std::string("Expect:"),  // no 100-continue round trip before the body
       }) {
    headers = curl_slist_append(headers, header.c_str());
  }
  // If the handle cannot be made, the loop below still drains the queue and drops each body, so
  // close is never left waiting on it.
  if (curl != nullptr) {
    curl_easy_setopt(curl, CURLOPT_URL, endpoint.envelope_url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    // With this set, libcurl uses no signals for its timeouts, so they cannot disturb other
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, post_timeout_ms);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &abort_when_abandoned);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, sender.get());
  }
  std::unique_lock lock(sender->mutex);
  for (;;) {
    sender->changed.wait(lock, [&] { return sender->closing || !sender->queue.empty(); });
    // The wait ends with an empty queue only when closing, so the loop leaves after the last body.
    // Once abandoned, any bodies still queued are dropped.
    if (sender->queue.empty() || sender->abandoned) break;
    std::string body = std::move(sender->queue.front());
    sender->queue.pop_front();
    sender->posting = true;
    lock.unlock();
    if (curl != nullptr) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      // libcurl reads the body in place, so body must live until curl_easy_perform returns, which
      // it does here.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
      // The outcome is not looked at: a report that cannot be delivered is dropped.
      (void)curl_easy_perform(curl);
    }
    lock.lock();
    sender->posting = false;
    sender->changed.notify_all();
  }
  lock.unlock();
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
}

}  // namespace

ReportClient::ReportClient(ReportEndpoint endpoint)
    : endpoint_(std::move(endpoint)), sender_(std::make_shared<Sender>()) {
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // The thread holds its own copies of the Sender pointer and the endpoint, so a detached thread
  // stays valid after the client is gone.
  sender_->thread = std::thread([sender = sender_, endpoint = endpoint_] { send_loop(sender, endpoint); });
}

ReportClient::~ReportClient() { close(); }

void ReportClient::capture(CrashEvent event) {
  std::string body = render_envelope(event, endpoint_.text, new_event_id(), std::chrono::system_clock::now());
  {
    std::lock_guard lock(sender_->mutex);
    if (sender_->closing) return;
    sender_->queue.push_back(std::move(body));
  }
  sender_->changed.notify_all();
}

void ReportClient::close() {
  std::unique_lock lock(sender_->mutex);
  // After the first close the thread has been moved out, so later calls, including the
  // destructor's, return here.
  if (!sender_->thread.joinable()) return;
  sender_->closing = true;
  sender_->changed.notify_all();
  const bool delivered =
      sender_->changed.wait_for(lock, close_wait, [this] { return sender_->queue.empty() && !sender_->posting; });
  // This is set under the lock, so the loop's check sees it as soon as the loop takes the lock
  // again.
  if (!delivered) sender_->abandoned = true;
  std::thread thread = std::move(sender_->thread);
  lock.unlock();
  sender_->changed.notify_all();
  // An abandoned delivery ends on its own; the process need not wait for it.
  if (delivered) {
    thread.join();
  } else {
    thread.detach();
  }
}

std::shared_ptr<ReportClient> start_report_client(std::string_view endpoint) {
  if (endpoint.empty()) return nullptr;
  Outcome<ReportEndpoint> parsed = parse_report_endpoint(endpoint);
  if (!parsed) return nullptr;
  return std::make_shared<ReportClient>(std::move(*parsed));
}

}  // namespace kelvo::mcp::crash_report
