#include "report_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kelvo::testing {

// sin_port is left at zero so the system picks a free port, which getsockname reads back.
ReportListener::ReportListener(Mode mode) : mode_(mode) {
  listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listening_ < 0 || ::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listening_, 8) != 0 ||
      ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(stop_, O_CLOEXEC) != 0) {
    // On failure no thread is started and port_ stays 0.
    ADD_FAILURE() << "cannot listen on 127.0.0.1";
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

ReportListener::~ReportListener() {
  // The byte makes stop_[0] readable, which makes wait_readable return false and ends serve().
  if (stop_[1] >= 0) (void)::write(stop_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  // Held connections are closed only after the thread has joined, so a client that got no answer
  // sees the close only at destruction.
  for (int fd : held_) ::close(fd);
  for (int fd : {listening_, stop_[0], stop_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::string ReportListener::endpoint() const { return fmt::format("http://{}@127.0.0.1:{}/7", public_key, port_); }

// Returns every request received so far, even fewer than count once the timeout has passed.
std::vector<ReceivedRequest> ReportListener::requests(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
  return requests_;
}

bool ReportListener::wait_readable(int fd) {
  pollfd watched[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
  // Waits without limit; returns false when the stop pipe is readable, even if fd is ready too, or
  // when poll fails.
  return ::poll(watched, 2, -1) > 0 && watched[1].revents == 0;
}

void ReportListener::serve() {
  while (wait_readable(listening_)) {
    const int connection = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::string received;
    std::size_t head_end = std::string::npos;
    std::size_t wanted = 0;
    char chunk[4096];
    while (head_end == std::string::npos || received.size() < wanted) {
      if (!wait_readable(connection)) break;
      const ssize_t got = ::read(connection, chunk, sizeof chunk);
      if (got <= 0) break;
      received.append(chunk, static_cast<std::size_t>(got));
      // The header is matched case-sensitively, and 16 is the length of "Content-Length: ". For
      // example, head_end 100 and length 50 give wanted = 100 + 4 + 50 = 154 bytes.
      if (head_end == std::string::npos && (head_end = received.find("\r\n\r\n")) != std::string::npos) {
        const std::size_t field = received.find("Content-Length: ");
        // Without the field before the blank line the body is taken as empty.
        const std::size_t length = field < head_end ? std::strtoul(received.c_str() + field + 16, nullptr, 10) : 0;
        wanted = head_end + 4 + length;
      }
    }
    // A connection closed before a complete head is dropped without being recorded.
    if (head_end == std::string::npos) {
      ::close(connection);
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      requests_.push_back({received.substr(0, head_end), received.substr(head_end + 4)});
    }
    arrived_.notify_all();
    // The connection stays open and unanswered, so the client waits until it gives up or the
    // listener is destroyed.
    if (mode_ == Mode::never_answer) {
      held_.push_back(connection);
      continue;
    }
    // Content-Length 41 is the JSON body: 7 characters of `{"id":"`, 32 f's, and `"}`.
    const std::string_view answer = "HTTP/1.1 200 OK\r\nContent-Length: 41\r\nConnection: close\r\n\r\n"
                                    R"({"id":"ffffffffffffffffffffffffffffffff"})";
    (void)::write(connection, answer.data(), answer.size());
    ::close(connection);
  }
}

}  // namespace kelvo::testing
