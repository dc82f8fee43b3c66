#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "lib/outcome.hpp"

namespace kelvo {

// The texts a closed channel reports.
inline constexpr const char* kSendOnClosedChannel = "sending on a closed channel";
inline constexpr const char* kReceiveOnClosedChannel = "receiving on a closed channel";

namespace channel_detail {

// How long a receiver polls before it sleeps. A command and its reply are usually answered
// within microseconds, and sleeping would add a thread wake-up on each side of the round trip.
inline constexpr std::chrono::microseconds kPollBeforeSleep{50};

template <typename T>
struct State {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 1;
  bool receiver_open = true;
  // Mirrors "a value is queued or every sender is gone", set under the lock, read without it.
  std::atomic<bool> has_news = false;

  void update_news() { has_news.store(!queue.empty() || senders == 0, std::memory_order_release); }
};

}  // namespace channel_detail

// Sending end of an unbounded FIFO channel: copy it to get another sender. Sending never
// blocks and fails only once the receiving end is gone.
template <typename T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  // On failure the value is dropped here, outside the channel's lock.
  Outcome<void> send(T value) const {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->receiver_open) {
        state_->queue.push_back(std::move(value));
        state_->update_news();
        state_->ready.notify_one();
        return {};
      }
    }
    return Failure(kSendOnClosedChannel);
  }

 private:
  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) {
      state_->update_news();
      state_->ready.notify_one();
    }
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

// Receiving end: waits without time limit until a value arrives or every sender is gone.
// Movable but not assignable: overwriting a live receiver would leave its channel open with
// nobody to read it.
template <typename T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  ~Receiver() { close(); }

  Outcome<T> receive() {
    const auto poll_until = std::chrono::steady_clock::now() + channel_detail::kPollBeforeSleep;
    while (!state_->has_news.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() < poll_until) {
      std::this_thread::yield();
    }
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    if (state_->queue.empty()) return Failure(kReceiveOnClosedChannel);
    Outcome<T> value(std::in_place, std::move(state_->queue.front()));
    state_->queue.pop_front();
    state_->update_news();
    return value;
  }

  // Later sends fail; values still queued are dropped outside the lock, since dropping one
  // may close another channel.
  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_open = false;
      dropped.swap(state_->queue);
    }
  }

 private:
  std::shared_ptr<channel_detail::State<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<channel_detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace kelvo
