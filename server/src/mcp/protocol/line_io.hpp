#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lib/outcome.hpp"

namespace kelvo::mcp {

// Writes whole lines to the protocol's output. Several threads may write; a line is never
// split or interleaved with another. The first failed write (EPIPE included) closes the
// writer and raises its closed signal, which ends the session's reading.
class LineWriter {
 public:
  explicit LineWriter(int fd);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Writes `text` and one line feed. Once the writer is closed nothing is written and the
  // result is the error that closed it.
  Outcome<void> write_line(std::string text);

  // Drops every later line (the session has ended).
  void close();

  // Readable once the writer is closed; meant for poll().
  int closed_signal_fd() const { return closed_signal_; }

 private:
  void close_locked(std::string reason);

  int fd_;
  int closed_signal_;
  std::mutex mutex_;
  std::optional<std::string> closed_reason_;
};

// Reads lines from the protocol's input: a line ends at a line feed, which is removed along
// with one carriage return before it. Lines have no length limit. Reading also stops when
// `stop_fd` becomes readable.
class LineReader {
 public:
  LineReader(int fd, int stop_fd);

  // The next line, valid until the next call; nothing once the input has ended. A last
  // line without a line feed still counts as a line.
  std::optional<std::string_view> next_line();

 private:
  // Appends what the input has; false at its end (end of file, error, or stop signal).
  bool fill();

  int fd_;
  int stop_fd_;
  std::string buffer_;
  std::size_t start_ = 0;
  std::size_t scanned_ = 0;
  bool ended_ = false;
};

}  // namespace kelvo::mcp
