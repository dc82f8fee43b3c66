/*
 * Line-framed protocol I/O over raw file descriptors. LineWriter serializes writers with a mutex
 * and loops over partial writes. On its first failure or on close it records the reason and bumps
 * an eventfd. LineReader can watch that eventfd as its stop descriptor: it polls its input
 * together with the stop fd and hands out views into its own buffer.
 */
#include "mcp/protocol/line_io.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace kelvo::mcp {

namespace {

std::string error_text(int error) { return std::generic_category().message(error); }

}  // namespace

// A non-blocking, close-on-exec eventfd; if creation fails it is -1 and the writer runs without a
// closed signal.
LineWriter::LineWriter(int fd) : fd_(fd), closed_signal_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LineWriter::~LineWriter() {
  if (closed_signal_ >= 0) ::close(closed_signal_);
}

Outcome<void> LineWriter::write_line(std::string text) {
  // The line feed is added first so the whole line goes out under one lock hold and can't
  // interleave with another writer.
  text.push_back('\n');
  std::lock_guard lock(mutex_);
  if (closed_reason_) return Failure(*closed_reason_);
  std::string_view rest = text;
  // write may take only part of the text; the loop continues from where it stopped and retries on
  // EINTR.
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // Any other error, EPIPE among them, closes the writer for good; later calls return this
      // same reason.
      close_locked(error_text(errno));
      return Failure(*closed_reason_);
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

void LineWriter::close() {
  std::lock_guard lock(mutex_);
  // Repeated closes keep the first reason.
  if (!closed_reason_) close_locked("the session has ended");
}

void LineWriter::close_locked(std::string reason) {
  closed_reason_ = std::move(reason);
  const std::uint64_t one = 1;
  // The counter is never read back, so the descriptor stays readable from now on; the (void)! cast
  // silences the unused-result warning.
  if (closed_signal_ >= 0) (void)!::write(closed_signal_, &one, sizeof one);
}

LineReader::LineReader(int fd, int stop_fd) : fd_(fd), stop_fd_(stop_fd) {}

// scanned_ marks where searching stops so bytes are not searched twice. With buffer "ab\r\ncd",
// the feed is found at 3, "ab" is returned, and start_ and scanned_ move to 4. The next call finds
// no feed, marks 6 as scanned, and fills.
std::optional<std::string_view> LineReader::next_line() {
  for (;;) {
    const std::size_t end = buffer_.find('\n', scanned_);
    if (end != std::string::npos) {
      std::string_view line(buffer_.data() + start_, end - start_);
      if (line.ends_with('\r')) line.remove_suffix(1);
      start_ = scanned_ = end + 1;
      return line;
    }
    scanned_ = buffer_.size();
    // After the input ends no more reads happen; leftover bytes come out once as a last line, then
    // nothing.
    if (ended_ || !fill()) {
      ended_ = true;
      if (start_ == buffer_.size()) return std::nullopt;
      std::string_view line(buffer_.data() + start_, buffer_.size() - start_);
      start_ = scanned_ = buffer_.size();
      return line;
    }
  }
}

bool LineReader::fill() {
  // Drop the lines already handed out before the buffer grows.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    scanned_ -= start_;
    start_ = 0;
  }
  for (;;) {
    pollfd watched[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    // Blocks without timeout. The stop fd is checked before the input, so a stop wins even when
    // data is also waiting.
    const int ready = ::poll(watched, stop_fd_ >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (stop_fd_ >= 0 && (watched[1].revents & POLLIN) != 0) return false;
    // Any nonzero revents, hang-up or error included, leads to a read that returns 0 or fails,
    // which ends input.
    if (watched[0].revents == 0) continue;
    char chunk[64 * 1024];
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
}

}  // namespace kelvo::mcp
