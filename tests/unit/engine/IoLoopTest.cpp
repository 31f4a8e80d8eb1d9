/*
 * Checks that RunIoLoop logs each exception thrown by a handler and keeps running the handlers
 * after it. A std::exception is logged with its what text, and anything else as unknown exception.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "engine/IoLoop.h"

namespace vintrel::engine {
namespace {

TEST(IoLoop, AHandlerThatThrowsIsLoggedOnceAndTheThreadServesOn) {
  boost::asio::io_context io;
  // The work guard keeps the context from running out of work while the queue is briefly empty.
  auto work = boost::asio::make_work_guard(io);
  std::mutex linesMutex;
  std::vector<std::string> lines;
  std::thread thread([&] {
    RunIoLoop(io, [&](const std::string& line) {
      std::lock_guard guard(linesMutex);
      lines.push_back(line);
    });
  });

  boost::asio::post(io, [] { throw std::bad_alloc(); });
  boost::asio::post(io, [] { throw 42; });
  std::promise<void> served;
  // This handler runs only if the thread stayed in the loop after both throws.
  boost::asio::post(io, [&served] { served.set_value(); });
  ASSERT_EQ(served.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "the thread left the loop";

  // Resetting the guard and stopping the context let RunIoLoop return; lines is read only after
  // the join, so it needs no lock.
  work.reset();
  io.stop();
  thread.join();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("Error: ")) << lines[0];
  EXPECT_NE(lines[0].find("bad_alloc"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("unknown exception"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace vintrel::engine
