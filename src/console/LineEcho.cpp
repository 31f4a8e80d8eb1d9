/*
 * Moves lines from any posting thread to one writer thread. Post queues a line under the mutex and
 * wakes the writer, which takes the whole queue at once, writes it and flushes. The destructor
 * sets stopping_ and joins once the queue is empty.
 */
#include "console/LineEcho.h"

#include <utility>

namespace vintrel::console {

// writer_ is the last member declared, so the queue, mutex and flags exist before the thread
// starts.
TLineEcho::TLineEcho(std::FILE* out) : out_(out), writer_([this] { WriteLoop(); }) {}

TLineEcho::~TLineEcho() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

void TLineEcho::Post(std::string line) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= kMaxQueuedLines) {
      queue_.pop_front();
      ++dropped_;
    }
    queue_.push_back(std::move(line));
  }
  wake_.notify_one();
}

void TLineEcho::WriteLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and everything is written
    std::deque<std::string> batch;
    batch.swap(queue_);
    std::size_t dropped = std::exchange(dropped_, 0);
    // Unlocked while writing, so Post never waits on the stream.
    lock.unlock();
    if (dropped > 0) std::fprintf(out_, "(%zu lines not shown: output was too slow)\n", dropped);
    for (const std::string& line : batch) {
      std::fwrite(line.data(), 1, line.size(), out_);
      std::fputc('\n', out_);
    }
    std::fflush(out_);
    lock.lock();
  }
}

}  // namespace vintrel::console
