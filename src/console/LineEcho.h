#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace vintrel::console {

// Writes lines to a stream (stdout when the server runs without a terminal)
// on a thread of its own, one line each, flushed, so that a thread posting a
// line never waits for a slow or stalled reader of that stream.
// Thread safety: Post may be called from any thread; the destructor writes
// what is still queued and joins the writer thread.
class TLineEcho {
 public:
  // More queued lines than this while the stream stalls: the oldest are
  // dropped and their number reported, so memory stays bounded.
  static constexpr std::size_t kMaxQueuedLines = 10000;

  explicit TLineEcho(std::FILE* out);
  ~TLineEcho();
  TLineEcho(const TLineEcho&) = delete;
  TLineEcho& operator=(const TLineEcho&) = delete;

  void Post(std::string line);

 private:
  void WriteLoop();

  std::FILE* out_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  std::size_t dropped_ = 0;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace vintrel::console
